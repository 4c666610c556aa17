// The smooth camera driver. The script fiber hands each tick's camera values
// over under driverLock (held for copies only); the thread reads them there and
// calls the game's camera functions, always inside the game's begin/end pair,
// and never touches natives, the pose or the settings directly.
#include "camera/smooth_driver.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

#include "camera/camera_settings.h"
#include "camera/flight.h"
#include "camera/rotation_units.h"
#include "camera/smooth_driver_platform.h"
#include "core/log.h"
#include "core/maths.h"
#include "core/platform.h"

// Where the known build's camera code lies, as offsets from its image base.
constexpr uintptr_t kContextLea = 0x3CD654F, kContextLeaCheckA = 0x3CD67EF,
                    kContextLeaCheckB = 0x3CD664F;
constexpr uintptr_t kBeginCall = 0x3CD6559, kBeginCallCheckA = 0x3CD67F9,
                    kBeginCallCheckB = 0x3CD6659;
constexpr uintptr_t kSetPositionCall = 0x3CD6579, kEndJump = 0x3CD6587,
                    kSetRotationCall = 0x3CD681D, kSetFovCall = 0x3CD6668;
constexpr uint8_t kCall = 0xE8, kJump = 0xE9;

constexpr unsigned kPassMs = 4;
constexpr double kStallSeconds = 0.3;
constexpr double kMinSpan = 0.004, kMaxSpan = 0.25;
constexpr float kTeleportSpeed = 60, kTeleportSlack = 2;  // m/s, m
constexpr float kMaxTurn = 60, kMaxFovChange = 20;        // degrees
constexpr float kNoFov = 50;
constexpr int32_t kRotationOrder = 2;

// What the script set this tick; under driverLock.
struct Pending {
    float x, y, z, pitch, roll, yaw, fov = kNoFov;
    bool hasPosition, hasRotation, hasFov;
};

static std::mutex driverLock;

static struct {
    // Under driverLock.
    Pending pending;
    DriverSnapshot previous, current;
    int count;
    // Atomics, any thread.
    std::atomic<int> handle{-1};
    std::atomic<bool> attached{false};
    std::atomic<bool> paused{false};
    std::atomic<bool> running{false};
    std::atomic<bool> enabled{true};      // SmoothDrive, as of the last publish
    std::atomic<bool> degrees{false};     // the rotation unit is known to be degrees
    std::atomic<uint32_t> generation{0};  // a thread runs while its generation is current
    std::atomic<int> threadsAlive{0};
    // Script fiber; read by the thread only after it starts.
    const void* imageBase;
    int cameraHandle = -1;  // the script's camera, kept across a stop so a re-init drives it again
    bool resolved;  // the search ran (once per process)
    bool ready;
    bool threadHeld;  // tests: no thread starts
    GameCameraFunctions game;
    // The last thread started, joined once it has left its loop. Never a static
    // std::thread: one still joinable when statics are destroyed ends the process.
    std::thread* thread;
} g_driver;

double driverClockSeconds() {
    return (double)platformPerfCounter() / (double)platformPerfFrequency();
}

// --- Decoding the game's code --------------------------------------------------

uintptr_t decodeLeaRdi(uintptr_t address) {
    uint8_t code[7];
    if (!platformGuardedCopy(code, (const void*)address, sizeof code)) return 0;
    if (code[0] != 0x48 || code[1] != 0x8D || code[2] != 0x3D) return 0;
    int32_t disp;
    memcpy(&disp, code + 3, sizeof disp);
    return address + 7 + (uintptr_t)(intptr_t)disp;
}

uintptr_t decodeRelative(uintptr_t address, uint8_t opcode) {
    uint8_t code[5];
    if (!platformGuardedCopy(code, (const void*)address, sizeof code)) return 0;
    if (code[0] != opcode) return 0;
    int32_t rel;
    memcpy(&rel, code + 1, sizeof rel);
    return address + 5 + (uintptr_t)(intptr_t)rel;
}

bool findGameCameraFunctions(uintptr_t base, GameCameraFunctions* out) {
    *out = GameCameraFunctions{};
    uintptr_t context = decodeLeaRdi(base + kContextLea);
    uintptr_t begin = decodeRelative(base + kBeginCall, kCall);
    uintptr_t setPosition = decodeRelative(base + kSetPositionCall, kCall);
    uintptr_t end = decodeRelative(base + kEndJump, kJump);
    uintptr_t setRotation = decodeRelative(base + kSetRotationCall, kCall);
    uintptr_t setFov = decodeRelative(base + kSetFovCall, kCall);
    if (!context || !begin || !setPosition || !end || !setRotation || !setFov) return false;
    if (decodeLeaRdi(base + kContextLeaCheckA) != context ||
        decodeLeaRdi(base + kContextLeaCheckB) != context)
        return false;
    if (decodeRelative(base + kBeginCallCheckA, kCall) != begin ||
        decodeRelative(base + kBeginCallCheckB, kCall) != begin)
        return false;
    out->context = (void*)context;
    out->begin = (void (*)(void*))begin;
    out->end = (void (*)(void*))end;
    out->setPosition = (void (*)(int32_t, const float*, int32_t))setPosition;
    out->setRotation = (void (*)(int32_t, const float*, int32_t, int32_t))setRotation;
    out->setFov = (void (*)(int32_t, float))setFov;
    return true;
}

