// The script camera's life and the pushes of the pose to the game. Every call
// to the game goes through natives; a failed native reads as zero, which the
// steps below treat as "no handle", "no entity" or "not rendering".
#include "camera/camera.h"

#include <cmath>

#include "camera/camera_hooks.h"
#include "camera/camera_settings.h"
#include "camera/flight.h"
#include "camera/igcs.h"
#include "camera/rotation_units.h"
#include "camera/smooth_driver.h"
#include "core/log.h"
#include "core/settings.h"
#include "game/game_natives.h"
#include "input/input.h"
#include "overlay/draw.h"
#include "overlay/hud_client.h"

CameraPose cameraPose = {0, 0, 0, 0, 0, 0, 50};
static ShakeOffsets g_shownShake;
Quaternion cameraOrientation = {1, 0, 0, 0};
int cameraMode = CameraModeNone;
bool freeCameraActive = false;
CameraState camera;

static struct {
    // The last values handed to the camera natives, all finite.
    Vector3 sentPosition{};
    Vector3 sentRotation{};  // pitch, roll, yaw in degrees
    float sentFov = 50;
    Vector3 sentAttachOffset{};
} g_cameraModule;

// A value that is not finite keeps the last finite one: no NaN or infinity
// ever reaches the game.
static float finiteOr(float value, float last) { return std::isfinite(value) ? value : last; }

static Vector3 finiteOr(Vector3 v, Vector3 last) {
    return Vector3{finiteOr(v.x, last.x), finiteOr(v.y, last.y), finiteOr(v.z, last.z)};
}

// --- Natives ------------------------------------------------------------------
enum : uint64_t {
    kGameCamFov = 0x311391AF095691A5ull,
    kCreateCamera = 0x15B993B9A8320786ull,
    kSetCamActive = 0x9EC7FF3778D6A435ull,
    kRenderScriptCams = 0x1B6BD1B0CCD7EE98ull,
    kCamIsRendering = 0x3AC92C60BBEA0759ull,
    kClearFocus = 0x1B6C104179335083ull,
    kSetFocus = 0x99BABF1DDA091077ull,
    kDestroyCamera = 0x2802AEBAB1981F49ull,
    kSetCamPosition = 0x611B6219061182BEull,
    kSetCamRotation = 0xF52878E69C20597Eull,
    kSetCamFov = 0x77262BD6D89991A6ull,
    kAttachCamera = 0x904F5A6D023F2080ull,
    kDetachCamera = 0x14AA6AA9FA4BE224ull,
    kMoveEntity = 0xF9F5FD94F97BC258ull,
    kEntityRotation = 0x3CD34B701F635079ull,
};
constexpr int32_t kScriptCameraType = 26379945;  // 0x019286A9

static const NativeResult& call0(uint64_t hash) {
    nativeBegin(hash);
    return nativeInvoke();
}

static void renderScriptCameras(bool on) {
    nativeBegin(kRenderScriptCams);
    nativePushBool(on);
    nativePushInt(0);
    nativePushInt(0);
    nativePushInt(1);
    nativePushInt(0);
    nativePushInt(0);
    nativeInvoke();
}

static void setCameraActive(bool active) {
    nativeBegin(kSetCamActive);
    nativePushInt(camera.handle);
    nativePushBool(active);
    nativeInvoke();
}

static void destroyCamera(int handle) {
    nativeBegin(kDestroyCamera);
    nativePushInt(handle);
    nativePushInt(0);
    nativeInvoke();
}

static void clearStreamingFocus() { call0(kClearFocus); }

static void releasePlayer(EntityHandle player) {
    freezeEntityPosition(player, false);
    setEntityVisible(player, true);
}

// The streaming focus back at the player, and the start player unfrozen and
// shown: the game has the view again.
static void giveWorldBackToPlayer() {
    if (camera.focusSet) {
        clearStreamingFocus();
        camera.focusSet = false;
    }
    if (entityExists(camera.startPlayer)) releasePlayer(camera.startPlayer);
    camera.playerFrozen = false;
}

// --- Angles -------------------------------------------------------------------
static float rotationFactorOut() { return rotationsAreDegrees() ? 1.0f : kDegToRad; }
static float rotationFactorIn() { return rotationsAreDegrees() ? 1.0f : kRadToDeg; }

Vector3 rotationToGameUnits(float pitch, float roll, float yaw) {
    float k = rotationFactorOut();
    return Vector3{pitch * k, roll * k, yaw * k};
}

Vector3 rotationFromGameUnits(Vector3 raw) {
    float k = rotationFactorIn();
    return Vector3{raw.x * k, raw.y * k, raw.z * k};
}

