// Takes are ordinary sequences: the keyframes go into the active sequence as
// they are taken, and the end of the take saves it the way the Sequences page
// does (a temporary file moved into place, the old file kept on failure).
#include "phone/phone_take.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "camera/flight.h"
#include "camera/frame_timing.h"
#include "phone/phone_settings.h"
#include "phone/phone_tick.h"
#include "sequence/playback.h"
#include "sequence/sequence.h"
#include "sequence/sequence_file.h"

PhoneTakeState phoneTake;

static void addTakeKeyframe(float t) {
    Sequence* seq = activeSequence();
    if (!seq) return;
    PoseKeyframe k;
    k.t = t;
    getCameraPose(k.x, k.y, k.z, k.pitch, k.yaw, k.roll);
    k.fov = cameraPose.fov;
    k.ease = EaseLinear;
    k.path = PathSpline;
    seq->poses.push_back(k);
    phoneTake.lastKeyframe = t;
}

static void startTake() {
    if (isPlaying()) stopPlayback();
    std::string name = firstFreeName("Phone take", 1);
    if (!newSequence(name.c_str())) {
        const Sequence* active = activeSequence();
        phoneToast("Save failed: %s", active ? active->name.c_str() : "");
        return;
    }
    const Sequence* seq = activeSequence();
    snprintf(phoneTake.name, sizeof phoneTake.name, "%s", seq ? seq->name.c_str() : name.c_str());
    phoneTake.recording = true;
    phoneTake.seconds = 0;
    addTakeKeyframe(0);
    phoneToast("Recording %s", phoneTake.name);
}

static void stopTake() {
    phoneTake.recording = false;
    Sequence* seq = activeSequence();
    if (!seq) return;
    if (!seq->poses.empty() && phoneTake.seconds > seq->poses.back().t + 0.01f)
        addTakeKeyframe(phoneTake.seconds);
    if (seq->poses.size() < 2) {
        deleteActiveSequence();
        phoneToast("Take too short: discarded");
        return;
    }
    const int keyframes = (int)seq->poses.size();
    if (saveSequence(activeSequenceIndex))
        phoneToast("Saved %s: %.1f s, %d keyframes", phoneTake.name, (double)phoneTake.seconds,
                   keyframes);
    else
        phoneToast("Save failed: %s", phoneTake.name);
}

void toggleTake() {
    if (phoneTake.recording) {
        stopTake();
    } else if (!freeCameraActive) {
        phoneToast("Turn on Free Camera or Camera Sequence first");
    } else if (secondsSinceStart() - phoneTake.startedAt < kTakeStartGapSeconds) {
        // A record button pressed over and over would save a take file each time.
        phoneToast("Too soon for another take");
    } else {
        phoneTake.startedAt = secondsSinceStart();
        startTake();
    }
}

void takeStep(const CameraContext& context) {
    if (!phoneTake.recording) return;
    if (!freeCameraActive || context.rendering) {
        stopTake();
        return;
    }
    // Slow motion is recorded slowed; a frozen world does not stop the take.
    if (context.worldSpeed != 0)
        phoneTake.seconds += gameDt;
    else if (context.worldFrozen)
        phoneTake.seconds += wallDt;
    float rate = phoneSettings.recordRate >= 1 ? phoneSettings.recordRate : 1;
    if (phoneTake.seconds - phoneTake.lastKeyframe >= 0.8f / rate) addTakeKeyframe(phoneTake.seconds);
}

bool isTakeRecording() { return phoneTake.recording; }
float takeSeconds() { return phoneTake.seconds; }
