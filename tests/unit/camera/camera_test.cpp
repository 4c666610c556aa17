// The script camera's life against the simulated world: what cameraOn takes
// from the game and sends, a refused camera, the render check, cameraOff,
// recovery after an unload, suspending for driving, and the pose setters.
#include <algorithm>
#include <cmath>
#include <limits>
#include <cstring>
#include <vector>

#include "camera/rotation_units.h"
#include "overlay/draw.h"
#include "support/camera_fixture.h"

namespace {

std::vector<uint64_t> callHashes() {
    std::vector<uint64_t> hashes;
    for (const sim::NativeCall& c : sim::nativeCalls()) hashes.push_back(c.hash);
    return hashes;
}

bool called(uint64_t hash) {
    std::vector<uint64_t> h = callHashes();
    return std::find(h.begin(), h.end(), hash) != h.end();
}

std::u16string notificationText() {
    clearOverlayList();
    drawOverlayNotifications();
    std::u16string all;
    for (const DrawCmd& c : overlayBackList()) {
        all += overlayBackList().text(c);
        all += u"|";
    }
    return all;
}

class Camera : public CameraTest {};

}  // namespace

TEST_F(Camera, OnStartsAtTheGameCameraAndTellsTheGameInOrder) {
    sim::world().gameCamPosition = sim::SimVec{1, 2, 3};
    sim::world().gameCamRotation = sim::SimVec{-15, 7, 120};
    sim::world().gameCamFov = 60;
    rotationProbe.units = RotationUnitsDegrees;
    sim::clearNativeCalls();
    cameraOn();
    ASSERT_TRUE(freeCameraActive);
    EXPECT_FLOAT_EQ(cameraPose.x, 1);
    EXPECT_FLOAT_EQ(cameraPose.z, 3);
    EXPECT_NEAR(cameraPose.pitch, -15, 1e-3f);
    EXPECT_NEAR(cameraPose.yaw, 120, 1e-3f);
    EXPECT_FLOAT_EQ(cameraPose.roll, 0) << "the game camera's roll is not taken";
    EXPECT_FLOAT_EQ(cameraPose.fov, 60);

    std::vector<uint64_t> order = {0xF467A691A6ACDFDF, 0xA7D6A859FDAD2D4A, 0x311391AF095691A5,
                                   0x15B993B9A8320786, 0x9EC7FF3778D6A435, 0x611B6219061182BE,
                                   0xF52878E69C20597E, 0x77262BD6D89991A6, 0x1B6BD1B0CCD7EE98,
                                   0x6471F11FF69D8A77};
    EXPECT_EQ(callHashes(), order);
    const sim::SimScriptCamera* cam = sim::scriptCamera(camera.handle);
    ASSERT_TRUE(cam);
    EXPECT_TRUE(cam->active);
    EXPECT_TRUE(sim::world().renderScriptCams);
    EXPECT_TRUE(readCameraActiveFlag());
    EXPECT_NE(readLog().find("] freecam: camera 1 at 1.0 2.0 3.0, pitch -15.0 yaw 120.0 fov 60.0\n"),
              std::string::npos);
}

TEST_F(Camera, AGameFovOutsideFiveTo130StartsAt50) {
    struct Case {
        float gameFov, start;
    } cases[] = {{60, 60}, {5, 50}, {5.5f, 5.5f}, {130, 50}, {129, 129}, {-20, 50}, {0, 50}};
    for (const Case& c : cases) {
        sim::world().gameCamFov = c.gameFov;
        cameraOn();
        EXPECT_FLOAT_EQ(cameraPose.fov, c.start) << c.gameFov;
        cameraOff();
    }
}

TEST_F(Camera, RotationsGoToTheGameInItsUnit) {
    struct Case {
        int units;
        bool simRadians;
    } cases[] = {{RotationUnitsDegrees, false}, {RotationUnitsRadians, true},
                 {RotationUnitsUndecided, true}};
    for (const Case& c : cases) {
        rotationProbe.units = c.units;
        sim::world().rotationsInRadians = c.simRadians;
        sim::world().gameCamRotation = sim::SimVec{20, 0, -45};
        cameraOn();
        EXPECT_NEAR(cameraPose.yaw, -45, 1e-3f) << c.units;
        const sim::SimScriptCamera* cam = sim::scriptCamera(camera.handle);
        ASSERT_TRUE(cam);
        EXPECT_NEAR(cam->rotation.x, 20, 1e-3f) << c.units;
        EXPECT_NEAR(cam->rotation.z, -45, 1e-3f) << c.units;
        cameraOff();
    }
}

