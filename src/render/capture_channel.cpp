// The capture channel's fields, written and read as the add-on expects.
// Script fiber; the add-on writes its fields from the render thread.
#include "render/capture_channel.h"

#include <atomic>
#include <cstring>

// The block is shared with another module: its counters and flags are read
// and written as atomics in place.
static uint32_t loadShared(const uint32_t& field) {
    return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(field)).load(std::memory_order_acquire);
}

static void storeShared(uint32_t& field, uint32_t value) {
    std::atomic_ref<uint32_t>(field).store(value, std::memory_order_release);
}

void initCaptureChannel(CaptureChannel& c, bool createdNow) {
    if (createdNow) memset(&c, 0, sizeof c);
    c.magic = kCaptureChannelMagic;
    c.version = kCaptureChannelVersion;
    if (c.jpegQuality == 0) c.jpegQuality = 90;
}

void setCaptureQuality(CaptureChannel& c, int jpegQuality, float highlightBoost) {
    c.jpegQuality = (uint32_t)(jpegQuality < 1 ? 1 : jpegQuality > 100 ? 100 : jpegQuality);
    float boost = highlightBoost;
    if (!(boost >= 0.0f)) boost = 0.0f;  // NaN too
    if (boost > 0.99f) boost = 0.99f;
    c.highlightBoost = boost;
}

uint32_t postCaptureRequest(CaptureChannel& c, const char* path, int sampleCount,
                            int sampleIndex) {
    size_t n = path ? strnlen(path, kCapturePathBytes - 1) : 0;
    memcpy(c.path, path ? path : "", n);
    c.path[n] = 0;
    c.sampleCount = (uint32_t)sampleCount;
    c.sampleIndex = (uint32_t)sampleIndex;
    storeShared(c.status, 0);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    uint32_t request = loadShared(c.requestCounter) + 1;
    storeShared(c.requestCounter, request);
    return request;
}

bool captureAnswered(const CaptureChannel& c, uint32_t request) {
    return loadShared(c.doneCounter) == request;
}

uint32_t captureStatus(const CaptureChannel& c) { return loadShared(c.status); }

bool captureAddonPresent(const CaptureChannel& c) { return loadShared(c.addonRunning) != 0; }
