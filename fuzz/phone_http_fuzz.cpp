// The phone server's HTTP head handling on any bytes: no input reads out of
// bounds or is undefined, and every answer is one of the six whole answers.
// The first byte picks the server's port, whether the network is allowed and
// whether the PC's addresses are known.
#include <cstdint>
#include <cstring>
#include <string>

#include "phone/phone_page.h"
#include "phone/phone_protocol.h"

static bool startsWith(const std::string& s, const char* prefix) {
    return s.compare(0, strlen(prefix), prefix) == 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const HttpPolicy policy{(data[0] & 1) ? 8790 : 80, (data[0] & 2) != 0,
                            (data[0] & 4) ? "192.168.1.20 10.0.0.5" : ""};
    const char* request = (const char*)data + 1;
    size_t n = size - 1 < kHttpHeadMax ? size - 1 : kHttpHeadMax;
    // As the server reads it: whole, or cut where the head ended.
    (void)httpHeadComplete(request, n);
    HttpAnswer a = answerHttpRequest(request, n, policy, (const char*)phonePage, phonePageLength);
    bool whole = false;
    const bool headOnly = n >= 5 && memcmp(request, "HEAD ", 5) == 0;
    switch (a.verdict) {
    case HttpVerdict::Close: whole = a.response.empty(); break;
    case HttpVerdict::Upgrade: {
        // The accept key is always 28 Base64 characters, whatever the client's key.
        static const char kHead[] =
            "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: "
            "Upgrade\r\nSec-WebSocket-Accept: ";
        whole = startsWith(a.response, kHead) && a.response.size() == sizeof kHead - 1 + 28 + 4 &&
                a.response.compare(a.response.size() - 4, 4, "\r\n\r\n") == 0;
        break;
    }
    case HttpVerdict::Page:
        whole = startsWith(a.response, "HTTP/1.1 200 OK\r\n") &&
                (headOnly || (a.response.size() > phonePageLength &&
                              memcmp(a.response.data() + a.response.size() - phonePageLength,
                                     phonePage, phonePageLength) == 0));
        break;
    case HttpVerdict::NotFound: whole = startsWith(a.response, "HTTP/1.1 404 Not Found\r\n"); break;
    case HttpVerdict::Forbidden: whole = startsWith(a.response, "HTTP/1.1 403 Forbidden\r\n"); break;
    case HttpVerdict::MethodNotAllowed:
        whole = startsWith(a.response, "HTTP/1.1 405 Method Not Allowed\r\n");
        break;
    }
    // HEAD: the headers alone, and never an upgrade.
    if (headOnly && a.verdict != HttpVerdict::Close)
        whole = whole && a.verdict != HttpVerdict::Upgrade &&
                a.response.find("\r\n\r\n") + 4 == a.response.size();
    if (!whole) __builtin_trap();
    return 0;
}
