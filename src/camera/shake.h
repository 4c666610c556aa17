// The procedural handheld shake added on top of the camera pose.
// Script fiber only.
#pragma once

struct ShakeOffsets {
    float dx, dy, dz;              // metres
    float dPitch, dYaw, dRoll;     // degrees
};

struct ShakeState {
    float phase = 0;  // [0, 1000 turns)
    float seed[6] = {17.31f, 41.07f, 73.59f, 11.27f, 53.83f, 97.41f};
    float rate[6] = {1.0f, 1.073f, 0.927f, 1.131f, 0.893f, 1.211f};
    float fade = 1;
    float lastSpeed = 0;
    float prevX = 0, prevY = 0, prevZ = 0;
    bool prevPosValid = false;
    bool playheadKnown = false;  // the playhead of the previous sequence step
    float lastPlayhead = 0;
};
extern ShakeState shake;

constexpr int kShakePresetCount = 5;
extern const char* const kShakePresetNames[kShakePresetCount + 1];  // the five, then "Custom"

void applyShakePreset(int preset);  // 0..4; anything else is ignored
void randomizeShakePattern();
void resetShakeState();
// The six offsets for a step of dt seconds (0 keeps the phase) at the camera's
// current speed; zeros while the shake is off or faded out.
ShakeOffsets shakeOffsets(float dt);
// The offsets of one apply step of sequence playback, in timeline time: the
// step is the playhead's advance since the previous one (a jump over 0.5 s, a
// seek or a wrap, counts as none).
ShakeOffsets sequenceShakeStep(float playhead);
// While no sequence drives the camera the previous playhead is forgotten.
void forgetSequenceShakeStep();
void setShakePrevPos(float x, float y, float z);