void rebuildCameraOrientation() {
    cameraOrientation = quaternionProduct(
        quaternionProduct(axisTurn(2, cameraPose.yaw), axisTurn(0, cameraPose.pitch)),
        axisTurn(1, cameraPose.roll));
}

// --- Entities -----------------------------------------------------------------
EntityHandle followTarget() {
    if (followSettings.mode == FollowPlayer) return playerCharacter();
    if (followSettings.mode == FollowPlayersVehicle) return playerVehicle();
    return EntityHandle{};
}

Vector3 entityRotation(EntityHandle entity) {
    nativeBegin(kEntityRotation);
    nativePushHandle(entity);
    nativePushInt(2);
    return rotationFromGameUnits(resultVector(nativeInvoke()));
}

// --- Setters ------------------------------------------------------------------
void setCameraPosition(float x, float y, float z) {
    Vector3 p = finiteOr(Vector3{x, y, z}, g_cameraModule.sentPosition);
    g_cameraModule.sentPosition = p;
    if (camera.handle >= 0) {
        nativeBegin(kSetCamPosition);
        nativePushInt(camera.handle);
        nativePushVector(p);
        nativePushInt(0);
        nativeInvoke();
    }
    smoothDriverSetPosition(p.x, p.y, p.z);
}

void setCameraRotation(float pitch, float roll, float yaw) {
    Vector3 r = finiteOr(Vector3{pitch, roll, yaw}, g_cameraModule.sentRotation);
    g_cameraModule.sentRotation = r;
    if (camera.handle >= 0) {
        nativeBegin(kSetCamRotation);
        nativePushInt(camera.handle);
        nativePushVector(rotationToGameUnits(r.x, r.y, r.z));
        nativePushInt(2);
        nativePushInt(0);
        nativeInvoke();
    }
    smoothDriverSetRotation(r.x, r.y, r.z);
}

void setCameraFov(float fov) {
    fov = finiteOr(fov, g_cameraModule.sentFov);
    g_cameraModule.sentFov = fov;
    if (camera.handle >= 0) {
        nativeBegin(kSetCamFov);
        nativePushInt(camera.handle);
        nativePushFloat(fov);
        nativeInvoke();
    }
    smoothDriverSetFov(fov);
}

void attachCamera(EntityHandle entity, Vector3 offset) {
    offset = finiteOr(offset, g_cameraModule.sentAttachOffset);
    g_cameraModule.sentAttachOffset = offset;
    if (camera.handle >= 0) {
        nativeBegin(kAttachCamera);
        nativePushInt(camera.handle);
        nativePushHandle(entity);
        nativePushVector(offset);
        nativePushInt(1);
        nativeInvoke();
    }
    camera.attached = true;
    camera.attachedEntity = entity;
    camera.attachOffset = offset;
    smoothDriverSetAttached(true);
}

void detachCamera() {
    if (camera.handle >= 0) {
        nativeBegin(kDetachCamera);
        nativePushInt(camera.handle);
        nativeInvoke();
    }
    camera.attached = false;
    smoothDriverSetAttached(false);
}

// --- Lifecycle ------------------------------------------------------------------
static void takeGameCameraPose() {
    Vector3 p = gameCameraPosition();
    Vector3 r = rotationFromGameUnits(gameCameraRotationRaw());
    float fov = resultFloat(call0(kGameCamFov));
    // A reading that is not finite keeps the pose the camera last had.
    cameraPose.x = finiteOr(p.x, cameraPose.x);
    cameraPose.y = finiteOr(p.y, cameraPose.y);
    cameraPose.z = finiteOr(p.z, cameraPose.z);
    cameraPose.pitch = finiteOr(r.x, cameraPose.pitch);
    cameraPose.yaw = finiteOr(r.z, cameraPose.yaw);
    cameraPose.roll = 0;
    cameraPose.fov = fov > 5.0f && fov < 130.0f ? fov : 50.0f;
}

void cameraOn() {
    if (freeCameraActive) return;
    if (!(cameraSettings.rememberPosition && camera.rememberedPose)) takeGameCameraPose();
    rebuildCameraOrientation();

    nativeBegin(kCreateCamera);
    nativePushInt(kScriptCameraType);
    nativePushInt(0);
    camera.handle = resultInt(nativeInvoke());
    smoothDriverSetHandle(camera.handle);
    camera.attached = false;
    smoothDriverSetAttached(false);
    if (camera.handle < 0) {
        logLine("freecam: CREATE_CAMERA failed (%d)", camera.handle);
        overlayNotify("Quillow: the game refused a script camera");
        camera.handle = -1;
        return;
    }

    setCameraActive(true);
    setCameraPosition(cameraPose.x, cameraPose.y, cameraPose.z);
    setCameraRotation(cameraPose.pitch, cameraPose.roll, cameraPose.yaw);
    setCameraFov(cameraPose.fov);
    renderScriptCameras(true);

    camera.renderCheckTime = secondsSinceStart() + 0.5;
    logLine("freecam: camera %d at %.1f %.1f %.1f, pitch %.1f yaw %.1f fov %.1f", camera.handle,
            cameraPose.x, cameraPose.y, cameraPose.z, cameraPose.pitch, cameraPose.yaw,
            cameraPose.fov);

    camera.startPlayer = playerCharacter();
    camera.attached = false;
    camera.previousValid = false;
    resetFlightState();
    clearIgcsOffsets();
    resetShakeState();

    setMouseCapture(true);
    writeCameraActiveFlag(true);
    freeCameraActive = true;
}

