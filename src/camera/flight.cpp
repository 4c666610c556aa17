// Free flight once per tick: flyCamera turns keyboard, mouse, wheel and pad
// into a new pose and pushes it.
#include "camera/flight.h"

#include <cmath>

#include "camera/camera.h"
#include "camera/camera_hooks.h"
#include "camera/camera_settings.h"
#include "camera/frame_timing.h"
#include "camera/igcs.h"
#include "camera/shake.h"
#include "game/game_natives.h"
#include "input/input.h"
#include "input/pad.h"

FlightState flight;

enum : int {
    kVkSpace = 0x20,
    kVkShift = 0x10,
    kVkControl = 0x11,
    kVkAlt = 0x12,
    kVkLeft = 0x25,
    kVkUp = 0x26,
    kVkRight = 0x27,
    kVkDown = 0x28,
    kVkAdd = 0x6B,
    kVkSubtract = 0x6D,
    kVkOemPlus = 0xBB,
    kVkOemMinus = 0xBD,
};

static float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
// Moves value toward target by 1 - e^(-rate dt).
static float approach(float value, float target, float rate, float dt) {
    return value + (target - value) * (1.0f - std::exp(-rate * dt));
}

static float keyAxis(int plus, int minus) {
    return (keyHeld(plus) ? 1.0f : 0.0f) - (keyHeld(minus) ? 1.0f : 0.0f);
}

static Vector3 add(Vector3 a, Vector3 b) { return Vector3{a.x + b.x, a.y + b.y, a.z + b.z}; }
static Vector3 scale(Vector3 a, float k) { return Vector3{a.x * k, a.y * k, a.z * k}; }

// (-sin Y cos P, cos Y cos P, sin P), angles in radians.
static Vector3 forwardOf(float pitch, float yaw) {
    return Vector3{-std::sin(yaw) * std::cos(pitch), std::cos(yaw) * std::cos(pitch),
                   std::sin(pitch)};
}

void resetFlightState() {
    flight.droneVx = flight.droneVy = flight.droneVz = 0;
    flight.yawRate = flight.pitchRate = flight.rollRate = flight.zoomRate = 0;
    flight.gameCamValid = false;
}

// --- Flight steps -------------------------------------------------------------------
// The camera keeps its real-time speed while the world runs slow or stands still.
static float flightDt(const CameraContext& c) {
    float dt = c.worldSpeed < 0.999f ? wallDt : gameDt;
    return clampf(dt, 0.0f, 0.1f);
}

static void followStep() {
    EntityHandle target = followTarget();
    if (!entityExists(target)) {
        camera.previousValid = false;
        if (camera.attached) detachCamera();
        return;
    }
    Vector3 tp = entityPosition(target);
    Vector3 tr = entityRotation(target);
    if (followSettings.rigid) {
        if (!camera.attached || !sameEntity(camera.attachedEntity, target)) {
            Vector3 offset =
                worldToEntityOffset(target, Vector3{cameraPose.x, cameraPose.y, cameraPose.z});
            attachCamera(target, offset);
        }
        Vector3 w = entityOffsetToWorld(target, camera.attachOffset);
        cameraPose.x = w.x;
        cameraPose.y = w.y;
        cameraPose.z = w.z;
        if (camera.previousValid) {
            cameraPose.pitch += wrapDegrees(tr.x - camera.lastTargetRotation.x);
            cameraPose.roll += wrapDegrees(tr.y - camera.lastTargetRotation.y);
            cameraPose.yaw += wrapDegrees(tr.z - camera.lastTargetRotation.z);
            rebuildCameraOrientation();
        }
    } else {
        if (camera.attached) detachCamera();
        if (camera.previousValid) {
            cameraPose.x += tp.x - camera.lastTargetPosition.x;
            cameraPose.y += tp.y - camera.lastTargetPosition.y;
            cameraPose.z += tp.z - camera.lastTargetPosition.z;
        }
    }
    camera.lastTargetPosition = tp;
    camera.lastTargetRotation = tr;
    camera.previousValid = true;
}

struct LookDelta {
    float yaw, pitch;
};