TEST_F(Camera, ARefusedCameraLeavesEverythingOffAndSaysSo) {
    sim::world().refuseCameras = true;
    cameraOn();
    EXPECT_FALSE(freeCameraActive);
    EXPECT_EQ(camera.handle, -1);
    EXPECT_FALSE(readCameraActiveFlag());
    EXPECT_FALSE(sim::world().renderScriptCams);
    EXPECT_NE(readLog().find("] freecam: CREATE_CAMERA failed (-1)\n"), std::string::npos);
    EXPECT_NE(notificationText().find(u"Quillow: the game refused a script camera"),
              std::u16string::npos);
    flyCamera(cameraContextNow());  // nothing to fly
    EXPECT_FALSE(called(0x611B6219061182BE));
}

TEST_F(Camera, TheRenderCheckHalfASecondLaterReportsACameraThatDoesNotRender) {
    struct Case {
        bool rendering;
        const char* line;
    } cases[] = {{true, "] freecam: script camera renders (rendered cam 4.0 5.0 6.0)\n"},
                 {false, "] freecam: script camera does NOT render (rendered cam 0.0 -8.0 3.0)\n"}};
    for (const Case& c : cases) {
        rotationProbe.units = RotationUnitsDegrees;
        sim::world().gameCamPosition = sim::SimVec{4, 5, 6};
        cameraOn();
        sim::world().gameCamPosition = sim::SimVec{0, -8, 3};
        if (!c.rendering) sim::world().renderScriptCams = false;  // the game dropped it
        fakeAdvanceMs(400);
        flyCamera(cameraContextNow());
        EXPECT_EQ(readLog().find(c.line), std::string::npos) << "not before 0.5 s";
        fakeAdvanceMs(100);
        flyCamera(cameraContextNow());
        EXPECT_NE(readLog().find(c.line), std::string::npos);
        bool notified = notificationText().find(u"Quillow: script camera isn't rendering (see "
                                                u"Quillow.log)") != std::u16string::npos;
        EXPECT_EQ(notified, !c.rendering);
        cameraOff();
    }
}

TEST_F(Camera, OffUndoesOnAndASecondOffDoesNothing) {
    cameraOn();
    int handle = camera.handle;
    tick();  // a flight step freezes the player and sets the streaming focus
    EXPECT_TRUE(sim::player().frozen);
    EXPECT_TRUE(sim::world().focusSet);
    cameraOff();
    EXPECT_FALSE(freeCameraActive);
    EXPECT_EQ(camera.handle, -1);
    EXPECT_FALSE(sim::scriptCamera(handle) && sim::scriptCamera(handle)->alive);
    EXPECT_FALSE(sim::world().renderScriptCams);
    EXPECT_FALSE(sim::world().focusSet);
    EXPECT_FALSE(sim::player().frozen);
    EXPECT_TRUE(sim::player().visible);
    EXPECT_FALSE(readCameraActiveFlag());
    sim::clearNativeCalls();
    cameraOff();
    EXPECT_TRUE(sim::nativeCalls().empty());
}

TEST_F(Camera, RememberPositionReopensWhereTheCameraWas) {
    struct Case {
        bool remember;
    } cases[] = {{true}, {false}};
    for (const Case& c : cases) {
        cameraSettings.rememberPosition = c.remember;
        camera.rememberedPose = false;
        sim::world().gameCamPosition = sim::SimVec{0, 0, 5};
        sim::world().gameCamRotation = sim::SimVec{0, 0, 0};
        sim::world().gameCamFov = 50;
        cameraOn();
        cameraPose = CameraPose{30, 40, 12, -20, 75, 15, 33};
        cameraOff();
        cameraOn();
        if (c.remember) {
            EXPECT_FLOAT_EQ(cameraPose.x, 30);
            EXPECT_FLOAT_EQ(cameraPose.yaw, 75);
            EXPECT_FLOAT_EQ(cameraPose.roll, 15);
            EXPECT_FLOAT_EQ(cameraPose.fov, 33);
        } else {
            EXPECT_FLOAT_EQ(cameraPose.x, 0);
            EXPECT_FLOAT_EQ(cameraPose.z, 5);
            EXPECT_FLOAT_EQ(cameraPose.roll, 0);
            EXPECT_FLOAT_EQ(cameraPose.fov, 50);
        }
        cameraOff();
    }
}

