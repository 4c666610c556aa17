// The procedural handheld shake: six smooth pseudo-random oscillations whose
// amplitude and frequency grow with the camera's speed. Script fiber only.
#include "camera/shake.h"

#include <cmath>
#include <cstdlib>

#include "camera/camera.h"
#include "camera/camera_settings.h"
#include "camera/flight.h"

constexpr float kReferenceSpeed = 30.0f;  // m/s at which the speed gains are full
constexpr float kPhaseWrap = 6283.1855f;  // 1000 turns
constexpr float kTwoPi = 6.2831853f;

ShakeState shake;

const char* const kShakePresetNames[kShakePresetCount + 1] = {"Off",     "Subtle",     "Handheld",
                                                              "Vehicle", "Earthquake", "Custom"};

static const float kPresets[kShakePresetCount][4] = {
    {0.0f, 4.0f, 0.0f, 0.0f},
    {0.15f, 2.5f, 0.5f, 0.3f},
    {0.4f, 4.0f, 1.0f, 0.5f},
    {0.7f, 6.0f, 1.5f, 1.0f},
    {1.5f, 10.0f, 0.0f, 0.0f},
};

void applyShakePreset(int preset) {
    if (preset < 0 || preset >= kShakePresetCount) return;
    shakeSettings.preset = preset;
    shakeSettings.amp = kPresets[preset][0];
    shakeSettings.freq = kPresets[preset][1];
    shakeSettings.speedAmp = kPresets[preset][2];
    shakeSettings.speedFreq = kPresets[preset][3];
}

// The generator is taken as one whose largest value is 32767, as on Windows.
static float unitRandom() { return (float)(rand() & 0x7FFF) / 32767.0f; }

void randomizeShakePattern() {
    for (int c = 0; c < 5; c++) {
        shake.seed[c] = unitRandom() * 1000.0f;
        shake.rate[c] = unitRandom() * 0.45f + 0.8f;
    }
    shake.seed[5] = unitRandom() * 1000.0f;
    shake.rate[5] = unitRandom() * 0.45f + 0.8f;
    shake.phase = 0;
}

void resetShakeState() {
    randomizeShakePattern();
    shake.prevPosValid = false;
    shake.fade = shakeSettings.stopWhenStill ? 0.0f : 1.0f;
}

static float cameraSpeed(float dt) {
    if (droneSettings.enabled)
        return std::sqrt(flight.droneVx * flight.droneVx + flight.droneVy * flight.droneVy +
                         flight.droneVz * flight.droneVz);
    if (!shake.prevPosValid) return 0;
    if (std::fabs(dt) <= 0.0001f) return shake.lastSpeed;
    float dx = cameraPose.x - shake.prevX, dy = cameraPose.y - shake.prevY,
          dz = cameraPose.z - shake.prevZ;
    return std::sqrt(dx * dx + dy * dy + dz * dz) / std::fabs(dt);
}

static void fadeStep(float v, float dt) {
    if (!shakeSettings.stopWhenStill) {
        shake.fade = 1;
        return;
    }
    float target = v > 0.05f ? 1.0f : 0.0f;
    float k = target > shake.fade ? 12.0f : 4.0f;
    shake.fade += (target - shake.fade) * (1.0f - std::exp(-k * std::fabs(dt)));
}

static float noise(int c) {
    float a = shake.seed[c], m = shake.phase * shake.rate[c];
    return 0.5714f * std::sin(a + m) + 0.2857f * std::sin(1.7f * a + 2.03f * m) +
           0.1429f * std::sin(2.3f * a + 4.11f * m);
}

ShakeOffsets shakeOffsets(float dt) {
    ShakeOffsets o{};
    const ShakeSettings& s = shakeSettings;
    if (!s.enabled || !(s.amp > 0.0001f)) return o;
    float v = cameraSpeed(dt);
    if (!std::isfinite(v)) v = 0;
    shake.lastSpeed = v;
    float g = v / kReferenceSpeed;
    g = g < 0 ? 0 : (g > 1 ? 1 : g);
    float w = (g * s.speedFreq + 1) * s.freq;
    float a = (g * s.speedAmp + 1) * s.amp;
    fadeStep(v, dt);
    if (!(shake.fade >= 0.001f)) return o;
    shake.phase += w * dt * kTwoPi;
    if (shake.phase >= kPhaseWrap) shake.phase -= kPhaseWrap;
    if (shake.phase < 0) shake.phase += kPhaseWrap;
    // Settings used as the file gives them may still push it out: start over.
    if (!(shake.phase >= 0 && shake.phase < kPhaseWrap)) shake.phase = 0;
    float position = a * 0.05f * s.posWeight * shake.fade;
    float rotation = a * s.rotWeight * shake.fade;
    o.dx = noise(0) * position;
    o.dy = noise(1) * position;
    o.dz = noise(2) * position;
    o.dPitch = noise(3) * rotation;
    o.dYaw = noise(4) * rotation;
    o.dRoll = noise(5) * rotation;
    return o;
}

ShakeOffsets sequenceShakeStep(float playhead) {
    float dt = shake.playheadKnown ? playhead - shake.lastPlayhead : 0.0f;
    if (!(std::fabs(dt) <= 0.5f)) dt = 0;
    shake.lastPlayhead = playhead;
    shake.playheadKnown = true;
    ShakeOffsets o = shakeOffsets(dt);
    if (dt != 0) setShakePrevPos(cameraPose.x, cameraPose.y, cameraPose.z);
    return o;
}

void forgetSequenceShakeStep() { shake.playheadKnown = false; }

void setShakePrevPos(float x, float y, float z) {
    shake.prevX = x;
    shake.prevY = y;
    shake.prevZ = z;
    shake.prevPosValid = true;
}
