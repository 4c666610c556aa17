// Presets, pattern and state of the shake. Until the oscillators are built,
// the offsets are zero. Script fiber only.
#include "camera/shake.h"

#include <cstdlib>

#include "camera/camera_settings.h"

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

ShakeOffsets shakeOffsets(float) { return ShakeOffsets{}; }
ShakeOffsets sequenceShakeStep() { return ShakeOffsets{}; }

void setShakePrevPos(float x, float y, float z) {
    shake.prevX = x;
    shake.prevY = y;
    shake.prevZ = z;
    shake.prevPosValid = true;
}