TEST_F(Camera, ARecoveryAfterAnUnloadClearsTheFlagAndFreesThePlayer) {
    writeCameraActiveFlag(true);
    sim::player().frozen = true;
    sim::player().visible = false;
    sim::world().renderScriptCams = true;
    sim::world().hudShown = false;
    recoverCameraAfterUnload();
    EXPECT_FALSE(readCameraActiveFlag());
    EXPECT_FALSE(sim::player().frozen);
    EXPECT_TRUE(sim::player().visible);
    EXPECT_FALSE(sim::world().renderScriptCams);
    EXPECT_TRUE(sim::world().hudShown);
    EXPECT_FALSE(freeCameraActive);
}

TEST_F(Camera, PlayerControlBlocksInputAndFreezesUnlessThePlayerMayMove) {
    cameraOn();
    tick();
    inputTick();
    EXPECT_TRUE(inputBlockActive(InputBlockKeyboard));
    EXPECT_TRUE(inputBlockActive(InputBlockPad));
    EXPECT_TRUE(sim::player().frozen);
    camera.allowPlayerMove = true;
    tick();
    inputTick();
    EXPECT_FALSE(inputBlockActive(InputBlockKeyboard));
    EXPECT_FALSE(sim::player().frozen) << "the camera's freeze is undone";
}

TEST_F(Camera, SuspendingForDrivingHandsTheViewBackAndResumeTakesItAgain) {
    cameraOn();
    tick();
    int handle = camera.handle;
    suspendCameraForDriving();
    EXPECT_TRUE(camera.suspended);
    EXPECT_FALSE(sim::world().renderScriptCams);
    EXPECT_FALSE(sim::player().frozen);
    EXPECT_TRUE(readCameraActiveFlag()) << "still on as far as a crash is concerned";
    sim::clearNativeCalls();
    flyCamera(cameraContextNow());
    EXPECT_TRUE(sim::nativeCalls().empty()) << "no flight while suspended";
    resumeCameraAfterDriving();
    EXPECT_FALSE(camera.suspended);
    EXPECT_EQ(camera.handle, handle);
    EXPECT_TRUE(sim::world().renderScriptCams);
    EXPECT_TRUE(sim::scriptCamera(handle)->active);
}

TEST_F(Camera, SetCameraPoseTakesOnlyAUsableFov) {
    struct Case {
        float fov, kept;
    } cases[] = {{70, 70}, {130, 50}, {0.5f, 50}, {1.5f, 1.5f}};
    for (const Case& c : cases) {
        setCameraPose(1, 2, 3, 4, 5, 6, c.fov);
        EXPECT_FLOAT_EQ(cameraPose.x, 0) << "nothing while the camera is off";
        cameraOn();
        cameraPose.fov = 50;
        setCameraPose(1, 2, 3, 4, 5, 6, c.fov);
        EXPECT_FLOAT_EQ(cameraPose.x, 1);
        EXPECT_FLOAT_EQ(cameraPose.roll, 6);
        EXPECT_FLOAT_EQ(cameraPose.fov, c.kept) << c.fov;
        cameraOff();
        cameraPose = CameraPose{0, 0, 0, 0, 0, 0, 50};
    }
}

TEST_F(Camera, QuickActionsMoveTheCameraOrThePlayer) {
    sim::player().position = sim::SimVec{10, 20, 1};
    snapCameraToPlayer();
    EXPECT_FLOAT_EQ(cameraPose.x, 0) << "only while the camera is on";
    cameraOn();
    snapCameraToPlayer();
    EXPECT_FLOAT_EQ(cameraPose.x, 10);
    EXPECT_FLOAT_EQ(cameraPose.z, 3);
    cameraPose.roll = 30;
    levelHorizon();
    EXPECT_FLOAT_EQ(cameraPose.roll, 0);
    EXPECT_NEAR(cameraOrientation.y, 0, 1e-6f);
    cameraPose.x = -5;
    movePlayerToCamera();
    EXPECT_FLOAT_EQ(sim::player().position.x, -5);
    EXPECT_FLOAT_EQ(sim::player().position.z, 3);
}

