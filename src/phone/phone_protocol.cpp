// The phone's wire protocol: SHA-1 and Base64 for the handshake, the HTTP
// responder and the WebSocket frame reader and writer. Pure functions, any
// thread; lengths are checked before every read, so no input reads out of bounds.
#include "phone/phone_protocol.h"

#include <cstdio>
#include <cstring>
#include <string_view>

// --- SHA-1 (FIPS 180-4) --------------------------------------------------------

static uint32_t rotl(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

static void sha1Block(uint32_t h[5], const uint8_t* block) {
    uint32_t w[80];
    for (int i = 0; i < 16; i++)
        w[i] = (uint32_t)block[4 * i] << 24 | (uint32_t)block[4 * i + 1] << 16 |
               (uint32_t)block[4 * i + 2] << 8 | (uint32_t)block[4 * i + 3];
    for (int i = 16; i < 80; i++) w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int i = 0; i < 80; i++) {
        uint32_t f, k;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        uint32_t t = rotl(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = rotl(b, 30);
        b = a;
        a = t;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
}

void sha1(const void* data, size_t size, uint8_t digest[20]) {
    uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    const uint8_t* bytes = (const uint8_t*)data;
    size_t whole = size - size % 64;
    for (size_t at = 0; at < whole; at += 64) sha1Block(h, bytes + at);
    // The tail, the 0x80 marker and the bit length fill one or two last blocks.
    uint8_t last[128] = {};
    size_t tail = size - whole;
    if (tail) memcpy(last, bytes + whole, tail);
    last[tail] = 0x80;
    size_t lastSize = tail < 56 ? 64 : 128;
    uint64_t bits = (uint64_t)size * 8;
    for (int i = 0; i < 8; i++) last[lastSize - 1 - i] = (uint8_t)(bits >> (8 * i));
    for (size_t at = 0; at < lastSize; at += 64) sha1Block(h, last + at);
    for (int i = 0; i < 5; i++)
        for (int j = 0; j < 4; j++) digest[4 * i + j] = (uint8_t)(h[i] >> (24 - 8 * j));
}

// --- Base64 (RFC 4648) ---------------------------------------------------------

size_t base64Encode(const uint8_t* data, size_t size, char* out) {
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    size_t n = 0;
    for (size_t at = 0; at < size; at += 3) {
        size_t left = size - at;
        uint32_t v = (uint32_t)data[at] << 16;
        if (left > 1) v |= (uint32_t)data[at + 1] << 8;
        if (left > 2) v |= data[at + 2];
        out[n++] = kAlphabet[(v >> 18) & 63];
        out[n++] = kAlphabet[(v >> 12) & 63];
        out[n++] = left > 1 ? kAlphabet[(v >> 6) & 63] : '=';
        out[n++] = left > 2 ? kAlphabet[v & 63] : '=';
    }
    out[n] = 0;
    return n;
}

std::string websocketAccept(const char* key, size_t length) {
    static const char kGuid[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    std::string joined(key, length);
    joined += kGuid;
    uint8_t digest[20];
    sha1(joined.data(), joined.size(), digest);
    char text[29];
    base64Encode(digest, sizeof digest, text);
    return text;
}

// --- HTTP ------------------------------------------------------------------------

bool httpHeadComplete(const char* data, size_t size) {
    return std::string_view(data, size).find("\r\n\r\n") != std::string_view::npos;
}

static char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c; }

static bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

static bool isSpace(char c) { return c == ' ' || c == '\t'; }

// The head's header fields, searched by name in a lower-cased copy; values are
// read from the head as it arrived.
struct HttpHead {
    std::string_view text;
    std::string lower;

    // How often "\r\n<name>:" occurs, and the first value: after the colon up
    // to the next "\r\n" or the end, without leading spaces and trailing
    // spaces and carriage returns.
    int field(const char* name, std::string_view* value) const {
        std::string needle = std::string("\r\n") + name + ":";
        size_t at = lower.find(needle);
        if (at == std::string::npos) return 0;
        int count = 1;
        for (size_t next = lower.find(needle, at + 1); next != std::string::npos;
             next = lower.find(needle, next + 1))
            count++;
        size_t begin = at + needle.size();
        size_t end = text.find("\r\n", begin);
        if (end == std::string_view::npos) end = text.size();
        while (begin < end && isSpace(text[begin])) begin++;
        while (end > begin && (isSpace(text[end - 1]) || text[end - 1] == '\r')) end--;
        *value = text.substr(begin, end - begin);
        return count;
    }
};

static bool isDecimal(std::string_view s, size_t maxDigits) {
    if (s.empty() || s.size() > maxDigits) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Four decimal parts of 0..255, as a browser writes an address.
static bool isIpv4Literal(std::string_view s) {
    for (int part = 0; part < 4; part++) {
        size_t dot = part < 3 ? s.find('.') : s.size();
        if (dot == std::string_view::npos) return false;
        std::string_view digits = s.substr(0, dot);
        if (!isDecimal(digits, 3) || (digits.size() > 1 && digits[0] == '0')) return false;
        int value = 0;
        for (char c : digits) value = value * 10 + (c - '0');
        if (value > 255) return false;
        s.remove_prefix(dot < s.size() ? dot + 1 : dot);
    }
    return s.empty();
}

// A bracketed IPv6 address as a browser writes it: hex digits, colons and the
// dots of an embedded IPv4 part.
static bool isIpv6Literal(std::string_view s) {
    if (s.size() < 4 || s.size() > 47 || s.front() != '[' || s.back() != ']') return false;
    int colons = 0;
    for (char c : s.substr(1, s.size() - 2)) {
        const bool hex = (c >= '0' && c <= '9') || (lowerAscii(c) >= 'a' && lowerAscii(c) <= 'f');
        if (c == ':') colons++;
        else if (!hex && c != '.') return false;
    }
    return colons >= 2;
}

enum class HostKind { ThisMachine, Name, Foreign };

// Whether a Host value names this machine at the server's port. The port may
// only be left out where a browser leaves it out, for port 80. A name that is
// not this machine's own is told apart, for the phone that asked for the PC by
// its name over Wi-Fi.
static HostKind hostKind(std::string_view host, const HttpPolicy& policy) {
    std::string_view name = host, port;
    size_t colon = host.rfind(':');
    size_t bracket = host.rfind(']');
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
        name = host.substr(0, colon);
        port = host.substr(colon + 1);
        char expected[16];
        snprintf(expected, sizeof expected, "%d", policy.port);
        if (port != expected) return HostKind::Foreign;
    } else if (policy.port != 80) {
        return HostKind::Foreign;
    }
    if (equalsIgnoringCase(name, "localhost") || name == "127.0.0.1" || name == "[::1]")
        return HostKind::ThisMachine;
    if (isIpv4Literal(name) || isIpv6Literal(name))
        return policy.allowNetwork ? HostKind::ThisMachine : HostKind::Foreign;
    return name.empty() ? HostKind::Foreign : HostKind::Name;
}

static bool hostIsThisMachine(std::string_view host, const HttpPolicy& policy) {
    return hostKind(host, policy) == HostKind::ThisMachine;
}

// The page and the WebSocket belong to pages of this machine's own origin: a
// site open in a desktop browser cannot reach them (it would send its own
// Origin), nor can a name of its own that resolves here (it sends its Host).
static bool requestIsFromThisMachine(const HttpHead& head, const HttpPolicy& policy,
                                     bool checkOrigin) {
    std::string_view host, origin;
    if (head.field("host", &host) != 1 || !hostIsThisMachine(host, policy)) return false;
    if (!checkOrigin) return true;
    int origins = head.field("origin", &origin);
    if (origins == 0) return true;
    return origins == 1 && origin.size() == host.size() + 7 &&
           equalsIgnoringCase(origin.substr(0, 7), "http://") &&
           equalsIgnoringCase(origin.substr(7), host);
}

static bool isPagePath(std::string_view path) {
    return path == "/" || path.substr(0, 2) == "/?" || path == "/index.html";
}

static const char kForbidden[] =
    "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

// Over Wi-Fi the page only works at an address: a name is refused (it could be
// any site's name that resolves here), so the phone is told which address to open.
static std::string openByAddressAnswer(const HttpPolicy& policy) {
    std::string line = "Quillow: open this page by the PC's IP address, not its name";
    if (policy.addresses.empty()) {
        line += " (ipconfig on the PC shows it).";
    } else {
        line += ": ";
        std::string_view rest = policy.addresses;
        bool first = true;
        while (!rest.empty()) {
            size_t space = rest.find(' ');
            std::string_view address = rest.substr(0, space);
            rest.remove_prefix(space == std::string_view::npos ? rest.size() : space + 1);
            if (address.empty()) continue;
            if (!first) line += " or ";
            line += "http://";
            line += address;
            line += ":" + std::to_string(policy.port);
            first = false;
        }
    }
    const std::string body =
        "<!doctype html><meta charset=\"utf-8\"><meta name=\"viewport\" "
        "content=\"width=device-width\"><title>Quillow</title><body style=\"margin:0;padding:24px;"
        "background:#0d0f12;color:#e8eaed;font:15px system-ui,sans-serif\">" +
        line + "</body>\n";
    return "HTTP/1.1 403 Forbidden\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// GET, or HEAD when upgrading is not allowed (HEAD is never an upgrade: /ws
// is then a path like any other).
static HttpAnswer answerGet(const HttpHead& head, std::string_view path, bool mayUpgrade,
                            const HttpPolicy& policy, const char* page, size_t pageLength) {
    HttpAnswer answer;
    std::string_view key;
    head.field("sec-websocket-key", &key);
    if (mayUpgrade && path.substr(0, 3) == "/ws" && !key.empty()) {
        answer.verdict = HttpVerdict::Forbidden;
        answer.response = kForbidden;
        if (requestIsFromThisMachine(head, policy, true)) {
            answer.verdict = HttpVerdict::Upgrade;
            answer.response =
                "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: "
                "Upgrade\r\nSec-WebSocket-Accept: " +
                websocketAccept(key.data(), key.size()) + "\r\n\r\n";
        }
    } else if (isPagePath(path)) {
        std::string_view host;
        answer.verdict = HttpVerdict::Forbidden;
        answer.response = kForbidden;
        if (requestIsFromThisMachine(head, policy, false)) {
            char header[192];
            snprintf(header, sizeof header,
                     "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: "
                     "%zu\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n",
                     pageLength);
            answer.verdict = HttpVerdict::Page;
            answer.response = header;
            answer.response.append(page, pageLength);
        } else if (policy.allowNetwork && head.field("host", &host) == 1 &&
                   hostKind(host, policy) == HostKind::Name) {
            answer.response = openByAddressAnswer(policy);
        }
    } else {
        answer.verdict = HttpVerdict::NotFound;
        answer.response = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    }
    return answer;
}

HttpAnswer answerHttpRequest(const char* request, size_t size, const HttpPolicy& policy,
                             const char* page, size_t pageLength) {
    HttpHead head;
    head.text = std::string_view(request, size);
    // Whatever follows the head is no part of it.
    size_t end = head.text.find("\r\n\r\n");
    if (end != std::string_view::npos) head.text = head.text.substr(0, end + 2);
    size_t space1 = head.text.find(' ');
    size_t space2 = space1 == std::string_view::npos ? space1 : head.text.find(' ', space1 + 1);
    if (space2 == std::string_view::npos) return HttpAnswer{};
    const std::string_view method = head.text.substr(0, space1);
    const std::string_view path = head.text.substr(space1 + 1, space2 - space1 - 1);
    if (method != "GET" && method != "HEAD") {
        HttpAnswer answer;
        answer.verdict = HttpVerdict::MethodNotAllowed;
        answer.response = "HTTP/1.1 405 Method Not Allowed\r\nAllow: GET, HEAD\r\nContent-Length: "
                          "0\r\nConnection: close\r\n\r\n";
        return answer;
    }
    head.lower.resize(head.text.size());
    for (size_t i = 0; i < head.text.size(); i++) head.lower[i] = lowerAscii(head.text[i]);
    const bool headOnly = method == "HEAD";
    HttpAnswer answer = answerGet(head, path, !headOnly, policy, page, pageLength);
    if (headOnly) answer.response.resize(answer.response.find("\r\n\r\n") + 4);
    return answer;
}

// --- WebSocket frames ---------------------------------------------------------------

static uint64_t bigEndian(const uint8_t* p, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; i++) v = v << 8 | p[i];
    return v;
}

// RFC 6455 section 7.4: the codes a client may send in a close frame.
static bool isClientCloseCode(uint16_t code) {
    if (code >= 3000 && code <= 4999) return true;
    return code >= 1000 && code <= 1014 && code != 1004 && code != 1005 && code != 1006;
}

// A close frame's answer: its own code, or none for an empty one.
static uint16_t closeAnswer(const uint8_t* payload, size_t length) {
    if (length == 0) return kCloseNoCode;
    if (length == 1) return kCloseProtocolError;
    const uint16_t code = (uint16_t)(payload[0] << 8 | payload[1]);
    if (!isClientCloseCode(code)) return kCloseProtocolError;
    return isUtf8(payload + 2, length - 2) ? code : (uint16_t)kCloseInvalidText;
}

// A data frame (text, binary or continuation): a message of its own, or a
// fragment of one. Returns the close code (kCloseNone to go on).
static uint16_t takeDataFrame(FrameStream& stream, uint8_t opcode, bool fin, const uint8_t* payload,
                              size_t length, const FrameSink& sink) {
    if (opcode == kOpContinuation) {
        if (!stream.inMessage) return kCloseProtocolError;
        if (length > kFramePayloadMax - stream.fragments.size()) return kCloseTooBig;
        stream.fragments.append((const char*)payload, length);
        if (!fin) return kCloseNone;
        stream.inMessage = false;
        if (!stream.messageIsText) return kCloseNone;
        const std::string& m = stream.fragments;
        if (!isUtf8((const uint8_t*)m.data(), m.size())) return kCloseInvalidText;
        sink.message(sink.context, m.data(), m.size());
        return kCloseNone;
    }
    if (stream.inMessage) return kCloseProtocolError;  // a new message before the last ended
    const bool text = opcode == kOpText;
    if (!fin) {
        stream.inMessage = true;
        stream.messageIsText = text;
        stream.fragments.assign((const char*)payload, length);
        return kCloseNone;
    }
    if (!text) return kCloseNone;
    if (!isUtf8(payload, length)) return kCloseInvalidText;
    sink.message(sink.context, (const char*)payload, length);
    return kCloseNone;
}

size_t processFrames(FrameStream& stream, uint8_t* data, size_t size, const FrameSink& sink,
                     uint16_t* closeCode) {
    *closeCode = kCloseNone;
    size_t at = 0;
    while (size - at >= 2) {
        uint8_t* frame = data + at;
        size_t left = size - at;
        const bool fin = (frame[0] & 0x80) != 0;
        uint8_t opcode = frame[0] & 0x0F;
        const bool control = (opcode & 0x08) != 0;
        uint64_t length = frame[1] & 0x7F;
        size_t header = 2;
        if (length == 126) {
            if (left < 4) break;
            length = bigEndian(frame + 2, 2);
            header = 4;
        } else if (length == 127) {
            if (left < 10) break;
            length = bigEndian(frame + 2, 8);
            header = 10;
        }
        if (control && (length > kControlPayloadMax || !fin) &&
            (opcode == kOpClose || opcode == kOpPing || opcode == kOpPong)) {
            *closeCode = kCloseProtocolError;
            return at;
        }
        if (length > kFramePayloadMax) {
            *closeCode = kCloseTooBig;
            return at;
        }
        const bool masked = (frame[1] & 0x80) != 0;
        const size_t keyAt = header;
        if (masked) header += 4;
        if (left < header || left - header < length) break;
        uint8_t* payload = frame + header;
        if (masked)
            for (size_t i = 0; i < length; i++) payload[i] ^= frame[keyAt + i % 4];
        at += header + (size_t)length;
        switch (opcode) {
        case kOpClose:
            stream.closeReceived = true;
            *closeCode = closeAnswer(payload, (size_t)length);
            return at;
        case kOpPing:
            if (!sink.pong(sink.context, payload, (size_t)length)) {
                *closeCode = kCloseDrop;
                return at;
            }
            break;
        case kOpContinuation:
        case kOpText:
        case kOpBinary:
            *closeCode = takeDataFrame(stream, opcode, fin, payload, (size_t)length, sink);
            if (*closeCode != kCloseNone) return at;
            break;
        default: break;  // pongs and reserved opcodes are not for us
        }
    }
    return at;
}

bool isUtf8(const uint8_t* s, size_t size) {
    size_t i = 0;
    while (i < size) {
        const uint8_t c = s[i];
        if (c < 0x80) {
            i++;
            continue;
        }
        size_t n;
        uint32_t low;  // the smallest code point of that length: shorter forms are overlong
        uint32_t v;
        if ((c & 0xE0) == 0xC0) n = 2, low = 0x80, v = c & 0x1F;
        else if ((c & 0xF0) == 0xE0) n = 3, low = 0x800, v = c & 0x0F;
        else if ((c & 0xF8) == 0xF0) n = 4, low = 0x10000, v = c & 0x07;
        else return false;
        if (size - i < n) return false;
        for (size_t k = 1; k < n; k++) {
            if ((s[i + k] & 0xC0) != 0x80) return false;
            v = v << 6 | (s[i + k] & 0x3F);
        }
        if (v < low || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return false;
        i += n;
    }
    return true;
}

size_t encodeFrame(uint8_t opcode, const void* payload, size_t size, uint8_t* out,
                   size_t outSize) {
    if (size > 65535) return 0;
    size_t header = size <= 125 ? 2 : 4;
    if (outSize < header || outSize - header < size) return 0;
    out[0] = (uint8_t)(0x80 | (opcode & 0x0F));
    if (header == 2) {
        out[1] = (uint8_t)size;
    } else {
        out[1] = 126;
        out[2] = (uint8_t)(size >> 8);
        out[3] = (uint8_t)size;
    }
    if (size) memcpy(out + header, payload, size);
    return header + size;
}

size_t encodeClose(uint16_t code, uint8_t out[4]) {
    const uint8_t payload[2] = {(uint8_t)(code >> 8), (uint8_t)code};
    return encodeFrame(kOpClose, payload, code == kCloseNoCode ? 0 : 2, out, 4);
}
