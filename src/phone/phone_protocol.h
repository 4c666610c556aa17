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
// the server's port, or any address literal with it when the network is allowed.
struct HttpPolicy {
    int port;
    bool allowNetwork;
    // This PC's network addresses, "192.168.1.20 10.0.0.5", for the answer to a
    // phone that asked for the PC by its name; empty when none are known.
    std::string addresses = {};
};

enum class HttpVerdict {
    Close,      // no answer: the request line is malformed
    Upgrade,    // 101: the connection becomes the phone's WebSocket
    Page,       // 200 with the page
    NotFound,   // 404
    Forbidden,  // 403: a Host or Origin that is not this machine's own page
    MethodNotAllowed,  // 405: neither GET nor HEAD
};

struct HttpAnswer {
    HttpVerdict verdict = HttpVerdict::Close;
    std::string response;  // the bytes to send; empty for Close
};

// One request per connection: the head as it arrived (at most kHttpHeadMax bytes).
// HEAD gets the headers GET would get, never an upgrade.
HttpAnswer answerHttpRequest(const char* request, size_t size, const HttpPolicy& policy,
                             const char* page, size_t pageLength);

// --- WebSocket frames ------------------------------------------------------------
constexpr uint64_t kFramePayloadMax = 1048576;  // a longer frame or message ends the client
constexpr size_t kControlPayloadMax = 125;      // control frames, by RFC 6455
enum FrameOpcode : uint8_t {
    kOpContinuation = 0,
    kOpText = 1,
    kOpBinary = 2,
    kOpClose = 8,
    kOpPing = 9,
    kOpPong = 10,
};

// Close codes (RFC 6455 section 7.4) and the server's own.
enum CloseCode : uint16_t {
    kCloseNone = 0,          // the connection goes on
    kCloseNormal = 1000,
    kCloseProtocolError = 1002,
    kCloseNoCode = 1005,     // the client's close had no code: answered with an empty close
    kCloseDrop = 1006,       // end without a close frame (one could not be sent)
    kCloseInvalidText = 1007,
    kCloseTooBig = 1009,
    kCloseReplaced = 4001,   // another phone connected: the page stops reconnecting
};

// Where processFrames hands what it found. Both are called on the caller's thread.
struct FrameSink {
    void* context;
    // One whole text message, its fragments joined; valid UTF-8.
    void (*message)(void* context, const char* text, size_t length);
    // A ping's payload to answer with a pong; false when that send failed.
    bool (*pong)(void* context, const uint8_t* payload, size_t length);
};

// One client's message in fragments, kept between calls. The buffer keeps its
// size from one fragmented message to the next.
struct FrameStream {
    std::string fragments;
    bool inMessage = false;      // a data frame without FIN came, its continuation is due
    bool messageIsText = false;  // binary messages are put together too, then passed over
    bool closeReceived = false;  // the client sent a close frame (the code is its own, echoed)
};

// Consumes the whole frames at the start of data, unmasking each in place, and
// returns the bytes they took; a frame not yet complete stays for the next call.
// *closeCode is kCloseNone while the client may stay; otherwise the code to
// close with: the client's own close echoed (kCloseNoCode for an empty one),
// kCloseProtocolError for a continuation out of place, a fragmented or long
// control frame or a bad close code, kCloseTooBig for a frame or message over
// kFramePayloadMax, kCloseInvalidText for a text that is not UTF-8, kCloseDrop
// for a pong that could not be sent.
size_t processFrames(FrameStream& stream, uint8_t* data, size_t size, const FrameSink& sink,
                     uint16_t* closeCode);
// Valid UTF-8 (RFC 3629: no overlong forms, no surrogates, nothing past U+10FFFF).
bool isUtf8(const uint8_t* data, size_t size);

// A server frame (FIN set, no mask) of up to 65535 bytes into out; returns its
// size, 0 when the payload is longer or out is too small (nothing is sent).
size_t encodeFrame(uint8_t opcode, const void* payload, size_t size, uint8_t* out,
                   size_t outSize);
// A close frame with the code (none for kCloseNoCode) into out[4].
size_t encodeClose(uint16_t code, uint8_t out[4]);
