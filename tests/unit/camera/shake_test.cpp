// The handheld shake: its amplitude at speed, the Stop When Still fade, the
// sequence step in timeline time, and the free camera it moves.
#include <cmath>

#include "camera/shake.h"
#include "support/camera_fixture.h"

namespace {

class Shake : public CameraTest {
protected:
    void SetUp() override {
        CameraTest::SetUp();
        shakeSettings = ShakeSettings{};
        shake = ShakeState{};
    }
};

// Steps of dt with the camera moving at speed (m/s) along x; the largest
// rotation and position offsets seen.
struct Extremes {
    float rotation = 0, position = 0;
};
Extremes shakeAtSpeed(float speed, float dt, int steps) {
    Extremes e;
    for (int i = 0; i < steps; i++) {
        cameraPose.x += speed * dt;
        ShakeOffsets o = shakeOffsets(dt);
        setShakePrevPos(cameraPose.x, cameraPose.y, cameraPose.z);
        for (float r : {o.dPitch, o.dYaw, o.dRoll}) e.rotation = std::fmax(e.rotation, std::fabs(r));
        for (float p : {o.dx, o.dy, o.dz}) e.position = std::fmax(e.position, std::fabs(p));
    }
    return e;
}

}  // namespace

TEST_F(Shake, AmplitudeGrowsWithSpeedAndStaysWithinItsBounds) {
    struct Case {
        const char* what;
        int preset;
        bool enabled;
        float speed;
        float amplitude;  // rotation bound; position bound is 5 % of it
    } cases[] = {
        {"off", 2, false, 15, 0},
        {"amp 0", 0, true, 15, 0},
        {"handheld standing", 2, true, 0, 0.4f},
        {"handheld at 15 m/s", 2, true, 15, 0.6f},
        {"handheld beyond the reference speed", 2, true, 90, 0.8f},
    };
    for (const Case& c : cases) {
        applyShakePreset(c.preset);
        shakeSettings.enabled = c.enabled;
        shake = ShakeState{};
        Extremes e = shakeAtSpeed(c.speed, 1.0f / 60, 600);
        EXPECT_LE(e.rotation, c.amplitude + 1e-5f) << c.what;
        EXPECT_LE(e.position, 0.05f * c.amplitude + 1e-6f) << c.what;
        if (c.amplitude > 0) {
            EXPECT_GT(e.rotation, 0.5f * c.amplitude) << c.what << ": it does shake";
            EXPECT_GT(e.position, 0.025f * c.amplitude) << c.what;
        } else {
            EXPECT_EQ(e.rotation, 0) << c.what;
        }
    }
}

TEST_F(Shake, StopWhenStillFadesOutAtFourAndBackAtTwelvePerSecond) {
    applyShakePreset(2);
    shakeSettings.enabled = true;
    shakeSettings.stopWhenStill = true;
    shake.fade = 1;
    shakeAtSpeed(0, 0.05f, 10);  // 0.5 s standing still
    EXPECT_NEAR(shake.fade, std::exp(-2.0f), 1e-3f);
    shake.fade = 0;
    shakeAtSpeed(5, 0.05f, 2);  // 0.1 s moving
    EXPECT_NEAR(shake.fade, 1 - std::exp(-1.2f), 1e-3f);
    shakeSettings.stopWhenStill = false;
    shakeAtSpeed(0, 0.05f, 1);
    EXPECT_FLOAT_EQ(shake.fade, 1) << "no fade without Stop When Still";
}

TEST_F(Shake, TheSequenceStepFollowsThePlayheadAndIgnoresJumps) {
    applyShakePreset(2);
    shakeSettings.enabled = true;
    struct Step {
        float playhead;
        bool advances;
    } steps[] = {
        {1.0f, false},  // the first step knows no previous playhead
        {1.1f, true},  {1.1f, false},  // paused: no drift
        {3.0f, false},                 // a seek of more than 0.5 s
        {3.2f, true},  {0.0f, false},  // a wrap back to the start
    };
    for (const Step& s : steps) {
        float phase = shake.phase;
        sequenceShakeStep(s.playhead);
        EXPECT_EQ(shake.phase != phase, s.advances) << "playhead " << s.playhead;
    }
    forgetSequenceShakeStep();
    float phase = shake.phase;
    sequenceShakeStep(0.2f);
    EXPECT_EQ(shake.phase, phase) << "forgotten: the next step starts afresh";
}

TEST_F(Shake, TheFreeCameraIsPushedWithTheShakeOnTopOfItsPose) {
    applyShakePreset(4);  // Earthquake: large and speed-independent
    shakeSettings.enabled = true;
    cameraOnAt(0, 0, 10, 0, 0);
    float largest = 0;
    for (int i = 0; i < 10; i++) {
        tick();
        const sim::SimScriptCamera* cam = sim::scriptCamera(camera.handle);
        ASSERT_TRUE(cam);
        largest = std::fmax(largest, std::fabs(cam->rotation.x - cameraPose.pitch));
        EXPECT_FLOAT_EQ(cameraPose.x, 0) << "the pose itself stays";
    }
    EXPECT_GT(largest, 0.2f);
    EXPECT_LE(largest, 1.5f);
    cameraOff();
}
