// Sequence mode and playback. Script fiber only. Each evaluated pose goes into
// the camera pose record, and applyCameraPose pushes it to the script camera.
#include "sequence/playback.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "camera/camera.h"
#include "camera/camera_settings.h"
#include "camera/flight.h"
#include "camera/frame_timing.h"
#include "camera/shake.h"
#include "core/key_settings.h"
#include "input/input.h"
#include "sequence/keyframe_edit.h"
#include "sequence/sequence.h"
#include "sequence/sequence_hooks.h"
#include "sequence/undo.h"

static struct {
    bool sequenceMode = false;
    bool playing = false;
    float playhead = 0;
    float prevPlayhead = 0;  // lower bound for firing events
    bool firstTick = false;  // the next event test includes its lower end
    bool wasPlaying = false;
    bool drivesCamera = false;
    bool snapshotValid = false;
    ShakeSettings shakeSnapshot{};  // the user's shake, from before the start
} g_playback;

bool isSequenceMode() { return g_playback.sequenceMode; }
bool isPlaying() { return g_playback.playing; }
float getPlayhead() { return g_playback.playhead; }
bool sequenceDrivesCamera() { return g_playback.drivesCamera; }

void setPlayhead(float seconds) {
    g_playback.playhead = seconds;
    g_playback.prevPlayhead = seconds;
}

// --- Clips ------------------------------------------------------------------------
static bool anyClipEnabled() {
    const SequenceHooks& h = sequenceHooks();
    return h.anyClipEnabled && h.anyClipEnabled();
}

float clipTimelineEnd() {
    const SequenceHooks& h = sequenceHooks();
    return h.clipTimelineEnd ? h.clipTimelineEnd() : 0.0f;
}

static void replayClipsAt(float t, bool moving) {
    if (sequenceHooks().replayClipsAt) sequenceHooks().replayClipsAt(t, moving);
}

static float duration(const Sequence& s) { return sequenceDuration(s, clipTimelineEnd()); }

// Nothing to play: no keyframes and no clip that would move.
static bool nothingToPlay(const Sequence& s) { return s.poses.empty() && !anyClipEnabled(); }

// --- The pose ---------------------------------------------------------------------
// The clips move to t, then the pose at t goes into the camera pose record;
// false when the sequence has no keyframes.
static bool evaluateAt(float t, const Sequence& s) {
    replayClipsAt(t, g_playback.playing);
    SequencePose p;
    if (!evaluateSequence(t, s, gameEntities(), followSettings.rigid, p)) return false;
    CameraPose& c = p.pose;
    // The camera's FOV range, whatever a keyframe holds (NaN as the default).
    c.fov = std::isnan(c.fov) ? 50.0f : std::clamp(c.fov, 5.0f, 130.0f);
    if (p.locked)
        setSequencePoseAttached(p.entity, p.offset.x, p.offset.y, p.offset.z, c.pitch, c.yaw,
                                c.roll, c.fov);
    else
        setSequencePose(c.x, c.y, c.z, c.pitch, c.yaw, c.roll, c.fov);
    return true;
}

// The shake rides on top only while playback drives the camera.
static void pushPose() {
    if (g_playback.drivesCamera) {
        applyCameraPose(sequenceShakeStep(g_playback.playhead));
    } else {
        forgetSequenceShakeStep();
        applyCameraPose(ShakeOffsets{});
    }
}

// --- Mode and transport -----------------------------------------------------------
void enterSequenceMode() {
    if (g_playback.sequenceMode) return;
    g_playback.sequenceMode = true;
    ensureSequence();
    if (!freeCameraActive) cameraOn();
    droneSettings.enabled = false;
}

void leaveSequenceMode() {
    if (!g_playback.sequenceMode) return;
    stopPlayback();
    g_playback.sequenceMode = false;
    const SequenceHooks& h = sequenceHooks();
    if (h.releaseAllClipControls) h.releaseAllClipControls();
    if (h.removeGhosts) h.removeGhosts();
    if (freeCameraActive) cameraOff();
}

void restoreShake() {
    if (!g_playback.snapshotValid) return;
    shakeSettings = g_playback.shakeSnapshot;
    g_playback.snapshotValid = false;
}

void startPlayback() {
    Sequence* s = activeSequence();
    if (!s || nothingToPlay(*s)) return;
    if (duration(*s) <= g_playback.playhead) g_playback.playhead = 0;
    if (!g_playback.snapshotValid) {
        g_playback.shakeSnapshot = shakeSettings;
        g_playback.snapshotValid = true;
    }
    for (const EffectEvent& e : s->events)
        if (!e.ramp && e.t <= g_playback.playhead) applyEffect(e.kind, e.value);
    if (evaluateAt(g_playback.playhead, *s)) pushPose();
    g_playback.prevPlayhead = g_playback.playhead;
    g_playback.firstTick = true;
    g_playback.playing = true;
    g_playback.drivesCamera = true;
}

