// The phone's wire protocol as pure functions over buffers: an HTTP request
// head in, the answer out; WebSocket frame bytes in, messages and pongs out.
// Any thread. No socket, clock or lock here; every byte may come from anyone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// --- Digest and Base64 -------------------------------------------------------
void sha1(const void* data, size_t size, uint8_t digest[20]);
// RFC 4648 Base64, standard alphabet, "=" padded; out holds 4 * ((size + 2) / 3)
// characters and a terminating zero. Returns the characters written.
size_t base64Encode(const uint8_t* data, size_t size, char* out);
// Sec-WebSocket-Accept for a client's key: Base64 of SHA-1(key + the RFC's GUID).
std::string websocketAccept(const char* key, size_t length);

// --- HTTP ----------------------------------------------------------------------
constexpr size_t kHttpHeadMax = 16384;  // a longer head is judged by what arrived
// The head has ended: the bytes hold "\r\n\r\n".
bool httpHeadComplete(const char* data, size_t size);

// Which Host and Origin name this machine: localhost, 127.0.0.1 or [::1] with
// the server's port, or any IPv4 literal with it when the network is allowed.
struct HttpPolicy {
    int port;
    bool allowNetwork;
};

enum class HttpVerdict {
    Close,      // no answer: the request line is malformed
    Upgrade,    // 101: the connection becomes the phone's WebSocket
    Page,       // 200 with the page
    NotFound,   // 404
    Forbidden,  // 403: a Host or Origin that is not this machine's own page
};

struct HttpAnswer {
    HttpVerdict verdict = HttpVerdict::Close;
    std::string response;  // the bytes to send; empty for Close
};

// One request per connection: the head as it arrived (at most kHttpHeadMax bytes).
HttpAnswer answerHttpRequest(const char* request, size_t size, const HttpPolicy& policy,
                             const char* page, size_t pageLength);

// --- WebSocket frames ------------------------------------------------------------
constexpr uint64_t kFramePayloadMax = 1048576;  // a longer frame drops the client
constexpr size_t kControlPayloadMax = 125;      // pings and pongs, by RFC 6455
enum FrameOpcode : uint8_t {
    kOpContinuation = 0,
    kOpText = 1,
    kOpClose = 8,
    kOpPing = 9,
    kOpPong = 10,
};

// Where processFrames hands what it found. Both are called on the caller's thread.
struct FrameSink {
    void* context;
    // A text or continuation frame's payload: one message (FIN is not looked at).
    void (*message)(void* context, const char* text, size_t length);
    // A ping's payload to answer with a pong; false when that send failed.
    bool (*pong)(void* context, const uint8_t* payload, size_t length);
};

// Consumes the whole frames at the start of data, unmasking each in place, and
// returns the bytes they took; a frame not yet complete stays for the next call.
// *failed is set when the client must be dropped: a close frame, a frame over
// kFramePayloadMax, a ping over kControlPayloadMax or a pong that could not be sent.
size_t processFrames(uint8_t* data, size_t size, const FrameSink& sink, bool* failed);

// A server frame (FIN set, no mask) of up to 65535 bytes into out; returns its
// size, 0 when the payload is longer or out is too small (nothing is sent).
size_t encodeFrame(uint8_t opcode, const void* payload, size_t size, uint8_t* out,
                   size_t outSize);
