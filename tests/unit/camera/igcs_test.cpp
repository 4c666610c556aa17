// IGCS camera tools against the simulated world: the start codes, sessions and
// what they do to the world and the FOV, the moves as offsets on top of the
// pose, the search for the Connector and the buffer written for it.
#include "camera/igcs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "support/camera_fixture.h"
#include "support/fake_igcs_platform.h"

namespace {

constexpr float kPi = 3.14159265f;

class Igcs : public CameraTest {
protected:
    void SetUp() override {
        CameraTest::SetUp();
        resetIgcs();
        fakeSetConnector(false);
        fakeResetConnectorSearches();
    }
    void TearDown() override {
        igcsEndScreenshotSession();
        igcsSessionStep();
        cameraOff();
        resetIgcs();
        fakeSetConnector(false);
        CameraTest::TearDown();
    }
    // One script tick as the main loop runs the IGCS steps around the flight.
    static void scriptTick() {
        igcsSessionStep();
        tick();
    }
    static void cameraOnForSession() {
        cameraOnAt(10, 20, 5, 0, 0);
        igcsSessionStep();  // the Connector's calls learn that the camera is on
    }
    static sim::SimScriptCamera& liveCamera() { return *sim::scriptCamera(camera.handle); }
};

TEST_F(Igcs, StartAnswersWhetherASessionCouldBegin) {
    EXPECT_EQ(igcsStartScreenshotSession(0), 1) << "the free camera is off";
    igcsSessionStep();
    EXPECT_FALSE(igcs.sessionActive);

    cameraOnForSession();
    EXPECT_EQ(igcsStartScreenshotSession(0), 0);
    EXPECT_EQ(igcsStartScreenshotSession(1), 3) << "a session is already active";
    igcsSessionStep();
    EXPECT_TRUE(igcs.sessionActive);

    igcsEndScreenshotSession();
    igcsSessionStep();
    EXPECT_FALSE(igcs.sessionActive);
    EXPECT_EQ(igcsStartScreenshotSession(0), 0) << "a new session after the end";

    // Turning the camera off does not end the session, and a new start still
    // sees it active.
    cameraOff();
    igcsSessionStep();
    EXPECT_TRUE(igcs.sessionActive);
    EXPECT_EQ(igcsStartScreenshotSession(0), 1);
}

// The session holds the world by its rule and lets go at its end; it never
// writes the user's slow motion, so a change made meanwhile stands.
TEST_F(Igcs, TheSessionWorldRuleActsForTheSessionAndIsPutBackAfterIt) {
    struct Case {
        int rule;
        float speedDuring;
    } cases[] = {
        {0, 0},      // "Freeze World"
        {1, 0.01f},  // "Slow to 1%"
        {2, 0.5f},   // "Leave As Is"
    };
    cameraOnForSession();
    for (const Case& c : cases) {
        cameraSettings.igcsSessionWorld = c.rule;
        worldSpeed.slowMotion = 0.5f;
        ASSERT_EQ(igcsStartScreenshotSession(0), 0);
        scriptTick();
        EXPECT_FLOAT_EQ(effectiveWorldSpeed(), c.speedDuring) << c.rule;
        EXPECT_FLOAT_EQ(worldSpeed.slowMotion, 0.5f) << c.rule;
        worldSpeed.slowMotion = 0.2f;
        igcsEndScreenshotSession();
        scriptTick();
        EXPECT_FALSE(worldHeldBy(WorldHolderIgcsSession)) << c.rule;
        EXPECT_FLOAT_EQ(effectiveWorldSpeed(), 0.2f) << c.rule;
    }
}

// A session without a camera lets go of the world: the camera turned off
// mid-session, or a Connector that never ends it. The hold does not come back
// with the camera within the same session; the next session holds again.
TEST_F(Igcs, ASessionHoldsTheWorldOnlyWhileTheCameraIsOn) {
    struct Case {
        const char* name;
        int rule;
    } cases[] = {{"freeze", 0}, {"slow to 1%", 1}};
    for (const Case& c : cases) {
        cameraSettings.igcsSessionWorld = c.rule;
        cameraOnForSession();
        ASSERT_EQ(igcsStartScreenshotSession(0), 0);
        scriptTick();
        ASSERT_TRUE(worldHeldBy(WorldHolderIgcsSession)) << c.name;
        cameraOff();  // the Connector never calls End
        igcsSessionStep();
        EXPECT_TRUE(igcs.sessionActive) << c.name;
        EXPECT_FALSE(worldHeldBy(WorldHolderIgcsSession)) << c.name;
        EXPECT_FLOAT_EQ(effectiveWorldSpeed(), 1.0f) << c.name;
        cameraOnForSession();
        scriptTick();
        EXPECT_FALSE(worldHeldBy(WorldHolderIgcsSession)) << c.name << ": the camera is back";
        igcsEndScreenshotSession();
        scriptTick();
        ASSERT_EQ(igcsStartScreenshotSession(0), 0);
        scriptTick();
        EXPECT_TRUE(worldHeldBy(WorldHolderIgcsSession)) << c.name << ": the next session";
        igcsEndScreenshotSession();
        scriptTick();
        cameraOff();
    }
    EXPECT_NE(readLog().find("IGCS: the camera is off: the session no longer holds the world\n"),
              std::string::npos);
}

// A multishot's FOV reaches the camera within its 5..130.
TEST_F(Igcs, AMultishotFovIsHeldToTheCamerasRange) {
    struct Case {
        float asked, fov;
    } cases[] = {{1000, 130}, {130, 130}, {30, 30}, {1, 5}, {0.001f, 5}};
    cameraOnForSession();
    ASSERT_EQ(igcsStartScreenshotSession(0), 0);
    for (const Case& c : cases) {
        igcsMoveCameraMultishot(0, 0, c.asked, true);
        scriptTick();
        EXPECT_FLOAT_EQ(cameraPose.fov, c.fov) << c.asked;
        EXPECT_FLOAT_EQ(liveCamera().fov, c.fov) << c.asked;
    }
}

TEST_F(Igcs, AfterASessionTheCameraFovAndWorldAreAsBefore) {
    cameraOnForSession();
    sim::SimScriptCamera before = liveCamera();
    ASSERT_EQ(igcsStartScreenshotSession(0), 0);
    igcsMoveCameraPanorama(0.5f);
    igcsMoveCameraMultishot(2, 1, 30, false);
    scriptTick();
    EXPECT_FLOAT_EQ(liveCamera().fov, 30);
    EXPECT_GT(std::fabs(liveCamera().rotation.z - before.rotation.z), 20.0f);
    EXPECT_TRUE(worldHeldBy(WorldHolderIgcsSession));

    // No flight input counts during the session.
    hold('W');
    scriptTick();
    hold('W', false);
    igcsEndScreenshotSession();
    scriptTick();
    EXPECT_FLOAT_EQ(cameraPose.fov, before.fov);
    EXPECT_FALSE(worldHeldBy(WorldHolderIgcsSession));
    EXPECT_FLOAT_EQ(effectiveWorldSpeed(), 1.0f);
    const sim::SimScriptCamera& after = liveCamera();
    EXPECT_NEAR(after.position.x, before.position.x, 1e-4);
    EXPECT_NEAR(after.position.y, before.position.y, 1e-4);
    EXPECT_NEAR(after.position.z, before.position.z, 1e-4);
    EXPECT_NEAR(after.rotation.z, before.rotation.z, 1e-4);
    EXPECT_FLOAT_EQ(after.fov, before.fov);
}

TEST_F(Igcs, MovesAreOffsetsInTheCameraFrameOnTopOfThePose) {
    cameraOnAt(0, 0, 0, 0, 90);  // looking west: the camera's right is north
    igcsSessionStep();
    ASSERT_EQ(igcsStartScreenshotSession(0), 0);

    igcsMoveCameraMultishot(1, 0, 0, false);
    igcsSessionStep();
    EXPECT_NEAR(igcs.offsetX, 0, 1e-5);
    EXPECT_NEAR(igcs.offsetY, 1, 1e-5);
    EXPECT_FLOAT_EQ(cameraPose.fov, 50) << "fov 0 leaves the FOV alone";

    // A quarter turn of panorama, and the next side step goes along the new right.
    igcsMoveCameraPanorama(kPi / 2);
    igcsMoveCameraMultishot(1, 0.5f, 0, false);
    igcsSessionStep();
    EXPECT_NEAR(igcs.offsetYaw, 90, 1e-3);
    EXPECT_NEAR(igcs.offsetX, -1, 1e-5);
    EXPECT_NEAR(igcs.offsetY, 1, 1e-5);
    EXPECT_NEAR(igcs.offsetZ, 0.5f, 1e-5);

    // The flight pushes pose plus offsets.
    tick();
    EXPECT_NEAR(liveCamera().position.x, cameraPose.x - 1, 1e-4);
    EXPECT_NEAR(liveCamera().position.y, cameraPose.y + 1, 1e-4);
    EXPECT_NEAR(liveCamera().rotation.z, cameraPose.yaw + 90, 1e-3);
}

TEST_F(Igcs, AMultishotSeriesFromTheStartMovesEachShotFromTheStartingPosition) {
    cameraOnForSession();
    ASSERT_EQ(igcsStartScreenshotSession(0), 0);
    for (float side : {0.1f, 0.2f, 0.3f}) {
        igcsMoveCameraMultishot(side, 0, 0, true);
        igcsSessionStep();
        EXPECT_NEAR(igcs.offsetX, side, 1e-6) << "not cumulative";
    }
    igcsMoveCameraMultishot(0.3f, 0, 0, false);
    igcsSessionStep();
    EXPECT_NEAR(igcs.offsetX, 0.6f, 1e-6) << "without fromStart the steps add up";
}

TEST_F(Igcs, MovesDoNothingWithoutASessionOrWithTheCameraOffOrWithNoNumber) {
    cameraOnForSession();
    igcsMoveCameraPanorama(0.3f);
    igcsMoveCameraMultishot(1, 1, 40, false);
    igcsSessionStep();
    EXPECT_EQ(igcs.offsetYaw, 0);
    EXPECT_EQ(igcs.offsetX, 0);
    EXPECT_FLOAT_EQ(cameraPose.fov, 50);

    ASSERT_EQ(igcsStartScreenshotSession(0), 0);
    igcsMoveCameraPanorama(NAN);
    igcsMoveCameraMultishot(INFINITY, 0, NAN, false);
    igcsSessionStep();
    EXPECT_EQ(igcs.offsetYaw, 0);
    EXPECT_EQ(igcs.offsetX, 0);
    EXPECT_FLOAT_EQ(cameraPose.fov, 50);

    cameraOff();
    igcsSessionStep();
    igcsMoveCameraMultishot(1, 0, 0, false);
    igcsSessionStep();
    EXPECT_EQ(igcs.offsetX, 0);
}

// --- Connector and buffer ---------------------------------------------------------

struct StandInConnector {
    static inline bool answer = true;
    static inline bool giveBuffer = true;
    static inline int connects = 0;
    static inline uint8_t buffer[128];
    static bool connect() {
        connects++;
        return answer;
    }
    static uint8_t* getBuffer() { return giveBuffer ? buffer : nullptr; }
    static void install(bool answers, bool gives) {
        answer = answers;
        giveBuffer = gives;
        connects = 0;
        memset(buffer, 0xEE, sizeof buffer);
        fakeSetConnector(true, ConnectorCalls{connect, getBuffer});
    }
};

float bufferFloat(size_t at) {
    float f;
    memcpy(&f, StandInConnector::buffer + at, sizeof f);
    return f;
}

TEST_F(Igcs, TheConnectorIsSoughtEveryTwoSecondsUntilItConnects) {
    struct Case {
        const char* name;
        bool present, answers, gives;
    } cases[] = {
        {"no module has both exports", false, false, false},
        {"connect answers false", true, false, true},
        {"no buffer", true, true, false},
    };
    for (const Case& c : cases) {
        resetIgcs();
        if (c.present)
            StandInConnector::install(c.answers, c.gives);
        else
            fakeSetConnector(false);
        fakeResetConnectorSearches();
        size_t logBefore = readLog().size();
        igcsTick(10000);
        igcsTick(11999);
        EXPECT_EQ(fakeConnectorSearches(), 1) << c.name;
        igcsTick(12000);
        EXPECT_EQ(fakeConnectorSearches(), 2) << c.name;
        if (c.present) EXPECT_EQ(StandInConnector::connects, 2) << c.name << ": called again";
        EXPECT_FALSE(igcs.connected) << c.name;
        EXPECT_EQ(readLog().size(), logBefore) << c.name << ": no log line";
    }

    StandInConnector::install(true, true);
    igcsTick(14000);
    EXPECT_TRUE(igcs.connected);
    EXPECT_NE(readLog().find("] IGCS: connected to the IGCS Connector\n"), std::string::npos);
    igcsTick(20000);
    EXPECT_EQ(StandInConnector::connects, 1) << "connected for good";
}

TEST_F(Igcs, TheBufferCarriesThePoseAsQuaternionVectorsAndRadians) {
    struct Case {
        float pitch, yaw, roll;
        float quaternion[4], up[3], right[3], forward[3];
    } cases[] = {
        {0, 0, 0, {0, 0, 0, 1}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {0, 90, 0, {0, 0.70710678f, 0, 0.70710678f}, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}},
        {90, 0, 0, {0.70710678f, 0, 0, 0.70710678f}, {0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
        {0, 0, 90, {0, 0, 0.70710678f, 0.70710678f}, {-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
    };
    StandInConnector::install(true, true);
    cameraOnAt(1, 2, 3, 0, 0);
    for (const Case& c : cases) {
        cameraPose.pitch = c.pitch, cameraPose.yaw = c.yaw, cameraPose.roll = c.roll;
        cameraPose.fov = 42;
        igcsTick(1000);
        const uint8_t* b = StandInConnector::buffer;
        EXPECT_EQ(b[0], 1);
        EXPECT_EQ(b[1], 0);
        EXPECT_FLOAT_EQ(bufferFloat(4), 42);
        EXPECT_FLOAT_EQ(bufferFloat(8), cameraPose.x);
        EXPECT_FLOAT_EQ(bufferFloat(16), cameraPose.z);
        for (int i = 0; i < 4; i++)
            EXPECT_NEAR(bufferFloat(20 + 4 * i), c.quaternion[i], 1e-6) << i;
        for (int i = 0; i < 3; i++) {
            EXPECT_NEAR(bufferFloat(36 + 4 * i), c.up[i], 1e-6) << c.pitch << c.yaw << c.roll;
            EXPECT_NEAR(bufferFloat(48 + 4 * i), c.right[i], 1e-6) << c.pitch << c.yaw << c.roll;
            EXPECT_NEAR(bufferFloat(60 + 4 * i), c.forward[i], 1e-6) << c.pitch << c.yaw << c.roll;
        }
        EXPECT_NEAR(bufferFloat(72), c.pitch * kPi / 180, 1e-6);
        EXPECT_NEAR(bufferFloat(76), c.yaw * kPi / 180, 1e-6);
        EXPECT_NEAR(bufferFloat(80), c.roll * kPi / 180, 1e-6);
        EXPECT_EQ(StandInConnector::buffer[84], 0xEE) << "84 bytes, no more";
    }

    // A session shows in the buffer; in Sequence mode the pose is left out.
    igcsSessionStep();
    ASSERT_EQ(igcsStartScreenshotSession(0), 0);
    igcsSessionStep();
    cameraMode = CameraModeSequence;
    fakeResetConnectorSearches();
    igcsTick(2000);
    EXPECT_EQ(StandInConnector::buffer[0], 0);
    EXPECT_EQ(StandInConnector::buffer[1], 1);
    EXPECT_FLOAT_EQ(bufferFloat(4), 42);
    for (size_t at : {8, 12, 16, 72, 76, 80}) EXPECT_EQ(bufferFloat(at), 0) << at;
    EXPECT_EQ(bufferFloat(32), 1) << "the orientation of angles 0";
    EXPECT_EQ(fakeConnectorSearches(), 0);
    cameraMode = CameraModeNone;
}

TEST_F(Igcs, InSequenceModeNoSearchIsMade) {
    cameraMode = CameraModeSequence;
    StandInConnector::install(true, true);
    igcsTick(1000);
    igcsTick(5000);
    EXPECT_EQ(fakeConnectorSearches(), 0);
    EXPECT_FALSE(igcs.connected);
    cameraMode = CameraModeNone;
}

}  // namespace