void stopPlayback() {
    g_playback.playing = false;
    g_playback.playhead = 0;
    g_playback.prevPlayhead = 0;
    g_playback.drivesCamera = false;
    restoreShake();
}

void togglePlayback() {
    if (g_playback.playing) {
        g_playback.playing = false;
        g_playback.drivesCamera = false;
    } else {
        startPlayback();
    }
}

void seekPlayhead(float seconds) {
    Sequence* s = activeSequence();
    float end = s ? duration(*s) : 0.0f;
    if (!(seconds >= 0)) seconds = 0;  // NaN too
    if (seconds > end) seconds = end;
    setPlayhead(seconds);
    if (!s || nothingToPlay(*s)) return;
    if (!evaluateAt(seconds, *s)) return;
    if (!g_playback.playing) releaseSequenceAttachment();
    pushPose();
}

void goToNextKeyframe() {
    Sequence* s = activeSequence();
    if (!s) return;
    for (const PoseKeyframe& k : s->poses) {
        if (k.t > g_playback.playhead + 0.001f) {
            seekPlayhead(k.t);
            return;
        }
    }
}

// --- The tick -----------------------------------------------------------------------
// Frozen, the timeline runs on wall time; otherwise on game time, so a slowed
// world slows the playback too.
static float playbackDt(const CameraContext& c) {
    return c.rendering || c.worldSpeed != 0 ? gameDt : wallDt;
}

static void hotKeys(const CameraContext& c) {
    if (c.rendering) return;
    // Undo and redo serve the menu's edits too, so they work with it open.
    if (keyPressed(keySettings.undo)) undoWithMessage();
    if (keyPressed(keySettings.redo)) redoWithMessage();
    if (c.menuOpen) return;
    if (keyPressed(keySettings.addKeyframe)) capturePose();
    if (keyPressed(keySettings.playPause)) togglePlayback();
    if (keyPressed(keySettings.stop)) stopPlayback();
    if (keyPressed(keySettings.nextKeyframe)) goToNextKeyframe();
}

static void advance(Sequence& s, float dt) {
    bool first = g_playback.firstTick;
    g_playback.firstTick = false;
    float speed = s.playbackSpeed > 0 ? s.playbackSpeed : 1.0f;  // NaN counts as 1 too
    g_playback.playhead += speed * dt;
    float end = duration(s);
    bool wrapped = false, ended = false;
    if (g_playback.playhead >= end) {
        if (s.loop && end > 0.0001f) {
            fireEvents(s, g_playback.prevPlayhead, end, first);
            g_playback.playhead = std::fmod(g_playback.playhead, end);
            g_playback.prevPlayhead = 0;
            wrapped = true;
        } else {
            g_playback.playhead = end;
            g_playback.playing = false;
            g_playback.drivesCamera = false;
            ended = true;
        }
    }
    bool hasPose = evaluateAt(g_playback.playhead, s);
    fireEvents(s, g_playback.prevPlayhead, g_playback.playhead, first || wrapped);
    // After the last events: a closing "Shake Off" or a ramp to the end must
    // not outlive the run in the user's own settings.
    if (ended) restoreShake();
    g_playback.prevPlayhead = g_playback.playhead;
    if (hasPose) pushPose();
}

void playbackTick(const CameraContext& context) {
    if (!g_playback.sequenceMode) return;
    float dt = playbackDt(context);
    hotKeys(context);
    if (g_playback.playing) {
        Sequence* s = activeSequence();
        if (!s || nothingToPlay(*s))
            stopPlayback();
        else
            advance(*s, dt);
    }
    if (g_playback.wasPlaying && !g_playback.playing) releaseSequenceAttachment();
    g_playback.wasPlaying = g_playback.playing;
    if (!g_playback.playing) replayClipsAt(g_playback.playhead, false);
    Sequence* s = activeSequence();
    if ((!g_playback.playing || !s || s->poses.empty()) && freeCameraActive) flyCamera(context);
}

// --- Effect events ------------------------------------------------------------------
static void fireValue(const EffectEvent& e, float value) { applyEffect(e.kind, value); }

// The nearest earlier event of the same kind, or -1.
static int previousOfKind(const Sequence& s, int index) {
    for (int j = index - 1; j >= 0; j--)
        if (s.events[(size_t)j].kind == s.events[(size_t)index].kind) return j;
    return -1;
}

