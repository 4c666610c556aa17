// IGCS camera tools. The Connector's calls change only the session state below,
// under igcsLock, held for a few assignments; the script fiber takes those
// changes once per tick and does everything that touches the pose, the FOV and
// the world itself, so no other thread writes what the script reads unlocked.
#include "camera/igcs.h"

#include <cmath>
#include <cstring>
#include <mutex>

#include "camera/camera.h"
#include "camera/camera_hooks.h"
#include "camera/camera_settings.h"
#include "camera/igcs_platform.h"
#include "core/log.h"

IgcsState igcs;

constexpr uint64_t kConnectRetryMs = 2000;
constexpr double kPi = 3.14159265358979323846;
constexpr float kSlowTo1Percent = 0.01f;
constexpr float kMinFov = 5.0f, kMaxFov = 130.0f;  // the camera's range

// A multishot's FOV is the Connector's to choose, within what the camera takes.
static float clampCameraFov(float fov) {
    return fov < kMinFov ? kMinFov : fov > kMaxFov ? kMaxFov : fov;
}

enum IgcsSessionWorld { IgcsFreezeWorld = 0, IgcsSlowTo1Percent = 1, IgcsLeaveWorld = 2 };

// What the Connector's calls read and write; under igcsLock.
struct SessionShared {
    bool sessionActive = false;
    uint32_t sessionNumber = 0;  // counts starts, so a stop and a start between two ticks show
    float offsets[6] = {};       // dx, dy, dz, dpitch, dyaw, droll
    float fovRequest = 0;        // > 0: the FOV a multishot asked for, not yet taken
    // The pose as of the last session step, for the moves, which turn with it.
    bool cameraOn = false;
    float pitch = 0, yaw = 0, roll = 0;
};

static std::mutex igcsLock;
static SessionShared g_shared;

// Script fiber only.
static struct {
    ConnectorCalls connector;
    uint8_t* buffer;  // the Connector's, for the life of the process
    bool attempted;   // a search was made; lastAttemptMs is its time
    uint64_t lastAttemptMs;
    bool worldApplied;        // the session's FOV and world were saved and its rule applied
    uint32_t appliedSession;  // sessionNumber of the session they belong to
    float savedFov;
    bool worldHeld;  // the session's rule holds the world
} g_igcs;

static void zeroOffsets(float* offsets) {
    for (int i = 0; i < 6; i++) offsets[i] = 0;
}

void clearIgcsOffsets() {
    igcs.offsetX = igcs.offsetY = igcs.offsetZ = 0;
    igcs.offsetPitch = igcs.offsetYaw = igcs.offsetRoll = 0;
    std::lock_guard<std::mutex> hold(igcsLock);
    zeroOffsets(g_shared.offsets);
}

void resetIgcs() {
    {
        std::lock_guard<std::mutex> hold(igcsLock);
        g_shared = SessionShared{};
    }
    g_igcs = {};
    igcs = IgcsState{};
}

// --- Camera frame ------------------------------------------------------------

struct CameraAxes {
    double right[3], up[3], forward[3];
};

static CameraAxes cameraAxes(double pitchDeg, double yawDeg, double rollDeg) {
    const double k = kPi / 180.0;
    double sp = sin(pitchDeg * k), cp = cos(pitchDeg * k);
    double sy = sin(yawDeg * k), cy = cos(yawDeg * k);
    double sr = sin(rollDeg * k), cr = cos(rollDeg * k);
    return CameraAxes{
        {sy * sp * sr + cr * cy, cr * sy - cy * sp * sr, sr * cp},
        {sy * sp * cr - sr * cy, -sy * sr - cy * sp * cr, cr * cp},
        {-sy * cp, cy * cp, sp},
    };
}

// --- The Connector's calls ------------------------------------------------------

int32_t igcsStartScreenshotSession(uint8_t) {
    std::lock_guard<std::mutex> hold(igcsLock);
    if (!g_shared.cameraOn) return 1;
    if (g_shared.sessionActive) return 3;
    zeroOffsets(g_shared.offsets);
    g_shared.fovRequest = 0;
    g_shared.sessionActive = true;
    g_shared.sessionNumber++;
    return 0;
}

void igcsEndScreenshotSession() {
    std::lock_guard<std::mutex> hold(igcsLock);
    zeroOffsets(g_shared.offsets);
    g_shared.fovRequest = 0;
    g_shared.sessionActive = false;
}

// A step that is not a number would leave the camera nowhere for the rest of
// the session: such a call is ignored. Under igcsLock.
static void cameraFrameMove(float side, float vertical, float dPitch, float dYaw) {
    if (!g_shared.cameraOn || !g_shared.sessionActive) return;
    if (!std::isfinite(side) || !std::isfinite(vertical) || !std::isfinite(dYaw)) return;
    float* o = g_shared.offsets;
    CameraAxes a = cameraAxes((double)g_shared.pitch + o[3], (double)g_shared.yaw + o[4],
                              (double)g_shared.roll + o[5]);
    for (int i = 0; i < 3; i++) o[i] += (float)(side * a.right[i] + vertical * a.up[i]);
    o[3] += dPitch;
    o[4] += dYaw;
}

void igcsMoveCameraPanorama(float stepRadians) {
    std::lock_guard<std::mutex> hold(igcsLock);
    cameraFrameMove(0, 0, 0, (float)(stepRadians * 180.0 / kPi));
}

void igcsMoveCameraMultishot(float side, float vertical, float fov, bool fromStart) {
    std::lock_guard<std::mutex> hold(igcsLock);
    if (!g_shared.cameraOn || !g_shared.sessionActive) return;
    if (fromStart) zeroOffsets(g_shared.offsets);
    cameraFrameMove(side, vertical, 0, 0);
    if (fov > 0 && std::isfinite(fov)) g_shared.fovRequest = fov;
}