static void resolveOnce() {
    if (g_driver.resolved) return;
    g_driver.resolved = true;
    if (!g_driver.imageBase) return;
    g_driver.ready = findGameCameraFunctions((uintptr_t)g_driver.imageBase, &g_driver.game);
    if (g_driver.ready)
        logLine("camdrive: smooth camera driving ready (game camera functions found)");
    else
        logLine("camdrive: the camera natives are not what build 1.0.2.1 has: smooth driving off");
}

// --- Extrapolation ---------------------------------------------------------------

bool extrapolateDriverPose(const DriverSnapshot& prev, const DriverSnapshot& cur, int count,
                           double now, DriverSnapshot* out) {
    if (count < 1) return false;
    double since = now - cur.time;
    if (since > kStallSeconds) return false;
    double span = cur.time - prev.time;
    double t = count >= 2 && span > kMinSpan && span < kMaxSpan ? since / span : 0;
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    *out = cur;
    if (t <= 0) return true;
    float k = (float)t;
    if (prev.hasPosition) {
        float dx = cur.x - prev.x, dy = cur.y - prev.y, dz = cur.z - prev.z;
        float limit = (float)span * kTeleportSpeed + kTeleportSlack;
        if (std::sqrt(dx * dx + dy * dy + dz * dz) <= limit) {
            out->x = cur.x + dx * k;
            out->y = cur.y + dy * k;
            out->z = cur.z + dz * k;
        }
    }
    if (prev.hasRotation) {
        float dp = wrapDegrees(cur.pitch - prev.pitch), dr = wrapDegrees(cur.roll - prev.roll),
              dw = wrapDegrees(cur.yaw - prev.yaw);
        if (std::fabs(dp) <= kMaxTurn && std::fabs(dr) <= kMaxTurn && std::fabs(dw) <= kMaxTurn) {
            out->pitch = cur.pitch + dp * k;
            out->roll = cur.roll + dr * k;
            out->yaw = cur.yaw + dw * k;
        }
    }
    if (prev.hasFov && std::fabs(cur.fov - prev.fov) < kMaxFovChange)
        out->fov = cur.fov + (cur.fov - prev.fov) * k;
    return true;
}

// --- The thread --------------------------------------------------------------------

void smoothDriverPass(double now) {
    const int handle = g_driver.handle.load();
    if (handle < 0 || !g_driver.enabled.load() || g_driver.paused.load()) return;
    DriverSnapshot previous, current;
    int count;
    {
        std::lock_guard<std::mutex> hold(driverLock);
        count = g_driver.count;
        previous = g_driver.previous;
        current = g_driver.current;
    }
    DriverSnapshot out;
    if (!extrapolateDriverPose(previous, current, count, now, &out)) return;
    const float unit = g_driver.degrees.load() ? 1.0f : kDegToRad;
    alignas(16) float position[4] = {out.x, out.y, out.z, 0};
    alignas(16) float rotation[4] = {out.pitch * unit, out.roll * unit, out.yaw * unit, 0};
    const GameCameraFunctions& game = g_driver.game;
    game.begin(game.context);
    // The camera may have gone since the handle was read: its withdrawal holds
    // the same bracket, so inside it the handle is either still this one or -1.
    if (g_driver.handle.load() == handle) {
        if (out.hasPosition && !g_driver.attached.load()) game.setPosition(handle, position, 0);
        if (out.hasRotation) game.setRotation(handle, rotation, kRotationOrder, 0);
        if (out.hasFov) game.setFov(handle, out.fov);
    }
    game.end(game.context);
}

static void driverLoop(uint32_t generation) {
    driverTimerPeriodBegin();
    while (g_driver.running.load() && g_driver.generation.load() == generation) {
        driverSleepMs(kPassMs);
        if (!g_driver.running.load() || g_driver.generation.load() != generation) break;
        smoothDriverPass(driverClockSeconds());
    }
    driverTimerPeriodEnd();
    g_driver.threadsAlive--;
}

// The thread object of a loop that has ended: joined (at once) and freed.
static void joinEndedThread() {
    if (!g_driver.thread || g_driver.threadsAlive.load() > 0) return;
    if (g_driver.thread->joinable()) g_driver.thread->join();
    delete g_driver.thread;
    g_driver.thread = nullptr;
}

static void startThread() {
    if (!g_driver.ready || g_driver.running.load() || g_driver.threadHeld) return;
    // The thread may run while the host lets go of the library: keep it mapped.
    if (!platformPinModule()) logLine("camdrive: could not pin the plug-in in memory");
    joinEndedThread();
    if (g_driver.thread) {
        // A loop asked to stop is still on its way out: it ends by its generation.
        g_driver.thread->detach();
        delete g_driver.thread;
        g_driver.thread = nullptr;
    }
    uint32_t generation = ++g_driver.generation;
    g_driver.running = true;
    g_driver.threadsAlive++;
    try {
        g_driver.thread = new std::thread(driverLoop, generation);
    } catch (...) {
        g_driver.running = false;
        g_driver.threadsAlive--;
        logLine("camdrive: the driver thread did not start: smooth driving off");
    }
}

