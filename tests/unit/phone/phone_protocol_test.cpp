// The phone's wire protocol: the handshake's digest, which requests get the
// page, the upgrade, 404 or 403, and what a stream of client frames yields,
// whether it arrives whole or a byte at a time.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "phone/phone_protocol.h"

namespace {

std::string hex(const uint8_t* bytes, size_t n) {
    static const char kDigits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; i++) {
        s += kDigits[bytes[i] >> 4];
        s += kDigits[bytes[i] & 15];
    }
    return s;
}

std::string sha1Hex(const std::string& text) {
    uint8_t digest[20];
    sha1(text.data(), text.size(), digest);
    return hex(digest, 20);
}

std::string base64(const std::string& text) {
    std::vector<char> out(4 * ((text.size() + 2) / 3) + 1);
    base64Encode((const uint8_t*)text.data(), text.size(), out.data());
    return out.data();
}

}  // namespace

TEST(PhoneHandshake, Sha1AndBase64GiveTheStandardsOwnTestVectors) {
    // FIPS 180 examples: one block, two blocks (the length spills over), many blocks.
    EXPECT_EQ(sha1Hex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(sha1Hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(sha1Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    EXPECT_EQ(sha1Hex(std::string(1000000, 'a')), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    // RFC 4648 section 10.
    const char* const kBase64[][2] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
                                      {"foo", "Zm9v"},  {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
                                      {"foobar", "Zm9vYmFy"}};
    for (const auto& c : kBase64) EXPECT_EQ(base64(c[0]), c[1]) << c[0];
    // RFC 6455 section 1.3.
    const char key[] = "dGhlIHNhbXBsZSBub25jZQ==";
    EXPECT_EQ(websocketAccept(key, sizeof key - 1), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

// --- HTTP ------------------------------------------------------------------------

namespace {

const char kPage[] = "<!doctype html><title>Quillow</title>";
const HttpPolicy kLocalOnly{8790, false};
const HttpPolicy kNetwork{8790, true};

HttpAnswer answer(const std::string& request, const HttpPolicy& policy = kLocalOnly) {
    return answerHttpRequest(request.data(), request.size(), policy, kPage, sizeof kPage - 1);
}

std::string get(const std::string& path, const std::string& fields = "Host: localhost:8790\r\n") {
    return "GET " + path + " HTTP/1.1\r\n" + fields + "\r\n";
}

const std::string kKeyField = "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";

const char* verdictName(HttpVerdict v) {
    switch (v) {
    case HttpVerdict::Close: return "close";
    case HttpVerdict::Upgrade: return "101";
    case HttpVerdict::Page: return "200";
    case HttpVerdict::NotFound: return "404";
    case HttpVerdict::Forbidden: return "403";
    case HttpVerdict::MethodNotAllowed: return "405";
    }
    return "?";
}

}  // namespace

TEST(PhoneHttp, OnlyThePagesOwnPathsServeItAndOnlyWsWithAKeyUpgrades) {
    struct Case {
        const char* name;
        std::string request;
        const char* verdict;
    } cases[] = {
        {"root", get("/"), "200"},
        {"root with a query", get("/?fresh=1"), "200"},
        {"index.html", get("/index.html"), "200"},
        {"index.html with a query", get("/index.html?x=1"), "404"},
        {"another file", get("/favicon.ico"), "404"},
        {"/ws without a key", get("/ws", "Host: localhost:8790\r\n"), "404"},
        {"/ws with the key", get("/ws", "Host: localhost:8790\r\n" + kKeyField), "101"},
        {"key in capitals", get("/ws", "Host: localhost:8790\r\nSEC-WEBSOCKET-KEY: abc\r\n"), "101"},
        {"key in lower case", get("/ws", "host: localhost:8790\r\nsec-websocket-key: abc\r\n"), "101"},
        {"an empty key", get("/ws", "Host: localhost:8790\r\nSec-WebSocket-Key:   \r\n"), "404"},
        {"a path under /ws", get("/wsx", "Host: localhost:8790\r\n" + kKeyField), "101"},
        {"one space only", "GET /\r\n\r\n", "close"},
        {"no space", "garbage", "close"},
        {"nothing", "", "close"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(verdictName(answer(c.request).verdict), c.verdict) << c.name;
}

TEST(PhoneHttp, TheAnswersAreExactlyTheBytesAPhoneExpects) {
    HttpAnswer page = answer(get("/"));
    EXPECT_EQ(page.response,
              "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                  std::to_string(sizeof kPage - 1) +
                  "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + kPage);
    EXPECT_EQ(answer(get("/nope")).response,
              "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(answer(get("/", "Host: evil.example:8790\r\n")).response,
              "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    // The key's value is trimmed of spaces before and spaces and CRs after.
    HttpAnswer upgrade =
        answer(get("/ws", "Host: localhost:8790\r\nSec-WebSocket-Key:   dGhlIHNhbXBsZSBub25jZQ==  "
                          "\r\nOrigin: http://localhost:8790\r\n"));
    EXPECT_EQ(upgrade.response,
              "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: "
              "Upgrade\r\nSec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n");
}

TEST(PhoneHttp, APageOfAnotherSiteOrANameThatResolvesHereGetsForbidden) {
    struct Case {
        const char* name;
        std::string fields;
        const HttpPolicy& policy;
        bool upgrades;
    } cases[] = {
        {"localhost", "Host: localhost:8790\r\n", kLocalOnly, true},
        {"localhost in capitals", "Host: LocalHost:8790\r\n", kLocalOnly, true},
        {"127.0.0.1", "Host: 127.0.0.1:8790\r\n", kLocalOnly, true},
        {"[::1]", "Host: [::1]:8790\r\n", kLocalOnly, true},
        {"the page's own origin", "Host: localhost:8790\r\nOrigin: http://localhost:8790\r\n",
         kLocalOnly, true},
        {"no Host", "", kLocalOnly, false},
        {"two Host fields", "Host: localhost:8790\r\nHost: evil.example\r\n", kLocalOnly, false},
        {"another port", "Host: localhost:8791\r\n", kLocalOnly, false},
        {"no port", "Host: localhost\r\n", kLocalOnly, false},
        {"a port with a leading zero", "Host: localhost:08790\r\n", kLocalOnly, false},
        {"a rebinding name", "Host: attacker.example:8790\r\n", kLocalOnly, false},
        {"a name ending in localhost", "Host: evil.localhost.example:8790\r\n", kLocalOnly, false},
        {"another site's origin", "Host: localhost:8790\r\nOrigin: http://evil.example\r\n",
         kLocalOnly, false},
        {"https origin", "Host: localhost:8790\r\nOrigin: https://localhost:8790\r\n", kLocalOnly,
         false},
        {"null origin", "Host: localhost:8790\r\nOrigin: null\r\n", kLocalOnly, false},
        {"origin on another port", "Host: localhost:8790\r\nOrigin: http://localhost:8791\r\n",
         kLocalOnly, false},
        {"two origins", "Host: localhost:8790\r\nOrigin: http://localhost:8790\r\nOrigin: x\r\n",
         kLocalOnly, false},
        {"a LAN address, network off", "Host: 192.168.1.20:8790\r\n", kLocalOnly, false},
        {"a LAN address, network on",
         "Host: 192.168.1.20:8790\r\nOrigin: http://192.168.1.20:8790\r\n", kNetwork, true},
        {"an address part over 255", "Host: 192.168.1.256:8790\r\n", kNetwork, false},
        {"three parts", "Host: 192.168.1:8790\r\n", kNetwork, false},
        {"a name, network on", "Host: gamepc.lan:8790\r\n", kNetwork, false},
    };
    for (const Case& c : cases) {
        HttpAnswer ws = answer(get("/ws", c.fields + kKeyField), c.policy);
        EXPECT_STREQ(verdictName(ws.verdict), c.upgrades ? "101" : "403") << c.name;
        // The page answers to the same Host names.
        if (c.fields.find("Origin") == std::string::npos)
            EXPECT_STREQ(verdictName(answer(get("/", c.fields), c.policy).verdict),
                         c.upgrades ? "200" : "403")
                << c.name;
    }
    // Port 80 is the one a browser leaves out of Host.
    HttpPolicy port80{80, false};
    EXPECT_EQ(answer(get("/ws", "Host: localhost\r\n" + kKeyField), port80).verdict,
              HttpVerdict::Upgrade);
}

TEST(PhoneHttp, HeadGetsTheHeadersOnlyAndOtherMethods405) {
    const std::string host = "Host: localhost:8790\r\n";
    struct Case {
        const char* name;
        std::string request;
        const char* verdict;
        std::string response;  // empty: not compared
    } cases[] = {
        {"HEAD of the page", "HEAD / HTTP/1.1\r\n" + host + "\r\n", "200",
         "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
             std::to_string(sizeof kPage - 1) +
             "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n"},
        {"HEAD of another file", "HEAD /x HTTP/1.1\r\n" + host + "\r\n", "404", ""},
        {"HEAD never upgrades", "HEAD /ws HTTP/1.1\r\n" + host + kKeyField + "\r\n", "404", ""},
        {"HEAD from a foreign Host", "HEAD / HTTP/1.1\r\nHost: evil.example:8790\r\n\r\n", "403",
         ""},
        {"POST", "POST / HTTP/1.1\r\n" + host + "\r\n", "405",
         "HTTP/1.1 405 Method Not Allowed\r\nAllow: GET, HEAD\r\nContent-Length: 0\r\n"
         "Connection: close\r\n\r\n"},
        {"PUT on /ws", "PUT /ws HTTP/1.1\r\n" + host + kKeyField + "\r\n", "405", ""},
        {"get in lower case", "get / HTTP/1.1\r\n" + host + "\r\n", "405", ""},
        {"OPTIONS *", "OPTIONS * HTTP/1.1\r\n" + host + "\r\n", "405", ""},
    };
    for (const Case& c : cases) {
        HttpAnswer a = answer(c.request);
        EXPECT_STREQ(verdictName(a.verdict), c.verdict) << c.name;
        if (!c.response.empty()) EXPECT_EQ(a.response, c.response) << c.name;
        if (c.request.compare(0, 5, "HEAD ") == 0)
            EXPECT_EQ(a.response.find("\r\n\r\n") + 4, a.response.size()) << c.name << ": no body";
    }
}

TEST(PhoneHttp, OverWiFiANameIsToldWhichAddressToOpenAndAddressLiteralsOfBothFamiliesWork) {
    HttpPolicy network{8790, true, "192.168.1.20 10.0.0.5"};
    HttpAnswer byName = answer(get("/", "Host: gamepc:8790\r\n"), network);
    EXPECT_EQ(byName.verdict, HttpVerdict::Forbidden);
    const std::string body = byName.response.substr(byName.response.find("\r\n\r\n") + 4);
    EXPECT_NE(byName.response.find("Content-Type: text/html; charset=utf-8\r\nContent-Length: " +
                                   std::to_string(body.size()) + "\r\n"),
              std::string::npos);
    EXPECT_NE(body.find("Quillow: open this page by the PC's IP address, not its name: "
                        "http://192.168.1.20:8790 or http://10.0.0.5:8790</body>"),
              std::string::npos)
        << body;
    EXPECT_NE(body.find("background:#0d0f12"), std::string::npos) << "the page's colours";
    // No address known: where to find it.
    HttpAnswer unknown = answer(get("/", "Host: gamepc.lan:8790\r\n"), kNetwork);
    EXPECT_NE(unknown.response.find("not its name (ipconfig on the PC shows it).</body>"),
              std::string::npos);
    // Without Wi-Fi, or for the WebSocket, or another port: nothing is said.
    const std::string empty403 = "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    EXPECT_EQ(answer(get("/", "Host: gamepc:8790\r\n")).response, empty403);
    EXPECT_EQ(answer(get("/ws", "Host: gamepc:8790\r\n" + kKeyField), network).response, empty403);
    EXPECT_EQ(answer(get("/", "Host: gamepc:8791\r\n"), network).response, empty403);

    struct Case {
        const char* host;
        const HttpPolicy& policy;
        const char* verdict;
    } cases[] = {
        {"[::1]:8790", kLocalOnly, "101"},
        {"[fe80::1c2a:3bff:fe4d:5e6f]:8790", kNetwork, "101"},
        {"[fe80::1c2a:3bff:fe4d:5e6f]:8790", kLocalOnly, "403"},
        {"[::ffff:192.168.1.20]:8790", kNetwork, "101"},
        {"[fe80::1]", kNetwork, "403"},
        {"[::1]:8791", kLocalOnly, "403"},
        {"[not:an:address]:8790", kNetwork, "403"},
        {"[1]:8790", kNetwork, "403"},
    };
    for (const Case& c : cases) {
        const std::string fields = std::string("Host: ") + c.host + "\r\nOrigin: http://" + c.host + "\r\n";
        EXPECT_STREQ(verdictName(answer(get("/ws", fields + kKeyField), c.policy).verdict), c.verdict)
            << c.host;
    }
}

TEST(PhoneHttp, FieldsAfterTheHeadAreNoPartOfIt) {
    // Bytes after the blank line (a body, a pipelined request) are not read as fields.
    std::string request = get("/ws", "Host: localhost:8790\r\n") + "Sec-WebSocket-Key: abc\r\n\r\n";
    EXPECT_EQ(answer(request).verdict, HttpVerdict::NotFound);
    std::string truncated = "GET / HTTP/1.1\r\nHost: localhost:8790";  // cut at 16 KiB, say
    EXPECT_EQ(answer(truncated).verdict, HttpVerdict::Page);
    EXPECT_TRUE(httpHeadComplete("a\r\n\r\n", 5));
    EXPECT_FALSE(httpHeadComplete("a\r\n\r", 4));
}

// --- Frames ------------------------------------------------------------------------

namespace {

struct Seen {
    std::vector<std::string> messages, pongs;
    bool pongFails = false;
};

void onMessage(void* context, const char* text, size_t length) {
    ((Seen*)context)->messages.emplace_back(text, length);
}

bool onPong(void* context, const uint8_t* payload, size_t length) {
    Seen* seen = (Seen*)context;
    seen->pongs.emplace_back((const char*)payload, length);
    return !seen->pongFails;
}

// A client frame: FIN set unless told, masked with a fixed key unless told.
std::string frame(uint8_t opcode, const std::string& payload, bool masked = true,
                  int lengthForm = 0, uint8_t firstByteBits = 0x80) {
    std::string f;
    f += (char)(firstByteBits | opcode);
    uint8_t mask = masked ? 0x80 : 0;
    uint64_t n = payload.size();
    int form = lengthForm ? lengthForm : n <= 125 ? 7 : n <= 65535 ? 16 : 64;
    if (form == 7) {
        f += (char)(mask | n);
    } else if (form == 16) {
        f += (char)(mask | 126);
        f += (char)(n >> 8);
        f += (char)n;
    } else {
        f += (char)(mask | 127);
        for (int i = 7; i >= 0; i--) f += (char)(n >> (8 * i));
    }
    const uint8_t key[4] = {0x37, 0xFA, 0x21, 0x3D};
    if (masked) f.append((const char*)key, 4);
    for (size_t i = 0; i < n; i++) f += (char)(masked ? payload[i] ^ key[i % 4] : payload[i]);
    return f;
}

// What the server thread does with each piece it receives: append, process,
// keep the rest. Returns the close code the client is ended with (kCloseNone
// while it stays).
uint16_t feedCode(const std::string& stream, size_t piece, Seen& seen) {
    std::vector<uint8_t> buffer;
    FrameStream frames;
    FrameSink sink{&seen, onMessage, onPong};
    for (size_t at = 0; at < stream.size(); at += piece) {
        size_t n = std::min(piece, stream.size() - at);
        buffer.insert(buffer.end(), stream.begin() + at, stream.begin() + at + n);
        uint16_t code = kCloseNone;
        size_t used = processFrames(frames, buffer.data(), buffer.size(), sink, &code);
        if (code != kCloseNone) return code;
        buffer.erase(buffer.begin(), buffer.begin() + used);
    }
    return kCloseNone;
}

bool feed(const std::string& stream, size_t piece, Seen& seen) {
    return feedCode(stream, piece, seen) == kCloseNone;
}

}  // namespace

TEST(PhoneFrames, EveryLengthFormMaskedOrNotGivesTheSameMessagesWholeOrByteByByte) {
    const std::string big(70000, 'x'), mid(300, 'y');
    std::string stream = frame(kOpText, "P 1.00 0 0 0 0 0 0 1 1") +
                         frame(kOpText, "C", false) + frame(kOpText, "") + frame(kOpText, mid) +
                         frame(kOpText, big, false) + frame(kOpText, "S 5", true, 64) +
                         frame(kOpText, "F 62.5", true, 16) + frame(kOpPing, "are you there") +
                         frame(kOpText, "first part", true, 0, 0x00) +  // FIN clear
                         frame(kOpPing, "") + frame(kOpContinuation, " and the rest");
    const std::vector<std::string> expected = {"P 1.00 0 0 0 0 0 0 1 1", "C", "", mid, big,
                                               "S 5", "F 62.5", "first part and the rest"};
    for (size_t piece : {stream.size(), (size_t)8192, (size_t)7, (size_t)1}) {
        Seen seen;
        ASSERT_TRUE(feed(stream, piece, seen)) << "pieces of " << piece;
        EXPECT_EQ(seen.messages, expected) << "pieces of " << piece;
        EXPECT_EQ(seen.pongs, (std::vector<std::string>{"are you there", ""})) << piece;
    }
}

TEST(PhoneFrames, FragmentsMakeOneMessageUpToTheSizeLimit) {
    const std::string half(524288, 'h');
    struct Case {
        const char* name;
        std::string stream;
        uint16_t code;
        std::vector<std::string> messages;
    } cases[] = {
        {"text, continuation, continuation",
         frame(kOpText, "P 1", true, 0, 0) + frame(kOpContinuation, ".5 0", true, 0, 0) +
             frame(kOpContinuation, " 0 0 0 0 1 1") + frame(kOpText, "C"),
         kCloseNone, {"P 1.5 0 0 0 0 0 1 1", "C"}},
        {"empty fragments", frame(kOpText, "", true, 0, 0) + frame(kOpContinuation, "C"), kCloseNone,
         {"C"}},
        {"a close between fragments ends the client",
         frame(kOpText, "a", true, 0, 0) + frame(kOpClose, "\x03\xe8"), kCloseNormal, {}},
        {"a binary message in fragments is passed over",
         frame(kOpBinary, "b", true, 0, 0) + frame(kOpContinuation, "b") + frame(kOpText, "t"),
         kCloseNone, {"t"}},
        {"two halves of 512 KiB make 1 MiB",
         frame(kOpText, half, true, 0, 0) + frame(kOpContinuation, half), kCloseNone,
         {half + half}},
        {"one byte more is too big",
         frame(kOpText, half, true, 0, 0) + frame(kOpContinuation, half, true, 0, 0) +
             frame(kOpContinuation, "x"),
         kCloseTooBig, {}},
        {"a continuation with no message", frame(kOpContinuation, "x"), kCloseProtocolError, {}},
        {"a new text before the last ended",
         frame(kOpText, "a", true, 0, 0) + frame(kOpText, "b"), kCloseProtocolError, {}},
        {"a fragmented ping", frame(kOpPing, "p", true, 0, 0), kCloseProtocolError, {}},
        {"a UTF-8 character split across fragments",
         frame(kOpText, "M \xc3", true, 0, 0) + frame(kOpContinuation, "\xa9"), kCloseNone,
         {"M \xc3\xa9"}},
    };
    for (const Case& c : cases)
        for (size_t piece : {c.stream.size(), (size_t)5}) {
            Seen seen;
            EXPECT_EQ(feedCode(c.stream, piece, seen), c.code) << c.name << ", pieces of " << piece;
            EXPECT_EQ(seen.messages, c.messages) << c.name << ", pieces of " << piece;
        }
}

TEST(PhoneFrames, ACloseIsAnsweredWithItsOwnCodeAndBadTextWith1007) {
    struct Case {
        const char* name;
        std::string stream;
        uint16_t code;
    } cases[] = {
        {"close 1000", frame(kOpClose, "\x03\xe8"), kCloseNormal},
        {"close 1001 with a reason", frame(kOpClose, "\x03\xe9going away"), 1001},
        {"close 4000", frame(kOpClose, "\x0f\xa0"), 4000},
        {"an empty close", frame(kOpClose, ""), kCloseNoCode},
        {"a close of one byte", frame(kOpClose, "\x03"), kCloseProtocolError},
        {"close 1005 is not sent by anyone", frame(kOpClose, "\x03\xed"), kCloseProtocolError},
        {"close 999", frame(kOpClose, "\x03\xe7"), kCloseProtocolError},
        {"close 5000", frame(kOpClose, "\x13\x88"), kCloseProtocolError},
        {"a reason that is not UTF-8", frame(kOpClose, "\x03\xe8\xff"), kCloseInvalidText},
        {"a text that is not UTF-8", frame(kOpText, "C \xff"), kCloseInvalidText},
        {"an overlong slash", frame(kOpText, "\xc0\xaf"), kCloseInvalidText},
        {"a surrogate", frame(kOpText, "\xed\xa0\x80"), kCloseInvalidText},
        {"past U+10FFFF", frame(kOpText, "\xf4\x90\x80\x80"), kCloseInvalidText},
        {"a cut character", frame(kOpText, "\xe2\x82"), kCloseInvalidText},
        {"good text of every length", frame(kOpText, "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x93\xb7"),
         kCloseNone},
        {"binary is not checked", frame(kOpBinary, "\xff"), kCloseNone},
    };
    for (const Case& c : cases) {
        Seen seen;
        EXPECT_EQ(feedCode(c.stream, c.stream.size(), seen), c.code) << c.name;
    }
    uint8_t out[4];
    ASSERT_EQ(encodeClose(4001, out), 4u);
    EXPECT_EQ(std::string((char*)out, 4), "\x88\x02\x0f\xa1");
    ASSERT_EQ(encodeClose(kCloseNoCode, out), 2u);
    EXPECT_EQ(std::string((char*)out, 2), std::string("\x88\0", 2));
}

TEST(PhoneFrames, FramesThatEndTheClientAndFramesThatAreIgnored) {
    struct Case {
        const char* name;
        std::string stream;
        bool keepsClient;
        size_t messages;
    } cases[] = {
        {"close", frame(kOpClose, "\x03\xe8") + frame(kOpText, "after"), false, 0},
        {"1 MiB exactly", frame(kOpText, std::string(1048576, 'a')), true, 1},
        {"1 MiB and one byte", frame(kOpText, std::string(1048577, 'a')), false, 0},
        {"2^63 bytes", std::string("\x81\xff\x80\0\0\0\0\0\0\0", 10), false, 0},
        {"2^64-1 bytes", std::string("\x81\x7f\xff\xff\xff\xff\xff\xff\xff\xff", 10), false, 0},
        {"a 126-byte ping", frame(kOpPing, std::string(126, 'p')), false, 0},
        {"a 125-byte ping", frame(kOpPing, std::string(125, 'p')), true, 0},
        {"binary", frame(2, "bin") + frame(kOpText, "t"), true, 1},
        {"a pong", frame(kOpPong, "late") + frame(kOpText, "t"), true, 1},
        {"reserved opcodes", frame(3, "a") + frame(7, "b") + frame(11, "c") + frame(15, "d"), true,
         0},
        {"reserved bits", frame(kOpText, "rsv", true, 0, 0xF0), true, 1},
    };
    for (const Case& c : cases) {
        Seen seen;
        EXPECT_EQ(feed(c.stream, c.stream.size(), seen), c.keepsClient) << c.name;
        EXPECT_EQ(seen.messages.size(), c.messages) << c.name;
    }
    // An over-long frame is refused from its header alone, before any payload comes.
    Seen seen;
    EXPECT_EQ(feedCode(frame(kOpText, std::string(2000000, 'a')).substr(0, 10), 10, seen),
              kCloseTooBig);
    // A pong that could not be sent drops the client without a close frame.
    Seen failing;
    failing.pongFails = true;
    EXPECT_EQ(feedCode(frame(kOpPing, "x") + frame(kOpText, "t"), 100, failing), kCloseDrop);
    EXPECT_TRUE(failing.messages.empty());
}

TEST(PhoneFrames, ServerFramesUseTheShortestLengthFormAndStopAt65535Bytes) {
    std::vector<uint8_t> out(70000);
    struct Case {
        size_t size;
        size_t header;  // 0: not sent
    } cases[] = {{0, 2}, {125, 2}, {126, 4}, {65535, 4}, {65536, 0}};
    for (const Case& c : cases) {
        std::string payload(c.size, 's');
        size_t n = encodeFrame(kOpText, payload.data(), payload.size(), out.data(), out.size());
        if (c.header == 0) {
            EXPECT_EQ(n, 0u) << c.size;
            continue;
        }
        ASSERT_EQ(n, c.header + c.size) << c.size;
        EXPECT_EQ(out[0], 0x81) << "FIN and text, " << c.size;
        EXPECT_EQ(out[1], c.header == 2 ? c.size : 126) << "no mask, " << c.size;
        if (c.header == 4) EXPECT_EQ(out[2] << 8 | out[3], (int)c.size);
    }
    uint8_t small[10];
    EXPECT_EQ(encodeFrame(kOpText, "0123456789", 10, small, sizeof small), 0u) << "no room";
}
