// Test stand-in for the drawing layer's system seam. No thread is started:
// tests read the published list with takePublishedOverlayList themselves.
#include "fake_draw.h"

#include <atomic>

#include "overlay/overlay_platform.h"

static struct {
    std::atomic<int> wakes;
    std::atomic<int> starts;
    std::atomic<int> stops;
    std::atomic<bool> stopFails;
    std::atomic<bool> foregroundOurs;
    std::atomic<int> width, height;
} g_fakeDraw;

void fakeSetForegroundClient(bool ours, int width, int height) {
    g_fakeDraw.foregroundOurs = ours;
    g_fakeDraw.width = width;
    g_fakeDraw.height = height;
}
int fakeOverlayWakeCount() { return g_fakeDraw.wakes; }
int fakeOverlayStartCount() { return g_fakeDraw.starts; }
int fakeOverlayStopCount() { return g_fakeDraw.stops; }
void fakeSetOverlayStopFails(bool fails) { g_fakeDraw.stopFails = fails; }

void overlayPlatformStart() { g_fakeDraw.starts++; }
void overlayPlatformWake() { g_fakeDraw.wakes++; }
bool overlayPlatformStop(unsigned) {
    g_fakeDraw.stops++;
    return !g_fakeDraw.stopFails;
}

bool overlayPlatformForegroundClient(int* width, int* height) {
    if (!g_fakeDraw.foregroundOurs) return false;
    *width = g_fakeDraw.width;
    *height = g_fakeDraw.height;
    return true;
}