// --- Session step (script fiber) --------------------------------------------------

static void releaseSessionHold() {
    const CameraHooks& h = cameraHooks();
    if (g_igcs.worldHeld && h.releaseWorld) h.releaseWorld();
    g_igcs.worldHeld = false;
}

static void saveAndApplySessionWorld() {
    const CameraHooks& h = cameraHooks();
    g_igcs.savedFov = cameraPose.fov;
    int rule = cameraSettings.igcsSessionWorld;
    if (h.holdWorld && (rule == IgcsFreezeWorld || rule == IgcsSlowTo1Percent)) {
        h.holdWorld(rule == IgcsFreezeWorld ? 0.0f : kSlowTo1Percent);
        g_igcs.worldHeld = true;
    }
    g_igcs.worldApplied = true;
}

static void restoreSessionWorld() {
    cameraPose.fov = g_igcs.savedFov;
    releaseSessionHold();
    g_igcs.worldApplied = false;
}

void igcsSessionStep() {
    SessionShared s;
    {
        std::lock_guard<std::mutex> hold(igcsLock);
        g_shared.cameraOn = freeCameraActive;
        g_shared.pitch = cameraPose.pitch;
        g_shared.yaw = cameraPose.yaw;
        g_shared.roll = cameraPose.roll;
        s = g_shared;
        g_shared.fovRequest = 0;
    }
    bool sameSession = g_igcs.worldApplied && g_igcs.appliedSession == s.sessionNumber;
    if (s.sessionActive && !sameSession) {
        if (g_igcs.worldApplied)
            restoreSessionWorld();  // ended and started again since the last tick
        saveAndApplySessionWorld();
        g_igcs.appliedSession = s.sessionNumber;
    } else if (!s.sessionActive && g_igcs.worldApplied) {
        restoreSessionWorld();
    }
    // A session without a camera (turned off, or a Connector that never ends
    // it) lets go of the world for the rest of that session.
    if (g_igcs.worldHeld && !freeCameraActive) {
        releaseSessionHold();
        logLine("IGCS: the camera is off: the session no longer holds the world");
    }
    if (s.sessionActive && s.fovRequest > 0) cameraPose.fov = clampCameraFov(s.fovRequest);
    igcs.sessionActive = s.sessionActive;
    igcs.offsetX = s.offsets[0];
    igcs.offsetY = s.offsets[1];
    igcs.offsetZ = s.offsets[2];
    igcs.offsetPitch = s.offsets[3];
    igcs.offsetYaw = s.offsets[4];
    igcs.offsetRoll = s.offsets[5];
}

// --- Connector and buffer (script fiber) ----------------------------------------------

static void putFloat(uint8_t* out, size_t at, double value) {
    float f = (float)value;
    memcpy(out + at, &f, sizeof f);
}

void writeCameraToolsBuffer(uint8_t* out, const CameraToolsValues& v) {
    memset(out, 0, kCameraToolsBufferBytes);
    out[0] = v.cameraEnabled ? 1 : 0;
    out[1] = v.sessionActive ? 1 : 0;
    putFloat(out, 4, v.fov);
    putFloat(out, 8, v.x);
    putFloat(out, 12, v.y);
    putFloat(out, 16, v.z);
    const double k = kPi / 180.0;
    double P = v.pitch * k, Y = v.yaw * k, R = v.roll * k;
    double sp = sin(P / 2), cp = cos(P / 2), sy = sin(Y / 2), cy = cos(Y / 2);
    double sr = sin(R / 2), cr = cos(R / 2);
    putFloat(out, 20, cy * sp * cr + sy * cp * sr);
    putFloat(out, 24, sy * cp * cr - cy * sp * sr);
    putFloat(out, 28, cy * cp * sr - sy * sp * cr);
    putFloat(out, 32, cy * cp * cr + sy * sp * sr);
    CameraAxes a = cameraAxes(v.pitch, v.yaw, v.roll);
    for (int i = 0; i < 3; i++) {
        putFloat(out, 36 + 4 * i, a.up[i]);
        putFloat(out, 48 + 4 * i, a.right[i]);
        putFloat(out, 60 + 4 * i, a.forward[i]);
    }
    putFloat(out, 72, P);
    putFloat(out, 76, Y);
    putFloat(out, 80, R);
}

// At the first module with both exports the search ends, whatever it answers.
static void tryConnect(uint64_t nowMs) {
    if (igcs.connected) return;
    if (g_igcs.attempted && nowMs - g_igcs.lastAttemptMs < kConnectRetryMs) return;
    g_igcs.attempted = true;
    g_igcs.lastAttemptMs = nowMs;
    ConnectorCalls calls{};
    if (!platformFindConnector(&calls) || !calls.connect || !calls.getBuffer) return;
    if (!calls.connect()) return;
    uint8_t* buffer = calls.getBuffer();
    if (!buffer) return;
    g_igcs.connector = calls;
    g_igcs.buffer = buffer;
    igcs.connected = true;
    logLine("IGCS: connected to the IGCS Connector");
}

void igcsTick(uint64_t nowMs) {
    CameraToolsValues v{};
    v.sessionActive = igcs.sessionActive;
    v.fov = cameraPose.fov;
    if (cameraMode != CameraModeSequence) {
        tryConnect(nowMs);
        if (!igcs.connected) return;
        v.cameraEnabled = freeCameraActive;
        getCameraPose(v.x, v.y, v.z, v.pitch, v.yaw, v.roll);
    } else if (!igcs.connected) {
        return;
    }
    uint8_t bytes[kCameraToolsBufferBytes];
    writeCameraToolsBuffer(bytes, v);
    memcpy(g_igcs.buffer, bytes, sizeof bytes);
}