static LookDelta lookInput(float dt, bool menuOpen) {
    float sensitivity = cameraSettings.sensitivity;
    const PadState& pad = padState();
    LookDelta d{0, 0};
    d.yaw -= sensitivity * 110.0f * pad.rx * dt;
    d.pitch += sensitivity * 110.0f * pad.ry * dt;
    if (mouseMoved()) {
        float k = sensitivity * 0.06f;
        d.yaw -= mouseDeltaX() * k;
        d.pitch += (cameraSettings.invertMouseY ? 1.0f : -1.0f) * mouseDeltaY() * k;
        flight.gameCamValid = false;
    } else if (!pad.connected) {
        // No mouse-look from the hook: the game's own camera still turns with
        // the mouse, so follow its turns.
        Vector3 g = rotationFromGameUnits(gameCameraRotationRaw());
        if (flight.gameCamValid) {
            d.yaw += wrapDegrees(g.z - flight.lastGameYaw) * sensitivity;
            d.pitch += (g.x - flight.lastGamePitch) * sensitivity;
        }
        flight.lastGamePitch = g.x;
        flight.lastGameRoll = g.y;
        flight.lastGameYaw = g.z;
        flight.gameCamValid = true;
    }
    if (!menuOpen) {
        float k = sensitivity * 60.0f * dt;
        d.yaw += keyAxis(kVkLeft, kVkRight) * k;
        d.pitch += keyAxis(kVkUp, kVkDown) * k;
    }
    if (droneSettings.enabled) {
        float rate = droneSettings.rotSmoothing;
        flight.yawRate = approach(flight.yawRate, dt > 0 ? d.yaw / dt : 0.0f, rate, dt);
        flight.pitchRate = approach(flight.pitchRate, dt > 0 ? d.pitch / dt : 0.0f, rate, dt);
        d.yaw = flight.yawRate * dt;
        d.pitch = flight.pitchRate * dt;
    }
    return d;
}

CameraAngles orientationToAngles(Quaternion q, float rememberedRoll) {
    CameraAngles a;
    float s = 2.0f * (q.y * q.z + q.w * q.x);
    a.pitch = std::asin(clampf(s, -1.0f, 1.0f)) * kRadToDeg;
    if (std::fabs(s) < 0.999f) {
        a.roll = std::atan2(2.0f * (q.w * q.y - q.x * q.z), 1.0f - 2.0f * (q.x * q.x + q.y * q.y)) *
                 kRadToDeg;
        a.yaw = std::atan2(2.0f * (q.w * q.z - q.x * q.y), 1.0f - 2.0f * (q.x * q.x + q.z * q.z)) *
                kRadToDeg;
        return a;
    }
    // At the poles yaw and roll turn about the same axis: the atan2 below is
    // yaw + roll looking up and yaw - roll looking down, so the roll kept from
    // before comes off it again.
    a.roll = rememberedRoll;
    float sum = std::atan2(2.0f * (q.x * q.y + q.w * q.z), 1.0f - 2.0f * (q.y * q.y + q.z * q.z)) *
                kRadToDeg;
    a.yaw = s > 0 ? sum - rememberedRoll : sum + rememberedRoll;
    return a;
}

// Turns the orientation in its own frame and reads the angles back; pitch is
// not clamped, so loops pass through the zenith.
static void acrobaticTurn(float yawStep, float pitchStep, float rollStep) {
    Quaternion q = cameraOrientation;
    q = quaternionProduct(q, axisTurn(2, yawStep));
    q = quaternionProduct(q, axisTurn(0, pitchStep));
    q = quaternionProduct(q, axisTurn(1, rollStep));
    float norm = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    if (!(norm > 1e-5f)) {
        q = Quaternion{1, 0, 0, 0};
    } else {
        q = Quaternion{q.w / norm, q.x / norm, q.y / norm, q.z / norm};
    }
    cameraOrientation = q;
    CameraAngles a = orientationToAngles(q, flight.rememberedRoll);
    cameraPose.pitch = a.pitch;
    cameraPose.yaw = a.yaw;
    cameraPose.roll = a.roll;
    if (std::fabs(std::sin(a.pitch * kDegToRad)) < 0.999f) flight.rememberedRoll = a.roll;
}