void cameraOff() {
    if (!freeCameraActive) return;
    camera.suspended = false;
    setMouseCapture(false);
    giveWorldBackToPlayer();
    if (camera.handle >= 0) {
        if (camera.attached) detachCamera();
        renderScriptCameras(false);
        setCameraActive(false);
        smoothDriverSetHandle(-1);
        destroyCamera(camera.handle);
    }
    camera.handle = -1;
    camera.attached = false;
    camera.attachedEntity = EntityHandle{};
    camera.lockActive = false;
    camera.rememberedPose = true;
    camera.lockPosition = false;
    freeCameraActive = false;
    writeCameraActiveFlag(false);
    logLine("freecam: off");
}

void recoverCameraAfterUnload() {
    renderScriptCameras(false);
    clearStreamingFocus();
    smoothDriverSetHandle(-1);
    if (camera.handle >= 0) destroyCamera(camera.handle);
    camera.handle = -1;
    EntityHandle player = playerCharacter();
    if (!player.isNone()) releasePlayer(player);
    freeCameraActive = false;
    writeCameraActiveFlag(false);
    setGameHudHidden(false);
    displayGameHud(true);
}

void suspendCameraForDriving() {
    if (!freeCameraActive || camera.suspended) return;
    camera.suspended = true;
    if (camera.attached) detachCamera();
    camera.attachedEntity = EntityHandle{};
    setCameraActive(false);
    renderScriptCameras(false);
    setMouseCapture(false);
    giveWorldBackToPlayer();
}

void resumeCameraAfterDriving() {
    if (!camera.suspended) return;
    camera.suspended = false;
    if (camera.handle >= 0) {
        setCameraActive(true);
        renderScriptCameras(true);
    }
    setMouseCapture(true);
    camera.previousValid = false;
    shake.prevPosValid = false;
}

void cameraRenderCheck() {
    if (camera.renderCheckTime == 0 || secondsSinceStart() < camera.renderCheckTime) return;
    camera.renderCheckTime = 0;
    Vector3 rendered = renderedCameraPosition();
    nativeBegin(kCamIsRendering);
    nativePushInt(camera.handle);
    bool renders = resultBool(nativeInvoke());
    if (!renders) {
        float dx = rendered.x - cameraPose.x, dy = rendered.y - cameraPose.y,
              dz = rendered.z - cameraPose.z;
        renders = dx * dx + dy * dy + dz * dz < 4.0f;
    }
    logLine("freecam: script camera %s (rendered cam %.1f %.1f %.1f)",
            renders ? "renders" : "does NOT render", rendered.x, rendered.y, rendered.z);
    if (!renders) overlayNotify("Quillow: script camera isn't rendering (see Quillow.log)");
}

// --- Camera modes -------------------------------------------------------------
bool sequenceModeOn() {
    const CameraHooks& h = cameraHooks();
    return h.isSequenceMode && h.isSequenceMode();
}

static void leaveSequenceModeIfOn() {
    const CameraHooks& h = cameraHooks();
    if (h.leaveSequenceMode && sequenceModeOn()) h.leaveSequenceMode();
}

void leaveCameraModes() {
    leaveSequenceModeIfOn();
    if (freeCameraActive) cameraOff();
    cameraMode = CameraModeNone;
}

void setCameraMode(int mode) {
    const CameraHooks& h = cameraHooks();
    if (mode == CameraModeFree) {
        leaveCameraModes();
        cameraMode = CameraModeFree;
        cameraOn();
        if (!freeCameraActive) cameraMode = CameraModeNone;
    } else if (mode == CameraModeSequence && h.enterSequenceMode) {
        // The free camera stays on: Sequence mode takes it over as it flies.
        cameraMode = CameraModeSequence;
        h.enterSequenceMode();
        if (!freeCameraActive) {
            leaveSequenceModeIfOn();
            cameraMode = CameraModeNone;
        }
    } else {
        leaveCameraModes();
    }
}

