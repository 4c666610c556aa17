// The capture channel: the block of shared memory through which the plug-in
// asks the capture add-on (inside ReShade, on the game's render thread) to save
// what the game shows as an image file. The plug-in writes a request's fields,
// then a full barrier, then raises the request counter; the add-on answers by
// setting the done counter to it. Script fiber on this side; never blocks.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr const char* kCaptureChannelName = "Local\\QuillowFxCapture";
constexpr size_t kCaptureChannelBytes = 4096;
constexpr uint32_t kCaptureChannelMagic = 0x514C4658;  // the bytes 58 46 4C 51
constexpr uint32_t kCaptureChannelVersion = 6;
constexpr int kCapturePathBytes = 512;
constexpr int kMaxBlurSamples = 128;

// Little-endian, as both sides lay it out; the add-on is not ours, so every
// offset is fixed here.
struct CaptureChannel {
    uint32_t magic;           // plug-in
    uint32_t version;         // plug-in
    uint32_t requestCounter;  // plug-in: +1 per request
    uint32_t doneCounter;     // add-on: = the request counter once handled
    uint32_t status;          // plug-in clears, add-on sets; 0 = success
    uint8_t unused[8];
    uint32_t sampleCount;     // plug-in: blur samples of this image, 1..128
    uint32_t sampleIndex;     // plug-in: 0..count-1
    uint32_t jpegQuality;     // plug-in: 1..100
    float highlightBoost;     // plug-in: 0..0.99
    uint32_t addonRunning;    // add-on: non-zero while present
    char path[kCapturePathBytes];  // plug-in: the image file, NUL-terminated
};
static_assert(offsetof(CaptureChannel, version) == 4);
static_assert(offsetof(CaptureChannel, requestCounter) == 8);
static_assert(offsetof(CaptureChannel, doneCounter) == 12);
static_assert(offsetof(CaptureChannel, status) == 16);
static_assert(offsetof(CaptureChannel, sampleCount) == 28);
static_assert(offsetof(CaptureChannel, sampleIndex) == 32);
static_assert(offsetof(CaptureChannel, jpegQuality) == 36);
static_assert(offsetof(CaptureChannel, highlightBoost) == 40);
static_assert(offsetof(CaptureChannel, addonRunning) == 44);
static_assert(offsetof(CaptureChannel, path) == 48);
static_assert(sizeof(CaptureChannel) == 560);
static_assert(sizeof(CaptureChannel) <= kCaptureChannelBytes);

// Once the view is mapped: a new mapping's fields are zeroed first; then the
// magic and version, and the JPEG quality of 90 where it reads 0.
void initCaptureChannel(CaptureChannel& channel, bool createdNow);
void setCaptureQuality(CaptureChannel& channel, int jpegQuality, float highlightBoost);
// Writes one request (the path cut to 511 characters, the status cleared) and
// raises the request counter after a full barrier; returns the new counter.
uint32_t postCaptureRequest(CaptureChannel& channel, const char* path, int sampleCount,
                            int sampleIndex);
// The add-on's side, read with acquire ordering.
bool captureAnswered(const CaptureChannel& channel, uint32_t request);
uint32_t captureStatus(const CaptureChannel& channel);
bool captureAddonPresent(const CaptureChannel& channel);