static void lookRollStep(float dt, bool menuOpen) {
    LookDelta look = lookInput(dt, menuOpen);
    float r = keyAxis('E', 'Q') * 45.0f * dt;
    if (!menuOpen) r += ((padHeld(PadRB) ? 1.0f : 0.0f) - (padHeld(PadLB) ? 1.0f : 0.0f)) * 45.0f * dt;
    r *= cameraSettings.rollSpeed;

    if (cameraSettings.quaternionEngine) {
        float c = r;
        if (droneSettings.enabled) {
            float target = dt > 0 ? r / dt : 0.0f;  // degrees per second, whatever the frame rate
            flight.rollRate = approach(flight.rollRate, target, droneSettings.rotSmoothing, dt);
            c = flight.rollRate * dt;
        }
        acrobaticTurn(look.yaw, look.pitch, c);
        return;
    }
    cameraPose.pitch = clampf(cameraPose.pitch + look.pitch, -89.0f, 89.0f);
    cameraPose.yaw += look.yaw;
    if (droneSettings.enabled) {
        float h = cameraPose.roll + r;
        h = approach(h, -flight.yawRate * droneSettings.banking / 60.0f, 4.0f, dt);
        cameraPose.roll = wrapDegrees(h);
    } else {
        cameraPose.roll = wrapDegrees(cameraPose.roll + r);
    }
    rebuildCameraOrientation();
}

static void zoomStep(float dt, bool menuOpen) {
    float step = cameraSettings.zoomSpeed * 30.0f;
    float z = 0;
    if (keyHeld(kVkOemPlus) || keyHeld(kVkAdd)) z -= step;
    if (keyHeld(kVkOemMinus) || keyHeld(kVkSubtract)) z += step;
    if (!menuOpen) {
        if (padHeld(PadDpadUp)) z -= step;
        if (padHeld(PadDpadDown)) z += step;
    }
    if (droneSettings.enabled && droneSettings.fovSmoothing > 0) {
        flight.zoomRate = approach(flight.zoomRate, z, droneSettings.fovSmoothing, dt);
        z = flight.zoomRate;
    } else {
        flight.zoomRate = 0;
    }
    cameraPose.fov = clampf(cameraPose.fov + z * dt, 5.0f, 130.0f);
}

// The orientation's axis: x right, y forward, z up of the camera.
static Vector3 orientationAxis(int axis) {
    const Quaternion& q = cameraOrientation;
    float w = q.w, x = q.x, y = q.y, z = q.z;
    if (axis == 0)
        return Vector3{1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y)};
    if (axis == 1)
        return Vector3{2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x)};
    return Vector3{2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)};
}

static Vector3 horizontal(Vector3 v) {
    v.z = 0;
    float length = std::sqrt(v.x * v.x + v.y * v.y);
    if (length > 0.001f) v = scale(v, 1.0f / length);
    return v;
}

static void moveStep(float dt) {
    int notches = wheelNotches();
    if (notches != 0)
        cameraSettings.speed =
            clampf(cameraSettings.speed * std::pow(1.15f, (float)notches), 0.1f, 20.0f);

    const PadState& pad = padState();
    float f = pad.ly + keyAxis('W', 'S');
    float e = pad.lx + keyAxis('D', 'A');
    float u = pad.rt - pad.lt + keyAxis(kVkSpace, kVkControl);
    float m = keyHeld(kVkShift) ? 3.0f : (keyHeld(kVkAlt) ? 0.25f : 1.0f);
    float length = std::sqrt(e * e + f * f + u * u);
    if (length > 1.0f) {
        e /= length;
        f /= length;
        u /= length;
    }

    Vector3 right, forward, up;
    if (cameraSettings.quaternionEngine) {
        right = orientationAxis(0);
        forward = orientationAxis(1);
        up = orientationAxis(2);
    } else {
        float p = cameraPose.pitch * kDegToRad, y = cameraPose.yaw * kDegToRad;
        right = Vector3{std::cos(y), std::sin(y), 0};
        forward = forwardOf(p, y);
        up = Vector3{0, 0, 1};
    }
    if (cameraSettings.lockHeight) {
        forward = horizontal(forward);
        right = horizontal(right);
    }
    Vector3 d = add(add(scale(right, e), scale(forward, f)), scale(up, u));
    float speed = cameraSettings.speed;
    if (droneSettings.enabled) {
        float a = droneSettings.acceleration * speed * m * 2.0f;
        float k = std::exp(-droneSettings.drag * dt);
        flight.droneVx = (flight.droneVx + a * d.x * dt) * k;
        flight.droneVy = (flight.droneVy + a * d.y * dt) * k;
        flight.droneVz = (flight.droneVz + a * d.z * dt - droneSettings.gravity * dt) * k;
        cameraPose.x += flight.droneVx * dt;
        cameraPose.y += flight.droneVy * dt;
        cameraPose.z += flight.droneVz * dt;
    } else {
        float k = m * speed * dt * 40.0f;
        cameraPose.x += d.x * k;
        cameraPose.y += d.y * k;
        cameraPose.z += d.z * k;
    }
}

