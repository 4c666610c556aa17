// Free flight against the simulated world: movement and its factors, the
// wheel, look limits in plain and acrobatic rotation, the altitude lock,
// following, the game-camera fallback, timing and the rotation-unit probe.
#include <cmath>

#include "camera/frame_timing.h"
#include "camera/rotation_units.h"
#include "input/input_platform.h"
#include "input/pad.h"
#include "menu/menu.h"
#include "support/camera_fixture.h"

namespace {

constexpr float kPi = 3.14159265f;

float distance(const CameraPose& a, const CameraPose& b) {
    float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

sim::SimVec forwardOfPose() { return sim::forwardOf(cameraPose.pitch, cameraPose.yaw); }

void wheel(int notches) {
    for (int i = 0; i < std::abs(notches); i++)
        inputHookMouse(MouseHookEvent{MouseEventKind::Wheel, 0, 0, 0, notches > 0 ? 120 : -120,
                                      false},
                       true, platformTickMs());
}

class Flight : public CameraTest {};

}  // namespace

TEST_F(Flight, OneSecondOfMovementCoversFortyMetresTimesItsFactors) {
    struct Case {
        const char* name;
        int keys[3];
        float metres;
    } cases[] = {
        {"W", {'W'}, 40},
        {"W+D is normalised", {'W', 'D'}, 40},
        {"Shift triples", {'W', 0x10}, 120},
        {"Alt quarters", {'W', 0x12}, 10},
        {"Space rises", {0x20}, 40},
    };
    for (const Case& c : cases) {
        cameraOnAt(0, 0, 10, 0, 90);
        CameraPose start = cameraPose;
        for (int vk : c.keys)
            if (vk) hold(vk);
        fly(1.0f);
        for (int vk : c.keys)
            if (vk) hold(vk, false);
        EXPECT_NEAR(distance(cameraPose, start), c.metres, 0.01f) << c.name;
        cameraOff();
    }
}

TEST_F(Flight, WMovesAlongTheViewAndTheSimulatedCameraFollows) {
    cameraOnAt(0, 0, 10, 30, 90);
    hold('W');
    fly(1.0f);
    sim::SimVec f = sim::forwardOf(30, 90);  // looking west and 30 degrees up
    EXPECT_NEAR(cameraPose.x, 40 * f.x, 0.01f);
    EXPECT_NEAR(cameraPose.y, 40 * f.y, 0.01f);
    EXPECT_NEAR(cameraPose.z, 10 + 40 * f.z, 0.01f);
    const sim::SimScriptCamera* cam = sim::scriptCamera(camera.handle);
    ASSERT_TRUE(cam);
    EXPECT_NEAR(cam->position.x, cameraPose.x, 1e-3f);
    EXPECT_NEAR(cam->position.z, cameraPose.z, 1e-3f);
    EXPECT_NEAR(cam->rotation.x, 30, 1e-3f);
    EXPECT_NEAR(cam->rotation.z, 90, 1e-3f);
}

TEST_F(Flight, WheelNotchesScaleTheSpeedWithinItsRange) {
    struct Case {
        float from;
        int notches;
        float speed;
    } cases[] = {{1, 10, 4.0456f}, {1, -3, 0.6575f}, {10, 30, 20}, {1, -40, 0.1f}};
    cameraOnAt(0, 0, 10, 0, 0);
    for (const Case& c : cases) {
        cameraSettings.speed = c.from;
        wheel(c.notches);
        tick();
        EXPECT_NEAR(cameraSettings.speed, c.speed, 1e-3f) << c.from << " by " << c.notches;
    }
}

TEST_F(Flight, PitchStopsAt89UnlessTheRotationIsAcrobatic) {
    cameraOnAt(0, 0, 10, 0, 0);
    hold(0x26);  // Up arrow: 6 degrees per 0.1 s tick
    fly(2.0f);
    EXPECT_FLOAT_EQ(cameraPose.pitch, 89);
    cameraOff();

    hold(0x26, false);
    cameraSettings.quaternionEngine = true;
    cameraOnAt(0, 0, 10, 0, 0);
    hold(0x26);
    fly(2.0f);  // 120 degrees over the top: looking back and up
    sim::SimVec f = forwardOfPose();
    EXPECT_NEAR(f.x, 0, 1e-3f);
    EXPECT_NEAR(f.y, std::cos(120 * kPi / 180), 1e-3f);
    EXPECT_NEAR(f.z, std::sin(120 * kPi / 180), 1e-3f);
    EXPECT_NEAR(std::fabs(cameraPose.roll), 180, 1e-2f) << "upside down";
}

TEST_F(Flight, BelowTenFramesPerSecondTheCameraStillMoves) {
    cameraOnAt(0, 0, 10, 0, 0);
    hold('W');
    tick(1, 0.2f);  // 5 fps: each frame counts as 0.1 s
    EXPECT_NEAR(cameraPose.y, 4, 1e-4f);
}

// The camera's forward (y) and up (z) axes of the orientation qz(yaw) qx(pitch) qy(roll).
static void axesOf(float pitch, float yaw, float roll, sim::SimVec& forward, sim::SimVec& up) {
    Quaternion q = quaternionProduct(quaternionProduct(axisTurn(2, yaw), axisTurn(0, pitch)),
                                     axisTurn(1, roll));
    auto rotate = [&](float x, float y, float z) {
        // q v q*, written out for a pure vector.
        float tx = 2 * (q.y * z - q.z * y), ty = 2 * (q.z * x - q.x * z),
              tz = 2 * (q.x * y - q.y * x);
        return sim::SimVec{x + q.w * tx + q.y * tz - q.z * ty, y + q.w * ty + q.z * tx - q.x * tz,
                           z + q.w * tz + q.x * ty - q.y * tx};
    };
    forward = rotate(0, 1, 0);
    up = rotate(0, 0, 1);
}

TEST(AcrobaticAngles, ReadBackFromTheOrientationTheyRebuildTheSameView) {
    struct Case {
        float pitch, yaw, roll;
    } cases[] = {{0, 0, 0},      {45, 10, 5},       {-30, 170, -120}, {88.5f, 170, -120},
                 {89.95f, 30, 20}, {-89.95f, 30, 20}, {90, -45, 60},    {-90, 100, -30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pitch << " " << c.yaw << " " << c.roll);
        Quaternion q = quaternionProduct(
            quaternionProduct(axisTurn(2, c.yaw), axisTurn(0, c.pitch)), axisTurn(1, c.roll));
        CameraAngles a = orientationToAngles(q, c.roll);
        sim::SimVec f0, u0, f1, u1;
        axesOf(c.pitch, c.yaw, c.roll, f0, u0);
        axesOf(a.pitch, a.yaw, a.roll, f1, u1);
        EXPECT_NEAR(f1.x, f0.x, 2e-3f);
        EXPECT_NEAR(f1.y, f0.y, 2e-3f);
        EXPECT_NEAR(f1.z, f0.z, 2e-3f);
        EXPECT_NEAR(u1.x, u0.x, 2e-3f);
        EXPECT_NEAR(u1.y, u0.y, 2e-3f);
        EXPECT_NEAR(u1.z, u0.z, 2e-3f);
    }
}

TEST_F(Flight, AcrobaticCameraAtTheZenithOnARigidFollowDoesNotSpin) {
    uint64_t car = sim::addVehicle(sim::SimVec{0, 0, 0}, 0);
    sim::world().playerVehicle = car;
    followSettings.mode = FollowPlayersVehicle;
    followSettings.rigid = true;
    cameraSettings.quaternionEngine = true;
    cameraOnAt(0, -6, 2, 0, 0);
    cameraPose.pitch = 90;
    cameraPose.roll = 30;
    rebuildCameraOrientation();
    flight.rememberedRoll = 30;
    tick();
    float yaw = cameraPose.yaw;
    fly(1.0f);
    EXPECT_NEAR(wrapDegrees(cameraPose.yaw - yaw), 0, 0.05f);
    EXPECT_NEAR(cameraPose.roll, 30, 0.05f);
}

TEST_F(Flight, DroneRollWithAcrobaticRotationIsTheSameAtAnyFrameRate) {
    droneSettings.enabled = true;
    cameraSettings.quaternionEngine = true;
    struct Case {
        int fps;
    } cases[] = {{30}, {60}, {144}};
    for (const Case& c : cases) {
        cameraOnAt(0, 0, 10, 0, 0);
        hold('E');
        for (int i = 0; i < 2 * c.fps; i++) tick(1, 1.0f / c.fps);  // 2 s to settle
        float roll = cameraPose.roll;
        for (int i = 0; i < c.fps / 2; i++) tick(1, 1.0f / c.fps);  // then 0.5 s
        EXPECT_NEAR(wrapDegrees(cameraPose.roll - roll), 22.5f, 0.5f) << c.fps << " fps";
        hold('E', false);
        cameraOff();
    }
}

TEST_F(Flight, LockedAltitudeKeepsTheHeightWhileLookingDown) {
    cameraSettings.lockHeight = true;
    cameraOnAt(0, 0, 25, -60, 0);
    hold('W');
    fly(1.0f);
    EXPECT_NEAR(cameraPose.z, 25, 1e-4f);
    EXPECT_NEAR(cameraPose.y, 40, 1e-3f) << "full speed in the horizontal plane";
    hold('W', false);
    hold(0x20);
    fly(0.5f);
    EXPECT_NEAR(cameraPose.z, 45, 1e-3f) << "up still rises";
}

TEST_F(Flight, ALongTickMovesAsATenthOfASecond) {
    cameraOnAt(0, 0, 10, 0, 0);
    hold('W');
    tick(3, 0.1f);  // 0.3 s of game time
    EXPECT_NEAR(gameDt, 0.25f, 1e-6f);
    EXPECT_NEAR(cameraPose.y, 4, 1e-4f);
}

TEST_F(Flight, SlowMotionAndAFrozenWorldFlyInWallTime) {
    cameraOnAt(0, 0, 10, 0, 0);
    hold('W');
    struct Case {
        float slowMotion;
        bool frozen;
        int frames;  // game frames of 1/60 s in a tick of 0.1 s wall time
        float metres;
    } cases[] = {{1.0f, false, 3, 2}, {0.5f, false, 3, 4}, {1.0f, true, 0, 4}};
    for (const Case& c : cases) {
        worldSpeed.slowMotion = c.slowMotion;
        setUserFreeze(WorldHolderFreezeRow, c.frozen);
        float y = cameraPose.y;
        sim::world().frameCount += c.frames;
        fakeAdvanceMs(100);
        frameTiming();
        inputTick();
        flyCamera(cameraContextNow());
        EXPECT_NEAR(cameraPose.y - y, c.metres, 1e-3f) << c.slowMotion << " " << c.frozen;
    }
}

TEST_F(Flight, RigidFollowKeepsItsPlaceOnATurningCarAndLooseOnlyTheTranslation) {
    uint64_t car = sim::addVehicle(sim::SimVec{0, 0, 0}, 0);
    sim::world().playerVehicle = car;
    followSettings.mode = FollowPlayersVehicle;
    struct Case {
        bool rigid;
    } cases[] = {{true}, {false}};
    for (const Case& c : cases) {
        sim::SimEntity* e = sim::entity(car);
        e->position = sim::SimVec{0, 0, 0};
        e->rotation = sim::SimVec{0, 0, 0};
        followSettings.rigid = c.rigid;
        cameraOnAt(0, -6, 2, 0, 0);  // behind the car, looking along it
        tick();
        e->position = sim::SimVec{10, 5, 0};
        e->rotation.z = 90;
        tick();
        tick();
        if (c.rigid) {
            sim::SimVec expected = sim::entityToWorld(*e, sim::SimVec{0, -6, 2});
            EXPECT_NEAR(cameraPose.x, expected.x, 1e-3f);
            EXPECT_NEAR(cameraPose.y, expected.y, 1e-3f);
            EXPECT_NEAR(cameraPose.z, expected.z, 1e-3f);
            EXPECT_NEAR(cameraPose.yaw, 90, 1e-3f) << "turns with the car";
            const sim::SimScriptCamera* cam = sim::scriptCamera(camera.handle);
            ASSERT_TRUE(cam);
            EXPECT_TRUE(cam->attached);
        } else {
            EXPECT_NEAR(cameraPose.x, 10, 1e-3f);
            EXPECT_NEAR(cameraPose.y, -1, 1e-3f);
            EXPECT_NEAR(cameraPose.yaw, 0, 1e-3f) << "keeps its own heading";
            EXPECT_FALSE(camera.attached);
        }
        cameraOff();
    }
}

TEST_F(Flight, FlyingWhileRigidlyAttachedMovesTheOffset) {
    uint64_t car = sim::addVehicle(sim::SimVec{0, 0, 0}, 0);
    sim::world().playerVehicle = car;
    followSettings.mode = FollowPlayersVehicle;
    followSettings.rigid = true;
    cameraOnAt(0, -6, 2, 0, 0);
    tick();
    hold('W');
    tick();  // 4 m forward inside the car's frame
    hold('W', false);
    EXPECT_NEAR(camera.attachOffset.y, -2, 1e-3f);
    sim::entity(car)->position = sim::SimVec{0, 100, 0};
    tick();
    EXPECT_NEAR(cameraPose.y, 98, 1e-3f);
}

TEST_F(Flight, WithoutMouseLookOrPadTheGameCameraTurnsTheFreeCamera) {
    if (mouseMoved()) GTEST_SKIP() << "mouse-look was delivered earlier in this process";
    cameraOnAt(0, 0, 10, 0, 0);
    sim::world().gameCamRotation = sim::SimVec{0, 0, 30};
    tick();
    EXPECT_NEAR(cameraPose.yaw, 30, 1e-3f);
    sim::world().gameCamRotation = sim::SimVec{10, 0, 60};
    tick();
    EXPECT_NEAR(cameraPose.yaw, 60, 1e-3f);
    EXPECT_NEAR(cameraPose.pitch, 10, 1e-3f);
    sim::world().gameCamRotation = sim::SimVec{10, 0, -170};  // 60 -> 190: across the wrap
    tick();
    EXPECT_NEAR(cameraPose.yaw, 190, 1e-3f);
}

TEST_F(Flight, LockedCameraIgnoresAllInput) {
    cameraOnAt(0, 0, 10, 0, 0);
    camera.lockPosition = true;
    hold('W');
    hold(0x26);
    wheel(3);
    fly(0.5f);
    EXPECT_FLOAT_EQ(cameraPose.y, 0);
    EXPECT_FLOAT_EQ(cameraPose.pitch, 0);
    EXPECT_FLOAT_EQ(cameraSettings.speed, 1);
}

TEST_F(Flight, RollAndZoomFollowTheirKeysWithinTheirRanges) {
    cameraOnAt(0, 0, 10, 0, 0);
    hold('E');
    fly(1.0f);
    EXPECT_NEAR(cameraPose.roll, 45, 1e-3f);
    fly(3.5f);
    EXPECT_NEAR(cameraPose.roll, -157.5f, 1e-2f) << "wrapped past 180";
    hold('E', false);
    hold(0xBD);  // minus widens 30 degrees per second
    fly(1.0f);
    EXPECT_NEAR(cameraPose.fov, 80, 1e-3f);
    fly(3.0f);
    EXPECT_FLOAT_EQ(cameraPose.fov, 130);
}

TEST_F(Flight, DroneMomentumCarriesOnAfterTheKeyIsReleased) {
    droneSettings.enabled = true;
    cameraOnAt(0, 0, 10, 0, 0);
    hold('W');
    fly(1.0f);
    hold('W', false);
    float moving = cameraPose.y;
    EXPECT_GT(moving, 0);
    tick();
    EXPECT_GT(cameraPose.y, moving) << "drifts on";
    fly(5.0f);
    float stopped = cameraPose.y;
    tick();
    EXPECT_NEAR(cameraPose.y, stopped, 1e-3f) << "drag brings it to rest";
}

TEST_F(Flight, ExtremeSettingsNeverMakeThePoseNonFinite) {
    cameraSettings.speed = 3e38f;
    droneSettings.drag = -1e30f;
    droneSettings.fovSmoothing = -1e30f;
    struct Case {
        bool drone;
    } cases[] = {{false}, {true}};
    for (const Case& c : cases) {
        droneSettings.enabled = c.drone;
        cameraOnAt(0, 0, 10, 0, 0);
        hold('W');
        hold(0x10);
        hold(0xBB);
        fly(1.0f);
        float values[] = {cameraPose.x,   cameraPose.y,    cameraPose.z,  cameraPose.pitch,
                          cameraPose.yaw, cameraPose.roll, cameraPose.fov};
        for (float v : values) EXPECT_TRUE(std::isfinite(v)) << c.drone;
        EXPECT_GE(cameraPose.fov, 5.0f);
        cameraOff();
    }
}

TEST_F(Flight, EveryNativeFailingLeavesAQuietCameraThatStillFlies) {
    sim::failAllNatives(8);
    rotationProbe.units = RotationUnitsDegrees;
    cameraOn();  // handle 0 as the failed create reads
    ASSERT_TRUE(freeCameraActive);
    EXPECT_FLOAT_EQ(cameraPose.fov, 50);
    hold('W');
    for (int i = 0; i < 20; i++) {
        fakeAdvanceMs(100);
        frameTiming();
        rotationUnitProbe();
        inputTick();
        flyCamera(cameraContextNow());
    }
    EXPECT_TRUE(std::isfinite(cameraPose.y));
    cameraOff();
    EXPECT_FALSE(freeCameraActive);
}

TEST_F(Flight, TimingReportsEveryThirtySeconds) {
    // Ticks of 1/8 s keep the clock exact: the first report comes 240 ticks
    // after the first tick, the next one 240 ticks after that.
    for (int i = 0; i < 1 + 240 + 240; i++) {
        sim::world().frameCount += 2;
        sim::world().frameTime = 0.05f;
        fakeAdvanceMs(125);
        frameTiming();
    }
    std::string log = readLog();
    EXPECT_NE(log.find("] timing: 2.00 game frames per script tick (240 ticks, 480 frames in 30 "
                       "s), frame time 0.0500\n"),
              std::string::npos);
    EXPECT_EQ(log.find("(480 ticks"), std::string::npos) << "the counters restart";
}

TEST_F(Flight, TimingTreatsOddFrameCountsAsOneFrame) {
    struct Case {
        int step;
        float frameTime;
        float gameDt;
    } cases[] = {{2, 0.02f, 0.04f}, {9, 0.02f, 0.02f}, {-5, 0.02f, 0.02f}, {1, 0.5f, 0.1f},
                 {1, 0.2f, 0.1f},   {1, -1.0f, 0.0f},  {8, 0.05f, 0.25f}};
    frameTiming();
    for (const Case& c : cases) {
        sim::world().frameCount += c.step;
        sim::world().frameTime = c.frameTime;
        fakeAdvanceMs(16);
        frameTiming();
        EXPECT_NEAR(gameDt, c.gameDt, 1e-6f) << c.step << " frames of " << c.frameTime;
    }
    fakeAdvanceMs(500);
    frameTiming();
    EXPECT_FLOAT_EQ(wallDt, 0.1f);
}

// The game camera three metres behind the player, looking at it.
static void lookAtPlayer(float yawDegrees) {
    sim::SimVec back = sim::forwardOf(0, yawDegrees);
    sim::world().gameCamPosition = sim::SimVec{-3 * back.x, -3 * back.y, 0.4f};
    sim::world().gameCamRotation = sim::SimVec{0, 0, yawDegrees};
}

TEST_F(Flight, TheUnitProbeDecidesAfterTwelveOneSidedVotes) {
    struct Case {
        bool radians;
        int expected;
        const char* line;
    } cases[] = {{false, RotationUnitsDegrees, "] rotations are degrees\n"},
                 {true, RotationUnitsRadians, "] rotations are radians\n"}};
    for (const Case& c : cases) {
        flight = FlightState{};
        frameTimingState = FrameTimingState{};
        rotationProbe = RotationProbeState{};
        sim::world().rotationsInRadians = c.radians;
        lookAtPlayer(c.radians ? 1.5f * kRadToDeg : 50.0f);  // both readings differ clearly
        for (int i = 0; i < 11; i++) rotationUnitProbe();
        EXPECT_EQ(rotationProbe.units, RotationUnitsUndecided);
        rotationUnitProbe();
        EXPECT_EQ(rotationProbe.units, c.expected);
        EXPECT_NE(readLog().find(c.line), std::string::npos);
    }
}

TEST_F(Flight, TheUnitProbeWaitsWhileTheVotesAreMixedOrTheGameIsNotReady) {
    lookAtPlayer(50);
    for (int i = 0; i < 3; i++) rotationUnitProbe();
    sim::world().rotationsInRadians = true;
    lookAtPlayer(1.5f * kRadToDeg);
    for (int i = 0; i < 3; i++) rotationUnitProbe();
    sim::world().rotationsInRadians = false;
    lookAtPlayer(50);
    for (int i = 0; i < 9; i++) rotationUnitProbe();
    EXPECT_EQ(rotationProbe.degreeVotes, 12);
    EXPECT_EQ(rotationProbe.units, RotationUnitsUndecided) << "12 is not more than 4 x 3";
    rotationUnitProbe();
    EXPECT_EQ(rotationProbe.units, RotationUnitsDegrees);

    flight = FlightState{};
    frameTimingState = FrameTimingState{};
    rotationProbe = RotationProbeState{};
    sim::world().stateCheck = false;
    for (int i = 0; i < 20; i++) rotationUnitProbe();
    EXPECT_EQ(rotationProbe.degreeVotes, 0);
    sim::world().stateCheck = true;
    lookAtPlayer(0);  // straight north: both readings agree, no vote
    for (int i = 0; i < 20; i++) rotationUnitProbe();
    EXPECT_EQ(rotationProbe.degreeVotes + rotationProbe.radianVotes, 0);
}

namespace {

PadGamepad g_pad;
int32_t simPad(PadGamepad* pad) {
    *pad = g_pad;
    return 1;
}

class FlightWithPad : public CameraTest {
protected:
    void SetUp() override {
        CameraTest::SetUp();
        g_pad = PadGamepad{};
        fakePadSetGetPadState(simPad);
        padSetUp();
    }
    void TearDown() override {
        fakePadSetGetPadState(nullptr);
        padSetUp();
        CameraTest::TearDown();
    }
};

}  // namespace

TEST_F(FlightWithPad, SticksTriggersShouldersAndTheDPadFlyTheCamera) {
    struct Case {
        const char* name;
        PadGamepad pad;
        float CameraPose::*field;
        float change;  // after one second
    } cases[] = {
        {"left stick forward", {0, 0, 0, 0, 32767, 0, 0}, &CameraPose::y, 40},
        {"left stick right", {0, 0, 0, 32767, 0, 0, 0}, &CameraPose::x, 40},
        {"right trigger rises", {0, 0, 255, 0, 0, 0, 0}, &CameraPose::z, 40},
        {"left trigger sinks", {0, 255, 0, 0, 0, 0, 0}, &CameraPose::z, -40},
        {"right stick right turns right", {0, 0, 0, 0, 0, 32767, 0}, &CameraPose::yaw, -110},
        {"right stick up looks up, to 89", {0, 0, 0, 0, 0, 0, 32767}, &CameraPose::pitch, 89},
        {"RB rolls right", {PadRB, 0, 0, 0, 0, 0, 0}, &CameraPose::roll, 45},
        {"D-pad up zooms in", {PadDpadUp, 0, 0, 0, 0, 0, 0}, &CameraPose::fov, -30},
        {"a stick inside the dead zone", {0, 0, 0, 0, 4000, 0, 0}, &CameraPose::y, 0},
    };
    for (const Case& c : cases) {
        cameraOnAt(0, 0, 10, 0, 0);
        float before = cameraPose.*c.field;
        g_pad = c.pad;
        fly(1.0f);
        g_pad = PadGamepad{};
        EXPECT_NEAR(cameraPose.*c.field - before, c.change, 0.05f) << c.name;
        cameraOff();
    }
}

TEST_F(FlightWithPad, WithTheMenuOpenTheShouldersAndDPadAreTheMenusOnly) {
    cameraOnAt(0, 0, 10, 0, 0);
    menuTickWith(MenuInput{{}, {}, false, false, false, /*menuKey*/ true}, secondsSinceStart());
    ASSERT_TRUE(menuOpen());
    g_pad = PadGamepad{PadRB | PadDpadUp, 0, 0, 0, 0, 0, 0};
    fly(1.0f);
    EXPECT_FLOAT_EQ(cameraPose.roll, 0);
    EXPECT_FLOAT_EQ(cameraPose.fov, 50);
    closeMenu();
}

TEST_F(Flight, MouseLookTurnsBySensitivityAndCanBeInverted) {
    struct Case {
        bool invert;
        float pitch;
    } cases[] = {{false, -3}, {true, 3}};
    for (const Case& c : cases) {
        cameraSettings.invertMouseY = c.invert;
        cameraOnAt(0, 0, 10, 0, 0);
        tick();  // the flight's mouse blocking is on from here
        fakeInputSetClientCentre(640, 360);
        fakeInputSetCursor(640, 360);
        inputHookMouse(MouseHookEvent{MouseEventKind::Move, 0, 740, 410, 0, false}, true,
                       platformTickMs());  // 100 right, 50 down
        tick();
        EXPECT_NEAR(cameraPose.yaw, -6, 1e-3f) << "right turns right";
        EXPECT_NEAR(cameraPose.pitch, c.pitch, 1e-3f) << c.invert;
        cameraOff();
    }
}
