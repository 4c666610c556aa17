// Playback over ticks against the simulated world: the end of a run, loops
// with their remainder, effect events and ramps, the time step, the hot keys,
// and what the script camera is sent.
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "core/key_settings.h"
#include "sequence/sequence_file.h"
#include "support/sequence_fixture.h"

namespace {

class Playback : public SequenceTest {};

const sim::SimScriptCamera* scriptCam() { return sim::scriptCamera(camera.handle); }

EffectEvent eventAt(float t, int kind, float value, bool ramp = false) {
    EffectEvent e;
    e.t = t;
    e.kind = kind;
    e.value = value;
    e.ramp = ramp;
    return e;
}

}  // namespace

TEST_F(Playback, ARunEndsAtTheLastKeyframeAndPutsTheShakeBack) {
    useSequence({keyframeAt(0, 0), keyframeAt(4, 40)}, false, 2.0f);
    shakeSettings.amp = 0.3f;
    sequenceList.back().events.push_back(eventAt(1, EffectShakeAmp, 1.5f));
    startPlayback();
    ASSERT_TRUE(isPlaying());
    play(1.0f);
    EXPECT_NEAR(getPlayhead(), 2, 1e-4f) << "speed 2";
    EXPECT_NEAR(cameraPose.y, 20, 1e-3f);
    EXPECT_FLOAT_EQ(shakeSettings.amp, 1.5f) << "the event fired";
    play(1.0f);
    EXPECT_FALSE(isPlaying());
    EXPECT_FLOAT_EQ(getPlayhead(), 4);
    EXPECT_NEAR(cameraPose.y, 40, 1e-3f) << "the final pose";
    ASSERT_TRUE(scriptCam());
    EXPECT_NEAR(scriptCam()->position.y, 40, 1e-3f);
    EXPECT_FLOAT_EQ(shakeSettings.amp, 0.3f) << "restored at the end";
    startPlayback();
    EXPECT_FLOAT_EQ(getPlayhead(), 0) << "starting at the end restarts";
}

TEST_F(Playback, ALoopWrapsWithTheRemainderAndFiresTheEventsOnBothSides) {
    Sequence& s = useSequence({keyframeAt(0, 0), keyframeAt(1, 10)}, true);
    s.events = {eventAt(0, EffectShakeFreq, 7), eventAt(0.95f, EffectShakeAmp, 0.9f)};
    startPlayback();
    EXPECT_FLOAT_EQ(shakeSettings.freq, 7) << "an event at the start fires on start";
    shakeSettings.freq = 1;
    playTick();
    EXPECT_FLOAT_EQ(shakeSettings.freq, 7) << "and again on the first tick";
    for (int i = 0; i < 8; i++) playTick();
    EXPECT_NEAR(getPlayhead(), 0.9f, 1e-4f);
    shakeSettings.freq = 1;
    playTick(3, 0.05f);  // 0.15 s: past the end by 0.05
    EXPECT_NEAR(getPlayhead(), 0.05f, 1e-4f) << "the remainder";
    EXPECT_FLOAT_EQ(shakeSettings.amp, 0.9f) << "fired before the wrap";
    EXPECT_FLOAT_EQ(shakeSettings.freq, 7) << "t = 0 fires after each wrap";
    EXPECT_TRUE(isPlaying());
}

TEST_F(Playback, RampsMoveTheValueBetweenTheirEventsAndAPlainRampActsOnce) {
    Sequence& s = useSequence({keyframeAt(0, 0), keyframeAt(6, 60)});
    s.events = {eventAt(2, EffectShakeAmp, 0.2f), eventAt(4, EffectShakeAmp, 1.0f, true),
                eventAt(5, EffectShakeFreq, 9, true)};
    struct Step {
        float to;
        float amp, freq;
    } steps[] = {{1, 0, 4}, {3, 0.6f, 4}, {3.5f, 0.8f, 4}, {4.5f, 1.0f, 4}, {5.5f, 1.0f, 9}};
    float from = 0;
    for (const Step& st : steps) {
        fireEvents(s, from, st.to, false);
        EXPECT_NEAR(shakeSettings.amp, st.amp, 1e-5f) << "playhead " << st.to;
        EXPECT_NEAR(shakeSettings.freq, st.freq, 1e-5f) << "playhead " << st.to;
        from = st.to;
    }
}