static Vector3 posePosition() { return Vector3{cameraPose.x, cameraPose.y, cameraPose.z}; }

static void rigidCorrection() {
    if (!camera.attached || !entityExists(camera.attachedEntity)) return;
    Vector3 w = entityOffsetToWorld(camera.attachedEntity, camera.attachOffset);
    if (std::fabs(cameraPose.x - w.x) > 0.001f || std::fabs(cameraPose.y - w.y) > 0.001f ||
        std::fabs(cameraPose.z - w.z) > 0.001f)
        attachCamera(camera.attachedEntity,
                     worldToEntityOffset(camera.attachedEntity, posePosition()));
}

// Attaches without taking the offset as the camera's own: an IGCS session
// moves the camera on top of the remembered offset.
static void attachForSession(Vector3 position) {
    Vector3 remembered = camera.attachOffset;
    attachCamera(camera.attachedEntity, worldToEntityOffset(camera.attachedEntity, position));
    camera.attachOffset = remembered;
    igcs.reattachMark = true;
}

static void pushPose(const ShakeOffsets& s) {
    if (igcs.sessionActive) {
        Vector3 final{cameraPose.x + igcs.offsetX + s.dx, cameraPose.y + igcs.offsetY + s.dy,
                      cameraPose.z + igcs.offsetZ + s.dz};
        if (camera.attached && entityExists(camera.attachedEntity))
            attachForSession(final);
        else
            setCameraPosition(final.x, final.y, final.z);
    } else if (!camera.attached) {
        setCameraPosition(cameraPose.x + s.dx, cameraPose.y + s.dy, cameraPose.z + s.dz);
    } else if (igcs.reattachMark) {
        attachCamera(camera.attachedEntity, camera.attachOffset);
        igcs.reattachMark = false;
    }
    setCameraRotation(cameraPose.pitch + igcs.offsetPitch + s.dPitch,
                      cameraPose.roll + igcs.offsetRoll + s.dRoll,
                      cameraPose.yaw + igcs.offsetYaw + s.dYaw);
    setCameraFov(cameraPose.fov);
    cameraStreamingFocus();
}

// Settings are used as the file gives them, so extreme ones (a huge Speed, a
// negative Drag) can overflow a step: such a field keeps its value from
// before the tick instead of going non-finite, and the momentum is dropped.
static void keepFinitePose(const CameraPose& before) {
    float* now[7] = {&cameraPose.x,   &cameraPose.y,    &cameraPose.z,  &cameraPose.pitch,
                     &cameraPose.yaw, &cameraPose.roll, &cameraPose.fov};
    const float was[7] = {before.x, before.y, before.z, before.pitch,
                          before.yaw, before.roll, before.fov};
    bool fixed = false;
    for (int i = 0; i < 7; i++) {
        if (std::isfinite(*now[i])) continue;
        *now[i] = std::isfinite(was[i]) ? was[i] : 0.0f;
        fixed = true;
    }
    if (!std::isfinite(flight.droneVx + flight.droneVy + flight.droneVz) ||
        !std::isfinite(flight.yawRate + flight.pitchRate + flight.rollRate + flight.zoomRate)) {
        resetFlightState();
    }
    if (fixed) rebuildCameraOrientation();
}

void flyCamera(const CameraContext& context) {
    if (!freeCameraActive || camera.handle < 0 || camera.suspended) return;
    const CameraPose before = cameraPose;
    float dt = flightDt(context);
    cameraRenderCheck();
    cameraPlayerControl();
    followStep();

    bool (*phoneDrive)(float dt) = cameraHooks().phoneDrive;
    bool phoneDrove = phoneDrive && phoneDrive(dt);
    if (phoneDrove) rebuildCameraOrientation();
    if (phoneDrove && context.phoneWalks) {
        flight.droneVx = flight.droneVy = flight.droneVz = 0;
    } else if (!igcs.sessionActive && !camera.lockPosition) {
        if (!phoneDrove) {
            lookRollStep(dt, context.menuOpen);
            zoomStep(dt, context.menuOpen);
        }
        moveStep(dt);
    }

    keepFinitePose(before);
    rigidCorrection();
    ShakeOffsets s = shakeOffsets(dt);
    setShakePrevPos(cameraPose.x, cameraPose.y, cameraPose.z);
    pushPose(s);
}