void fireEvents(const Sequence& s, float a, float b, bool inclusive) {
    for (const EffectEvent& e : s.events) {
        if (e.ramp) continue;
        if ((inclusive ? a <= e.t : a < e.t) && e.t <= b) fireValue(e, e.value);
    }
    for (size_t i = 0; i < s.events.size(); i++) {
        const EffectEvent& e = s.events[i];
        if (!e.ramp) continue;
        int j = previousOfKind(s, (int)i);
        if (j < 0) {
            if (a < e.t && e.t <= b) fireValue(e, e.value);
            continue;
        }
        const EffectEvent& p = s.events[(size_t)j];
        if (p.t <= b && b <= e.t && e.t > p.t)
            fireValue(e, p.value + (b - p.t) / (e.t - p.t) * (e.value - p.value));
        else if (b > e.t && a <= e.t)
            fireValue(e, e.value);
    }
}

// The preset an event value names: the integer part of v + 0.5, or -1 when
// that is outside 0..4.
static int presetOfValue(float v) {
    double f = (double)v + 0.5;
    if (!(f > -1.0 && f < (double)kShakePresetCount)) return -1;
    return (int)f;
}

void applyEffect(int kind, float v) {
    ShakeSettings& s = shakeSettings;
    switch (kind) {
    case EffectShakeOnOff: s.enabled = v >= 0.5f; break;
    case EffectShakePreset: {
        int p = presetOfValue(v);
        if (p < 0) break;
        applyShakePreset(p);
        if (p > 0) s.enabled = true;
        break;
    }
    case EffectShakeAmp: s.amp = v; break;
    case EffectShakeFreq: s.freq = v; break;
    case EffectSpeedAmp: s.speedAmp = v; break;
    case EffectSpeedFreq: s.speedFreq = v; break;
    case EffectRotationWeight: s.rotWeight = v; break;
    case EffectPositionWeight: s.posWeight = v; break;
    case EffectStopWhenStill: s.stopWhenStill = v >= 0.5f; break;
    case EffectRandomizePattern: randomizeShakePattern(); break;
    default: break;
    }
}

void addEffectEvent(int kind, float t, float value, bool ramp) {
    Sequence& s = ensureSequence();
    SequenceEditStep step("add event");
    EffectEvent e;
    e.t = t;
    e.kind = kind;
    e.value = value;
    e.ramp = ramp;
    s.events.push_back(e);
    sortSequence(s);
}

void deleteEffectEvent(int index) {
    Sequence* s = activeSequence();
    if (!s || index < 0 || (size_t)index >= s->events.size()) return;
    SequenceEditStep step(EditName("delete event %d", index + 1).text);
    s->events.erase(s->events.begin() + index);
}

const char* const kEffectKindNames[kEffectKindCount] = {
    "Shake On/Off",  "Shake Preset",    "Shake Amp",       "Shake Freq",      "Speed -> Amp",
    "Speed -> Freq", "Rotation Weight", "Position Weight", "Stop When Still", "Randomize Pattern"};

const char* effectKindName(int kind) {
    return kind >= 0 && kind < kEffectKindCount ? kEffectKindNames[kind] : "(unsupported)";
}

// The preset a label names: as the event would pick it, clamped to 0..4.
static const char* presetLabelName(float v) {
    double f = (double)v + 0.5;
    int p = !(f >= 0) ? 0 : (f >= kShakePresetCount - 1 ? kShakePresetCount - 1 : (int)f);
    return kShakePresetNames[p];
}

void effectEventLabel(const EffectEvent& e, char* out, size_t size) {
    if (size == 0) return;
    const char* r = e.ramp ? "~" : "";
    double v = e.value;
    const char* onOff = e.value >= 0.5f ? "On" : "Off";
    switch (e.kind) {
    case EffectShakeOnOff: snprintf(out, size, "%sShake %s", r, onOff); break;
    case EffectShakePreset: snprintf(out, size, "%sPreset:%s", r, presetLabelName(e.value)); break;
    case EffectShakeAmp: snprintf(out, size, "%sAmp:%.2f", r, v); break;
    case EffectShakeFreq: snprintf(out, size, "%sFreq:%.1f", r, v); break;
    case EffectSpeedAmp: snprintf(out, size, "%sSpdAmp:%.2f", r, v); break;
    case EffectSpeedFreq: snprintf(out, size, "%sSpdFreq:%.2f", r, v); break;
    case EffectRotationWeight: snprintf(out, size, "%sRotW:%.2f", r, v); break;
    case EffectPositionWeight: snprintf(out, size, "%sPosW:%.2f", r, v); break;
    case EffectStopWhenStill: snprintf(out, size, "%sStopStill %s", r, onOff); break;
    case EffectRandomizePattern: snprintf(out, size, "%sRandomize!", r); break;
    default: snprintf(out, size, "%s(legacy)", r); break;
    }
}