TEST_F(Playback, EffectValuesApplyAsTheirKindSays) {
    struct Case {
        int kind;
        float value;
        int preset;
        bool enabled;
        float amp;
    } cases[] = {
        {EffectShakePreset, 4.6f, 0, false, 0},    // 5 is no preset: ignored
        {EffectShakePreset, 3.4f, 3, true, 0.7f},  // Vehicle, and the shake on
        {EffectShakePreset, 0, 0, false, 0},       // Off, the shake left off
        {EffectShakePreset, -0.7f, 0, false, 0},   // integer part of -0.2 is 0
        {EffectShakePreset, 1e30f, 0, false, 0},
        {EffectShakePreset, std::numeric_limits<float>::quiet_NaN(), 0, false, 0},
        {EffectShakeOnOff, 0.5f, 0, true, 0},
        {EffectShakeAmp, 2.5f, 0, false, 2.5f},
        {42, 1, 0, false, 0},  // unknown: nothing
    };
    for (const Case& c : cases) {
        shakeSettings = ShakeSettings{};
        applyEffect(c.kind, c.value);
        EXPECT_EQ(shakeSettings.preset, c.preset) << c.kind << " " << c.value;
        EXPECT_EQ(shakeSettings.enabled, c.enabled) << c.kind << " " << c.value;
        EXPECT_FLOAT_EQ(shakeSettings.amp, c.amp) << c.kind << " " << c.value;
    }
}

TEST_F(Playback, EventLabelsAndNames) {
    struct Case {
        EffectEvent e;
        const char* label;
    } cases[] = {
        {eventAt(0, EffectShakeOnOff, 1), "Shake On"},
        {eventAt(0, EffectShakeOnOff, 0.2f, true), "~Shake Off"},
        {eventAt(0, EffectShakePreset, 2), "Preset:Handheld"},
        {eventAt(0, EffectShakePreset, 9), "Preset:Earthquake"},
        {eventAt(0, EffectShakePreset, -3), "Preset:Off"},
        {eventAt(0, EffectShakeAmp, 0.6f, true), "~Amp:0.60"},
        {eventAt(0, EffectShakeFreq, 4), "Freq:4.0"},
        {eventAt(0, EffectSpeedAmp, 1), "SpdAmp:1.00"},
        {eventAt(0, EffectSpeedFreq, 0.5f), "SpdFreq:0.50"},
        {eventAt(0, EffectRotationWeight, 2), "RotW:2.00"},
        {eventAt(0, EffectPositionWeight, 0), "PosW:0.00"},
        {eventAt(0, EffectStopWhenStill, 1), "StopStill On"},
        {eventAt(0, EffectRandomizePattern, 0, true), "~Randomize!"},
        {eventAt(0, 17, 0), "(legacy)"},
    };
    for (const Case& c : cases) {
        char text[64];
        effectEventLabel(c.e, text, sizeof text);
        EXPECT_STREQ(text, c.label);
    }
    EXPECT_STREQ(effectKindName(1), "Shake Preset");
    EXPECT_STREQ(effectKindName(9), "Randomize Pattern");
    EXPECT_STREQ(effectKindName(10), "(unsupported)");
    EXPECT_STREQ(effectKindName(-1), "(unsupported)");
}

