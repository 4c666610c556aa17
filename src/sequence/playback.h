// Sequence mode and playback: the playhead, play / pause / stop / seek, the
// per-tick advance with looping, the hot keys, and the effect events that
// change the shake settings on the timeline. Script fiber only.
#pragma once

#include <cstddef>

struct CameraContext;
struct EffectEvent;
struct Sequence;

bool isSequenceMode();
bool isPlaying();
float getPlayhead();
// Playback drives the camera (the shake then follows the playhead).
bool sequenceDrivesCamera();
// The playhead and the previous one, as capturing and re-timing set them.
void setPlayhead(float seconds);

void enterSequenceMode();
void leaveSequenceMode();
void togglePlayback();
void startPlayback();
void stopPlayback();
void seekPlayhead(float seconds);
void goToNextKeyframe();
// Once per tick in Sequence mode; flies the free camera while nothing plays.
void playbackTick(const CameraContext& context);

// --- Effect events ------------------------------------------------------------
enum EffectKind : int {
    EffectShakeOnOff = 0,
    EffectShakePreset = 1,
    EffectShakeAmp = 2,
    EffectShakeFreq = 3,
    EffectSpeedAmp = 4,
    EffectSpeedFreq = 5,
    EffectRotationWeight = 6,
    EffectPositionWeight = 7,
    EffectStopWhenStill = 8,
    EffectRandomizePattern = 9,
};
constexpr int kEffectKindCount = 10;

// Fires the events whose time the playhead passed from `from` to `to` (from
// itself too when inclusive) and applies the ramps it is inside.
void fireEvents(const Sequence& seq, float from, float to, bool inclusive);
void applyEffect(int kind, float value);
// Puts back the shake settings from before playback started.
void restoreShake();
void addEffectEvent(int kind, float t, float value, bool ramp);
void deleteEffectEvent(int index);
extern const char* const kEffectKindNames[kEffectKindCount];  // as the menus list them
const char* effectKindName(int kind);  // "(unsupported)" for an unknown kind
// "Shake On", "~Amp:0.60", ... into out.
void effectEventLabel(const EffectEvent& event, char* out, size_t size);

// --- Vehicle clips ------------------------------------------------------------
// The clips live above the sequences, reached through the sequence hooks
// (sequence_hooks.h). Their timeline's end; 0 without clips.
float clipTimelineEnd();
