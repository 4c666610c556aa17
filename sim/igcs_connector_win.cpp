// Stand-in for the IGCS Connector add-on: the two exports a camera tool finds
// it by, the camera-tools buffer the tool fills, and screenshot series run on
// a thread of its own through the tool's four IGCS exports, as the Connector
// drives panoramas and multi-shots. The sim controls it through sim* exports.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>

constexpr int kMaxShots = 64;
constexpr size_t kBufferBytes = 256;

static struct {
    // The camera tool's exports, found from the module that connected.
    int32_t (*start)(uint8_t);
    void (*end)();
    void (*panorama)(float);
    void (*multishot)(float, float, float, bool);
    std::atomic<bool> answer{true};  // what connectFromCameraTools answers once it found them
    std::atomic<int> connects{0};
    uint8_t buffer[kBufferBytes];  // the tool writes it; read here whenever a shot is taken
    // The last series.
    std::atomic<bool> running{false};
    std::atomic<int> startResult{-1};
    std::atomic<int> shots{0};
    uint8_t shotBuffers[kMaxShots][84];
} g_connector;

template <typename F>
static bool find(HMODULE tool, const char* name, F& out) {
    out = (F)(void*)GetProcAddress(tool, name);
    return out != nullptr;
}

// The camera tool is the module this call comes from.
extern "C" __declspec(dllexport) bool connectFromCameraTools() noexcept {
    g_connector.connects++;
    HMODULE tool = nullptr;
    if (!GetModuleHandleExA(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            (LPCSTR)__builtin_return_address(0), &tool))
        return false;
    bool found = find(tool, "IGCS_StartScreenshotSession", g_connector.start) &&
                 find(tool, "IGCS_EndScreenshotSession", g_connector.end) &&
                 find(tool, "IGCS_MoveCameraPanorama", g_connector.panorama) &&
                 find(tool, "IGCS_MoveCameraMultishot", g_connector.multishot);
    return found && g_connector.answer.load();
}

extern "C" __declspec(dllexport) uint8_t* getDataFromCameraToolsBuffer() noexcept {
    return g_connector.buffer;
}

// --- Control by the sim -----------------------------------------------------------

extern "C" __declspec(dllexport) void simConnectorSetAnswer(bool answer) noexcept {
    g_connector.answer = answer;
}
extern "C" __declspec(dllexport) int simConnectorConnects() noexcept {
    return g_connector.connects.load();
}
extern "C" __declspec(dllexport) void simConnectorReadBuffer(uint8_t* out) noexcept {
    memcpy(out, g_connector.buffer, 84);
}

struct Series {
    bool panorama;
    int shots;
    float step, side, vertical, fov;
    bool fromStart;
    int settleMs;  // the camera is given this long to get there before each shot
};

static void runSeries(Series s) {
    int result = g_connector.start(0);
    g_connector.startResult = result;
    if (result == 0) {
        for (int i = 0; i < s.shots && i < kMaxShots; i++) {
            if (s.panorama)
                g_connector.panorama(s.step);
            else
                g_connector.multishot(s.side * (s.fromStart ? i + 1 : 1),
                                      s.vertical * (s.fromStart ? i + 1 : 1), s.fov, s.fromStart);
            Sleep(s.settleMs);
            memcpy(g_connector.shotBuffers[i], g_connector.buffer, 84);
            g_connector.shots = i + 1;
        }
        g_connector.end();
    }
    g_connector.running = false;
}

// Starts a series on the Connector's own thread; false while one runs or
// before a tool connected.
extern "C" __declspec(dllexport) bool simConnectorRunSeries(bool panorama, int shots, float step,
                                                            float side, float vertical, float fov,
                                                            bool fromStart, int settleMs) noexcept {
    if (!g_connector.start || g_connector.running.exchange(true)) return false;
    g_connector.startResult = -1;
    g_connector.shots = 0;
    std::thread(runSeries, Series{panorama, shots, step, side, vertical, fov, fromStart, settleMs})
        .detach();
    return true;
}

// -1 while a series runs; else its start result (0 started, 1 camera off, 3 busy).
extern "C" __declspec(dllexport) int simConnectorSeriesResult() noexcept {
    return g_connector.running.load() ? -1 : g_connector.startResult.load();
}
extern "C" __declspec(dllexport) int simConnectorShots() noexcept {
    return g_connector.shots.load();
}