TEST_F(Playback, FrozenTheTimelineRunsOnWallTimeSlowedOnGameTime) {
    useSequence({keyframeAt(0, 0), keyframeAt(10, 100)});
    startPlayback();
    struct Case {
        bool frozen;
        float slowMotion;
        int frames;  // game frames of 1/60 s in a tick of 0.1 s wall time
        float advance;
    } cases[] = {{false, 1, 6, 0.1f}, {true, 1, 0, 0.1f}, {false, 0.5f, 3, 0.05f}};
    for (const Case& c : cases) {
        setUserFreeze(WorldHolderFreezeRow, c.frozen);
        worldSpeed.slowMotion = c.slowMotion;
        float before = getPlayhead();
        sim::world().frameCount += c.frames;
        fakeAdvanceMs(100);
        frameTiming();
        inputTick();
        playbackTick(cameraContextNow());
        EXPECT_NEAR(getPlayhead() - before, c.advance, 1e-4f) << c.frozen << " " << c.slowMotion;
    }
}

TEST_F(Playback, PauseKeepsTheEventsShakeAndStopRestoresTheUsers) {
    Sequence& s = useSequence({keyframeAt(0, 0), keyframeAt(4, 40)});
    s.events = {eventAt(0.5f, EffectShakePreset, 4)};
    shakeSettings.amp = 0.1f;
    startPlayback();
    play(1.0f);
    EXPECT_FLOAT_EQ(shakeSettings.amp, 1.5f);
    togglePlayback();
    EXPECT_FALSE(isPlaying());
    EXPECT_FALSE(sequenceDrivesCamera());
    EXPECT_FLOAT_EQ(shakeSettings.amp, 1.5f) << "paused";
    float playhead = getPlayhead();
    play(0.5f);
    EXPECT_FLOAT_EQ(getPlayhead(), playhead) << "the playhead stays while paused";
    togglePlayback();
    stopPlayback();
    EXPECT_FLOAT_EQ(shakeSettings.amp, 0.1f);
    EXPECT_EQ(shakeSettings.preset, 0);
    EXPECT_FLOAT_EQ(getPlayhead(), 0);
}

TEST_F(Playback, HotKeysCaptureToggleStopAndJump) {
    useSequence({keyframeAt(0, 0), keyframeAt(2, 20), keyframeAt(5, 50)});
    tapKey(keySettings.nextKeyframe);
    playTick();
    EXPECT_FLOAT_EQ(getPlayhead(), 2);
    EXPECT_NEAR(cameraPose.y, 20, 1e-3f) << "the seek shows the pose";
    tapKey(keySettings.playPause);
    playTick();
    EXPECT_TRUE(isPlaying());
    tapKey(keySettings.stop);
    playTick();
    EXPECT_FALSE(isPlaying());
    EXPECT_FLOAT_EQ(getPlayhead(), 0);
    cameraPose.y = -30;  // flown somewhere while stopped
    tapKey(keySettings.addKeyframe);
    playTick();
    ASSERT_EQ(activeSequence()->poses.size(), 4u);
    const PoseKeyframe& captured = activeSequence()->poses[1];
    EXPECT_FLOAT_EQ(captured.t, 0.05f) << "nudged past the keyframe at 0";
    EXPECT_FLOAT_EQ(captured.y, -30);
}