TEST_F(Camera, QuickActionsDoNothingWithoutAPlayer) {
    cameraOn();
    cameraPose.x = 7;
    sim::world().playerAbsent = true;
    sim::clearNativeCalls();
    snapCameraToPlayer();
    EXPECT_FLOAT_EQ(cameraPose.x, 7);
    EXPECT_FLOAT_EQ(cameraPose.z, 3) << "not moved to (0, 0, 2)";
    movePlayerToCamera();
    EXPECT_FALSE(called(0xF9F5FD94F97BC258)) << "no move of handle 0";
    sim::world().playerAbsent = false;
}

// Every float argument of the camera natives this run sent (position,
// rotation, FOV and attach offsets), as sent.
static std::vector<float> cameraFloatsSent() {
    const uint64_t kVectorNatives[] = {0x611B6219061182BE, 0xF52878E69C20597E, 0x904F5A6D023F2080};
    std::vector<float> floats;
    auto asFloat = [](uint64_t bits) {
        float f;
        uint32_t low = (uint32_t)bits;
        memcpy(&f, &low, sizeof f);
        return f;
    };
    for (const sim::NativeCall& c : sim::nativeCalls()) {
        for (uint64_t hash : kVectorNatives) {
            if (c.hash != hash) continue;
            size_t first = hash == 0x904F5A6D023F2080 ? 3 : 1;  // after handle (and entity)
            floats.push_back(asFloat(c.args[first]));
            floats.push_back(asFloat(c.args[first] >> 32));
            floats.push_back(asFloat(c.args[first + 1]));
        }
        if (c.hash == 0x77262BD6D89991A6) floats.push_back(asFloat(c.args[1]));
    }
    return floats;
}

TEST_F(Camera, NoNonFiniteValueEverReachesACameraNative) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    rotationProbe.units = RotationUnitsDegrees;
    sim::world().gameCamPosition = sim::SimVec{nan, 4, inf};
    sim::world().gameCamRotation = sim::SimVec{nan, 0, -inf};
    sim::world().gameCamFov = nan;
    sim::clearNativeCalls();
    cameraOn();
    ASSERT_TRUE(freeCameraActive);
    EXPECT_FLOAT_EQ(cameraPose.fov, 50);
    EXPECT_FLOAT_EQ(cameraPose.y, 4) << "the finite part of the reading is taken";
    setCameraPose(1, nan, 3, inf, 20, nan, nan);
    EXPECT_FLOAT_EQ(cameraPose.x, 1);
    EXPECT_FLOAT_EQ(cameraPose.y, 4) << "keeps its last finite value";
    EXPECT_FLOAT_EQ(cameraPose.yaw, 20);
    applyCameraPose(ShakeOffsets{nan, 0, 0, inf, 0, 0});
    setCameraFov(inf);
    attachCamera(playerCharacter(), Vector3{nan, 1, 2});
    const std::vector<float> sent = cameraFloatsSent();
    ASSERT_FALSE(sent.empty());
    for (float v : sent) EXPECT_TRUE(std::isfinite(v)) << v;
    const sim::SimScriptCamera* cam = sim::scriptCamera(camera.handle);
    ASSERT_TRUE(cam);
    EXPECT_FLOAT_EQ(cam->fov, 50) << "the FOV 50 when no finite one was ever sent";
    detachCamera();
    cameraOff();
}

TEST_F(Camera, WrapBringsAnglesIntoHalfOpenRange) {
    struct Case {
        float in, out;
    } cases[] = {{180, 180}, {-180, 180}, {190, -170}, {-190, 170}, {540, 180}, {721, 1}, {0, 0}};
    for (const Case& c : cases) EXPECT_NEAR(wrapDegrees(c.in), c.out, 1e-4f) << c.in;
    EXPECT_FLOAT_EQ(wrapDegrees(std::numeric_limits<float>::quiet_NaN()), 0);
}
