// The phone server's frame stream on any bytes: delivered whole or in pieces
// of any sizes (as recv hands them over), it gives the same messages (whole
// UTF-8 texts, fragments joined), the same pongs and the same close code.
// Each message also goes through the intake, as the server thread hands it on.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "phone/phone_link.h"
#include "phone/phone_protocol.h"

namespace {

struct Seen {
    std::vector<std::string> messages, pongs;
    uint16_t closeCode = kCloseNone;
    bool operator==(const Seen&) const = default;
};

void onMessage(void* context, const char* text, size_t length) {
    if (length > kFramePayloadMax || !isUtf8((const uint8_t*)text, length)) __builtin_trap();
    ((Seen*)context)->messages.emplace_back(text, length);
}

bool onPong(void* context, const uint8_t* payload, size_t length) {
    if (length > kControlPayloadMax) __builtin_trap();
    ((Seen*)context)->pongs.emplace_back((const char*)payload, length);
    return true;
}

// Appends each piece, processes, keeps the rest: the server thread's loop.
Seen run(const uint8_t* data, size_t size, const uint8_t* pieces, size_t pieceCount) {
    Seen seen;
    FrameSink sink{&seen, onMessage, onPong};
    FrameStream stream;
    std::vector<uint8_t> buffer;
    size_t at = 0;
    for (size_t i = 0; at < size; i++) {
        size_t piece = pieceCount ? 1 + (size_t)pieces[i % pieceCount] : size;  // 1..256 bytes
        if (piece > size - at) piece = size - at;
        buffer.insert(buffer.end(), data + at, data + at + piece);
        at += piece;
        uint16_t code = kCloseNone;
        size_t used = processFrames(stream, buffer.data(), buffer.size(), sink, &code);
        if (used > buffer.size()) __builtin_trap();
        if (stream.fragments.size() > kFramePayloadMax) __builtin_trap();
        if (code != kCloseNone) {
            seen.closeCode = code;
            break;
        }
        buffer.erase(buffer.begin(), buffer.begin() + (ptrdiff_t)used);
    }
    return seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte says how many of the next bytes give the piece sizes.
    if (size == 0) return 0;
    size_t pieceCount = data[0] % 16;
    if (pieceCount + 1 > size) return 0;
    const uint8_t* pieces = data + 1;
    const uint8_t* stream = data + 1 + pieceCount;
    size_t streamSize = size - 1 - pieceCount;

    Seen whole = run(stream, streamSize, nullptr, 0);
    Seen chunked = run(stream, streamSize, pieces, pieceCount);
    if (!(whole == chunked)) __builtin_trap();
    for (const std::string& m : whole.messages) phoneIntake(m.data(), m.size(), 1000.0);
    return 0;
}