TEST_F(Playback, WhilePausedTheCameraFliesAndSeeksShowThePose) {
    useSequence({keyframeAt(0, 0), keyframeAt(4, 40)});
    seekPlayhead(3);
    EXPECT_NEAR(cameraPose.y, 30, 1e-3f);
    EXPECT_NEAR(scriptCam()->position.y, 30, 1e-3f);
    seekPlayhead(99);
    EXPECT_FLOAT_EQ(getPlayhead(), 4) << "clamped to the duration";
    seekPlayhead(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(getPlayhead(), 0);
    hold('W');
    play(0.5f);
    EXPECT_NEAR(cameraPose.y, 20, 1e-3f) << "W flies the camera while stopped";
    hold('W', false);
}

TEST_F(Playback, EveryNativeFailingTheSequenceStillKeepsTime) {
    useSequence({keyframeAt(0, 0), keyframeAt(4, 40)}, true);
    startPlayback();
    play(1.0f);
    sim::failAllNatives(8);
    // A failed frame-time native reads 0: game time stands still, and so does
    // the playhead, wherever it was.
    for (int i = 0; i < 30; i++) {
        fakeAdvanceMs(100);
        frameTiming();
        inputTick();
        playbackTick(cameraContextNow());
    }
    EXPECT_TRUE(isPlaying());
    EXPECT_NEAR(getPlayhead(), 1.0f, 1e-4f);
    EXPECT_TRUE(std::isfinite(cameraPose.y));
    sim::failAllNatives(0);
    play(1.0f);
    // The first answer's frame count jumps: that tick counts as one frame.
    EXPECT_NEAR(getPlayhead(), 2.0f, 0.1f) << "and runs on when the game answers again";
}

TEST_F(Playback, TheSequenceShakeMovesOnlyWhilePlaying) {
    useSequence({keyframeAt(0, 0), keyframeAt(10, 0)});
    applyShakePreset(4);
    shakeSettings.enabled = true;
    startPlayback();
    float largest = 0;
    for (int i = 0; i < 10; i++) {
        playTick();
        largest = std::fmax(largest, std::fabs(scriptCam()->rotation.z - cameraPose.yaw));
    }
    EXPECT_GT(largest, 0.2f);
    togglePlayback();
    playTick();
    seekPlayhead(getPlayhead());
    EXPECT_NEAR(scriptCam()->rotation.z, cameraPose.yaw, 1e-4f) << "paused: no shake";
}

// The last tick's events fire before the user's shake comes back: a closing
// "Shake Off" or a ramp to the end acts inside the run only.
TEST_F(Playback, TheLastTicksEventsDoNotOutliveTheRun) {
    const struct {
        const char* what;
        std::vector<EffectEvent> events;
    } cases[] = {
        {"a Shake Off at the end", {eventAt(4, EffectShakeOnOff, 0)}},
        {"an amp ramp to the end",
         {eventAt(0, EffectShakeAmp, 0.2f), eventAt(4, EffectShakeAmp, 2, true)}},
        {"a preset at the end", {eventAt(4, EffectShakePreset, 3)}},
    };
    for (const auto& c : cases) {
        sequenceList.clear();
        useSequence({keyframeAt(0, 0), keyframeAt(4, 40)});
        sequenceList.back().events = c.events;
        shakeSettings = ShakeSettings{};
        shakeSettings.enabled = true;
        shakeSettings.amp = 0.7f;
        const ShakeSettings users = shakeSettings;
        startPlayback();
        play(5.0f);
        EXPECT_FALSE(isPlaying()) << c.what;
        EXPECT_EQ(shakeSettings.enabled, users.enabled) << c.what;
        EXPECT_EQ(shakeSettings.preset, users.preset) << c.what;
        EXPECT_FLOAT_EQ(shakeSettings.amp, users.amp) << c.what;
        EXPECT_FLOAT_EQ(shakeSettings.freq, users.freq) << c.what;
    }
}

// Whatever FOV a keyframe holds, the camera gets one of the camera's range;
// a keyframe read without "fov" plays at 50.
TEST_F(Playback, AKeyframesFovReachesTheGameInsideTheCamerasRange) {
    const struct {
        float fov;
        float sent;
    } cases[] = {
        {40, 40}, {0, 5}, {-20, 5}, {500, 130}, {130, 130}, {5, 5},
    };
    for (const auto& c : cases) {
        sequenceList.clear();
        PoseKeyframe a = keyframeAt(0, 0), b = keyframeAt(4, 40);
        a.fov = b.fov = c.fov;
        useSequence({a, b});
        seekPlayhead(1);
        playTick();
        ASSERT_TRUE(scriptCam()) << c.fov;
        EXPECT_FLOAT_EQ(scriptCam()->fov, c.sent) << c.fov;
    }
    const char kNoFov[] = "{\"name\": \"N\", \"poses\": [{\"t\":0}, {\"t\":4,\"y\":40}]}";
    sequenceList.clear();
    sequenceList.push_back(readSequenceText(kNoFov, sizeof kNoFov - 1));
    activeSequenceIndex = 0;
    seekPlayhead(1);
    playTick();
    ASSERT_TRUE(scriptCam());
    EXPECT_FLOAT_EQ(scriptCam()->fov, 50);
}
