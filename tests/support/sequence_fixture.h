// A fixture for playback and editing: the camera fixture with Sequence mode
// entered and the sequence list emptied, and ticks that run playback as the
// main loop does.
#pragma once

#include "app/main_loop.h"
#include "camera/rotation_units.h"
#include "camera/shake.h"
#include "sequence/playback.h"
#include "sequence/sequence.h"
#include "support/camera_fixture.h"

class SequenceTest : public CameraTest {
protected:
    void SetUp() override {
        CameraTest::SetUp();
        shakeSettings = ShakeSettings{};
        shake = ShakeState{};
        sequenceList.clear();
        activeSequenceIndex = -1;
        rotationProbe.units = RotationUnitsDegrees;
        setCameraMode(CameraModeSequence);
        ASSERT_TRUE(isSequenceMode());
        stopPlayback();
        playTick(1, 1.0f / 60);  // the first tick's timing starts from the frame counter
    }
    void TearDown() override {
        leaveCameraModes();
        CameraTest::TearDown();
    }
    // One script tick of playback: `frames` game frames of frameTime each.
    static void playTick(int frames = 6, float frameTime = 1.0f / 60) {
        sim::world().frameCount += frames;
        sim::world().frameTime = frameTime;
        fakeAdvanceMs((uint64_t)(frames * frameTime * 1000 + 0.5f));
        frameTiming();
        inputTick();
        playbackTick(cameraContextNow());
    }
    // Ticks of 0.1 s for the given seconds.
    static void play(float seconds) {
        int ticks = (int)(seconds * 10 + 0.5f);
        for (int i = 0; i < ticks; i++) playTick();
    }
    static PoseKeyframe keyframeAt(float t, float y, float yaw = 0) {
        PoseKeyframe k;
        k.t = t;
        k.y = y;
        k.z = 10;
        k.yaw = yaw;
        return k;
    }
    // The active sequence, made of these keyframes (sorted as given).
    static Sequence& useSequence(std::vector<PoseKeyframe> poses, bool loop = false,
                                 float speed = 1) {
        Sequence s;
        s.name = "Test";
        s.loop = loop;
        s.playbackSpeed = speed;
        s.poses = std::move(poses);
        sequenceList.push_back(s);
        activeSequenceIndex = (int)sequenceList.size() - 1;
        return sequenceList.back();
    }
    static void tapKey(int vk) {
        hold(vk);
        hold(vk, false);
    }
};
