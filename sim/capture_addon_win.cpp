// Stand-in for the capture add-on: the other side of the capture channel. It
// opens the channel, says it is running, and after each frame is drawn it
// answers a pending request by grabbing the game window's pixels, averaging
// the blur samples of an image and writing the image as PNG or JPEG through
// WIC. The sim calls it on the game's frame thread after the frame's picture,
// where the real one runs on the render thread at present. The channel's
// layout is written out here from its table, not taken from the plug-in.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "sim_shot.h"

namespace {

constexpr const char* kChannelName = "Local\\QuillowFxCapture";
constexpr DWORD kChannelBytes = 4096;
enum Offset : size_t {
    RequestCounter = 8,
    DoneCounter = 12,
    Status = 16,
    SampleCount = 28,
    SampleIndex = 32,
    JpegQuality = 36,
    HighlightBoost = 40,
    AddonRunning = 44,
    Path = 48,
};
constexpr size_t kPathBytes = 512;

// Status codes this add-on answers with.
constexpr uint32_t kStatusNoPicture = 1;  // the window could not be read
constexpr uint32_t kStatusNotWritten = 2;  // the file could not be written

struct {
    HANDLE mapping = nullptr;
    uint8_t* view = nullptr;
    uint32_t failWith = 0;
    int imagesWritten = 0;
    // The image being built from its samples.
    int width = 0, height = 0, samples = 0;
    std::vector<uint32_t> sum;   // per channel, B G R
    std::vector<uint8_t> peak;   // per channel, the brightest sample
    std::vector<uint32_t> grab;  // one sample, 0x00RRGGBB
    std::vector<uint8_t> out;    // 24-bit B G R rows
} g_addon;

uint32_t load(size_t offset) {
    return __atomic_load_n((uint32_t*)(g_addon.view + offset), __ATOMIC_ACQUIRE);
}

void store(size_t offset, uint32_t value) {
    __atomic_store_n((uint32_t*)(g_addon.view + offset), value, __ATOMIC_RELEASE);
}

bool grabWindow(HWND window) {
    RECT client;
    if (!window || !GetClientRect(window, &client) || client.right <= 0 || client.bottom <= 0)
        return false;
    int w = client.right, h = client.bottom;
    HDC source = GetDC(window);
    bool ok = sim::readDcPixels(source, 0, 0, w, h, false, g_addon.grab);
    ReleaseDC(window, source);
    if (ok && (w != g_addon.width || h != g_addon.height)) {
        g_addon.width = w;
        g_addon.height = h;
        g_addon.samples = 0;
    }
    return ok;
}

void addSample(bool first) {
    size_t n = (size_t)g_addon.width * g_addon.height * 3;
    if (first || g_addon.samples == 0 || g_addon.sum.size() != n) {
        g_addon.sum.assign(n, 0);
        g_addon.peak.assign(n, 0);
        g_addon.samples = 0;
    }
    for (size_t i = 0; i < g_addon.grab.size(); i++) {
        uint32_t px = g_addon.grab[i];
        for (int c = 0; c < 3; c++) {
            uint8_t v = (uint8_t)(px >> (8 * c));
            g_addon.sum[i * 3 + c] += v;
            if (v > g_addon.peak[i * 3 + c]) g_addon.peak[i * 3 + c] = v;
        }
    }
    g_addon.samples++;
}

// The average of the samples; the highlight boost pulls each channel towards
// its brightest sample, so that lights leave brighter streaks in the blur.
void finishImage(float boost) {
    size_t n = g_addon.sum.size();
    g_addon.out.resize(n);
    if (!(boost >= 0) || g_addon.samples < 2) boost = 0;
    if (boost > 0.99f) boost = 0.99f;
    for (size_t i = 0; i < n; i++) {
        float average = (float)g_addon.sum[i] / (float)g_addon.samples;
        float v = average + boost * ((float)g_addon.peak[i] - average);
        g_addon.out[i] = (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v + 0.5f);
    }
}

bool endsWith(const char* text, const char* suffix) {
    size_t a = strlen(text), b = strlen(suffix);
    return a >= b && _stricmp(text + a - b, suffix) == 0;
}

bool writeImage(const char* path, uint32_t quality) {
    wchar_t wide[kPathBytes];
    if (!MultiByteToWideChar(CP_ACP, 0, path, -1, wide, (int)kPathBytes)) return false;
    bool jpeg = endsWith(path, ".jpg") || endsWith(path, ".jpeg");
    return sim::writeImageFile(wide, g_addon.out.data(), g_addon.width, g_addon.height,
                               sim::ImageRowsBgr24, jpeg, (int)(quality > 100 ? 100 : quality));
}

uint32_t handleRequest(HWND window) {
    char path[kPathBytes];
    memcpy(path, g_addon.view + Path, kPathBytes);
    path[kPathBytes - 1] = 0;
    uint32_t count = load(SampleCount), index = load(SampleIndex);
    if (g_addon.failWith != 0) return g_addon.failWith;
    if (!grabWindow(window)) return kStatusNoPicture;
    addSample(index == 0);
    if (index + 1 < count) return 0;
    float boost;
    uint32_t boostBits = load(HighlightBoost);
    memcpy(&boost, &boostBits, 4);
    finishImage(boost);
    g_addon.samples = 0;
    if (!writeImage(path, load(JpegQuality))) return kStatusNotWritten;
    g_addon.imagesWritten++;
    return 0;
}

}  // namespace

extern "C" {

// Opens (or creates) the channel and says the add-on is running; requests
// made before it came are not answered.
__declspec(dllexport) int captureAddonAttach() noexcept {
    if (g_addon.view) return 1;
    g_addon.mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                         kChannelBytes, kChannelName);
    if (!g_addon.mapping) return 0;
    g_addon.view = (uint8_t*)MapViewOfFile(g_addon.mapping, FILE_MAP_ALL_ACCESS, 0, 0, kChannelBytes);
    if (!g_addon.view) {
        CloseHandle(g_addon.mapping);
        g_addon.mapping = nullptr;
        return 0;
    }
    store(DoneCounter, load(RequestCounter));
    store(AddonRunning, 1);
    return 1;
}

// Gone: the running flag cleared, nothing answered any more.
__declspec(dllexport) void captureAddonDetach() noexcept {
    if (!g_addon.view) return;
    store(AddonRunning, 0);
    UnmapViewOfFile(g_addon.view);
    CloseHandle(g_addon.mapping);
    g_addon.view = nullptr;
    g_addon.mapping = nullptr;
}

// After each frame's picture: answers the pending request, if any.
__declspec(dllexport) void captureAddonPresent(void* window) noexcept {
    if (!g_addon.view) return;
    uint32_t request = load(RequestCounter);
    if (request == load(DoneCounter)) return;
    uint32_t status = handleRequest((HWND)window);
    store(Status, status);
    store(DoneCounter, request);
}

// Every request from now on fails with this status (0: they work again).
__declspec(dllexport) void captureAddonFailWith(uint32_t status) noexcept {
    g_addon.failWith = status;
}

__declspec(dllexport) int captureAddonImagesWritten() noexcept { return g_addon.imagesWritten; }

}  // extern "C"