// --- Pose -----------------------------------------------------------------------
void getCameraPose(float& x, float& y, float& z, float& pitch, float& yaw, float& roll) {
    x = cameraPose.x;
    y = cameraPose.y;
    z = cameraPose.z;
    pitch = cameraPose.pitch;
    yaw = cameraPose.yaw;
    roll = cameraPose.roll;
}

void setCameraPose(float x, float y, float z, float pitch, float yaw, float roll, float fov) {
    if (!freeCameraActive) return;
    cameraPose.x = finiteOr(x, cameraPose.x);
    cameraPose.y = finiteOr(y, cameraPose.y);
    cameraPose.z = finiteOr(z, cameraPose.z);
    cameraPose.pitch = finiteOr(pitch, cameraPose.pitch);
    cameraPose.yaw = finiteOr(yaw, cameraPose.yaw);
    cameraPose.roll = finiteOr(roll, cameraPose.roll);
    if (fov > 1.0f && fov < 130.0f) cameraPose.fov = fov;
    rebuildCameraOrientation();
    shake.prevPosValid = false;
}

void setSequencePose(float x, float y, float z, float pitch, float yaw, float roll, float fov) {
    cameraPose = CameraPose{x, y, z, pitch, yaw, roll, fov};
    camera.lockActive = false;
    rebuildCameraOrientation();
}

void setSequencePoseAttached(EntityHandle entity, float lx, float ly, float lz, float pitch,
                             float yaw, float roll, float fov) {
    Vector3 offset{lx, ly, lz};
    Vector3 p = entityOffsetToWorld(entity, offset);
    cameraPose = CameraPose{p.x, p.y, p.z, pitch, yaw, roll, fov};
    camera.lockEntity = entity;
    camera.lockOffset = offset;
    camera.lockActive = true;
    rebuildCameraOrientation();
}

void releaseSequenceAttachment() {
    if (camera.attached) detachCamera();
    camera.attachedEntity = EntityHandle{};
    camera.lockActive = false;
}

void cameraStreamingFocus() {
    if (cameraSettings.streamAroundCamera) {
        nativeBegin(kSetFocus);
        nativePushVector(Vector3{cameraPose.x, cameraPose.y, cameraPose.z});
        nativePushVector(Vector3{0, 0, 0});
        nativeInvoke();
        camera.focusSet = true;
    } else if (camera.focusSet) {
        clearStreamingFocus();
        camera.focusSet = false;
    }
}

void cameraPlayerControl() {
    bool freeze = false;
    if (!camera.allowPlayerMove) {
        requestInputBlock(InputBlockKeyboard | InputBlockMouse | InputBlockPad);
        freeze = !camera.playerDrivenByAi;
    }
    if (!entityExists(camera.startPlayer)) return;
    if (freeze) {
        freezeEntityPosition(camera.startPlayer, true);
        camera.playerFrozen = true;
    } else if (camera.playerFrozen) {
        freezeEntityPosition(camera.startPlayer, false);
        camera.playerFrozen = false;
    }
}

void applyCameraPose(const ShakeOffsets& s) {
    if (camera.handle < 0 || camera.suspended) return;
    if (camera.lockActive && entityExists(camera.lockEntity)) {
        attachCamera(camera.lockEntity, camera.lockOffset);
    } else if (camera.attached) {
        detachCamera();
    }
    if (!camera.attached)
        setCameraPosition(cameraPose.x + s.dx, cameraPose.y + s.dy, cameraPose.z + s.dz);
    setCameraRotation(cameraPose.pitch + s.dPitch, cameraPose.roll + s.dRoll,
                      cameraPose.yaw + s.dYaw);
    setCameraFov(cameraPose.fov);
    g_shownShake = s;
    cameraStreamingFocus();
    cameraPlayerControl();
}

const ShakeOffsets& shownShakeOffsets() { return g_shownShake; }

// --- Quick actions ----------------------------------------------------------------
void snapCameraToPlayer() {
    if (!freeCameraActive) return;
    EntityHandle player = playerCharacter();
    if (player.isNone()) return;
    Vector3 p = entityPosition(player);
    cameraPose.x = p.x;
    cameraPose.y = p.y;
    cameraPose.z = p.z + 2.0f;
}

void levelHorizon() {
    cameraPose.roll = 0;
    rebuildCameraOrientation();
}

void movePlayerToCamera() {
    EntityHandle player = playerCharacter();  // its own native call, before this one begins
    if (player.isNone()) return;
    nativeBegin(kMoveEntity);
    nativePushHandle(player);
    nativePushVector(Vector3{cameraPose.x, cameraPose.y, cameraPose.z});
    for (int i = 0; i < 5; i++) nativePushInt(0);
    nativeInvoke();
}