// --- Script fiber ---------------------------------------------------------------------

void setUpSmoothDriver(const void* imageBase) { g_driver.imageBase = imageBase; }

static void clearPending(Pending& p) { p = Pending{}; }

void smoothDriverSetHandle(int handle) {
    g_driver.cameraHandle = handle < 0 ? -1 : handle;
    if (handle >= 0) {
        resolveOnce();
        startThread();
    }
    if (g_driver.ready && handle < 0) {
        const GameCameraFunctions& game = g_driver.game;
        game.begin(game.context);
        g_driver.handle = -1;
        game.end(game.context);
    } else {
        g_driver.handle = handle;
    }
    std::lock_guard<std::mutex> hold(driverLock);
    g_driver.count = 0;
    clearPending(g_driver.pending);
}

void smoothDriverSetPosition(float x, float y, float z) {
    if (!g_driver.ready) return;
    std::lock_guard<std::mutex> hold(driverLock);
    Pending& p = g_driver.pending;
    p.x = x, p.y = y, p.z = z;
    p.hasPosition = true;
}

void smoothDriverSetRotation(float pitch, float roll, float yaw) {
    if (!g_driver.ready) return;
    std::lock_guard<std::mutex> hold(driverLock);
    Pending& p = g_driver.pending;
    p.pitch = pitch, p.roll = roll, p.yaw = yaw;
    p.hasRotation = true;
}

void smoothDriverSetFov(float fov) {
    if (!g_driver.ready) return;
    std::lock_guard<std::mutex> hold(driverLock);
    g_driver.pending.fov = fov;
    g_driver.pending.hasFov = true;
}

void smoothDriverSetAttached(bool attached) { g_driver.attached = attached; }
void smoothDriverSetPaused(bool paused) { g_driver.paused.exchange(paused); }

// A stop at shutdown keeps the script's camera: when the host starts the
// plug-in again with it still up, the first publish drives it again.
static void restartAfterStop() {
    if (g_driver.running.load() || g_driver.cameraHandle < 0) return;
    startThread();
    if (g_driver.running.load()) g_driver.handle = g_driver.cameraHandle;
}

void smoothDriverPublish() {
    if (!g_driver.ready) return;
    restartAfterStop();
    g_driver.enabled = cameraSettings.smoothDrive;
    g_driver.degrees = rotationsAreDegrees();
    const double now = driverClockSeconds();
    std::lock_guard<std::mutex> hold(driverLock);
    Pending& p = g_driver.pending;
    if (p.hasPosition || p.hasRotation || p.hasFov) {
        DriverSnapshot next = g_driver.current;
        if (g_driver.count == 0) next = DriverSnapshot{};
        if (p.hasPosition) next.x = p.x, next.y = p.y, next.z = p.z, next.hasPosition = 1;
        if (p.hasRotation)
            next.pitch = p.pitch, next.roll = p.roll, next.yaw = p.yaw, next.hasRotation = 1;
        if (p.hasFov) next.fov = p.fov, next.hasFov = 1;
        next.time = now;
        g_driver.previous = g_driver.count == 0 ? next : g_driver.current;
        g_driver.current = next;
        g_driver.count = g_driver.count < 2 ? g_driver.count + 1 : 2;
    }
    clearPending(p);
}

// --- Stop and state -----------------------------------------------------------------------

void smoothDriverStop() {
    g_driver.handle = -1;
    g_driver.running = false;
}

bool smoothDriverStopAndWait(int waitMs) {
    const int handle = g_driver.handle.load();
    smoothDriverStop();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (g_driver.threadsAlive.load() > 0 && std::chrono::steady_clock::now() < deadline)
        driverSleepMs(1);
    joinEndedThread();
    if (g_driver.threadsAlive.load() > 0) return false;
    // With no thread left the camera is the script's again, still its own.
    g_driver.handle = handle;
    return true;
}

bool smoothDriverReady() { return g_driver.ready; }
bool smoothDriverRunning() { return g_driver.running.load(); }

void resetSmoothDriver(const GameCameraFunctions* functions, bool thread) {
    smoothDriverStopAndWait(1000);
    g_driver.handle = -1;
    {
        std::lock_guard<std::mutex> hold(driverLock);
        g_driver.pending = Pending{};
        g_driver.previous = g_driver.current = DriverSnapshot{};
        g_driver.count = 0;
    }
    g_driver.attached = false;
    g_driver.paused = false;
    g_driver.enabled = true;
    g_driver.degrees = false;
    g_driver.imageBase = nullptr;
    g_driver.cameraHandle = -1;
    g_driver.resolved = functions != nullptr;
    g_driver.ready = functions != nullptr;
    g_driver.threadHeld = !thread;
    g_driver.game = functions ? *functions : GameCameraFunctions{};
}
