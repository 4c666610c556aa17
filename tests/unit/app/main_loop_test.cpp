// The script's own tick: the freeze key, which the loop handles itself, and the
// order that lets the camera fly under the menu.
#include "app/main_loop.h"
#include "app/root_page.h"
#include "camera/rotation_units.h"
#include "clips/clips.h"
#include "core/key_settings.h"
#include "menu/menu.h"
#include "overlay/draw.h"
#include "sequence/playback.h"
#include "sequence/sequence.h"
#include "support/camera_fixture.h"
#include "world/auto_drive.h"

namespace {

class MainLoop : public CameraTest {
protected:
    void SetUp() override {
        CameraTest::SetUp();
        menuSetUpWithRoot(rootPage);
        setMenuKeyBlockedUntil(0);
    }
    void TearDown() override {
        if (menuOpen()) closeMenu();
        cameraOff();
        CameraTest::TearDown();
    }
    static void tap(int vk) {
        hold(vk);
        hold(vk, false);
        fakeAdvanceMs(16);
        runScriptTick();
    }
};

}  // namespace

TEST_F(MainLoop, TheFreezeKeyFlipsTheWorldOnlyWhileFlyingWithTheMenuClosed) {
    struct Case {
        const char* name;
        bool cameraOn, menuOpen, blocked;
        bool flips;
    } cases[] = {
        {"flying", true, false, false, true},
        {"camera off", false, false, false, false},
        {"menu open", true, true, false, false},
        {"just after another key's handling", true, false, true, false},
    };
    for (const Case& c : cases) {
        setUserFreeze(WorldHolderFreezeRow, false);
        if (c.cameraOn) cameraOn();
        if (c.menuOpen) tap(keySettings.menuKey);
        ASSERT_EQ(menuOpen(), c.menuOpen) << c.name;
        if (c.blocked) setMenuKeyBlockedUntil(secondsSinceStart() + 0.6);
        tap(keySettings.freezeKey);
        EXPECT_EQ(userFreezeOn(), c.flips) << c.name;
        if (c.menuOpen) tap(keySettings.menuKey);
        setMenuKeyBlockedUntil(0);
        cameraOff();
    }
    cameraOn();
    tap(keySettings.freezeKey);
    tap(keySettings.freezeKey);
    EXPECT_FALSE(userFreezeOn());
    std::string log = readLog();
    size_t on = log.find("] freeze: on by key\n");
    EXPECT_NE(on, std::string::npos);
    EXPECT_NE(log.find("] freeze: off by key\n", on), std::string::npos);
}

TEST_F(MainLoop, TheCameraFliesWhileTheMenuIsOpen) {
    rotationProbe.units = RotationUnitsDegrees;
    cameraOn();
    tap(keySettings.menuKey);
    ASSERT_TRUE(menuOpen());
    float y = cameraPose.y;
    hold('W');
    for (int i = 0; i < 5; i++) {
        sim::world().frameCount += 6;
        fakeAdvanceMs(100);
        runScriptTick();
    }
    hold('W', false);
    EXPECT_GT(cameraPose.y, y + 1.0f);
}

TEST_F(MainLoop, InSequenceModeTheTickDrawsTheMarkersAndClosingTheMenuClearsTheHighlight) {
    rotationProbe.units = RotationUnitsDegrees;
    setCameraMode(CameraModeSequence);
    ASSERT_TRUE(isSequenceMode());
    Sequence& s = *activeSequence();
    PoseKeyframe k;
    k.y = 6;
    k.z = 2;  // in front of the start view
    s.poses = {k};
    auto markerDrawn = [] {
        for (const DrawCmd& c : overlayBackList())
            if (c.kind == 0 && c.colour == 0xFFDC00C8) return true;  // the one at the playhead
        return false;
    };
    clearOverlayList();
    fakeAdvanceMs(16);
    runScriptTick();
    EXPECT_TRUE(markerDrawn());

    highlightKeyframe(0);
    tap(keySettings.menuKey);
    ASSERT_TRUE(menuOpen());
    EXPECT_EQ(highlightedKeyframe(), 0) << "opening keeps it";
    tap(keySettings.menuKey);
    EXPECT_EQ(highlightedKeyframe(), -1);

    leaveCameraModes();
    clearOverlayList();
    fakeAdvanceMs(16);
    runScriptTick();
    EXPECT_FALSE(markerDrawn()) << "outside Sequence mode";
    sequenceList.clear();
    activeSequenceIndex = -1;
}

TEST_F(MainLoop, WhileAClipRecordsTheMenuKeyStopsItAndTheMenuFlightAndAutoDriveWait) {
    rotationProbe.units = RotationUnitsDegrees;
    cameraOn();
    uint64_t car = sim::addVehicle(sim::SimVec{200, 200, 0}, 0);
    sim::world().playerVehicle = car;
    autoDrive.enabled = true;
    ASSERT_TRUE(startClipRecording());
    float y = cameraPose.y;
    hold('W');
    for (int i = 0; i < 30; i++) {
        sim::world().frameCount += 1;
        fakeAdvanceMs(16);
        runScriptTick();
    }
    hold('W', false);
    EXPECT_EQ(cameraPose.y, y) << "no flight while driving";
    EXPECT_EQ(sim::world().driveTask, sim::SimDriveTask::None) << "no auto drive";
    EXPECT_GT(clipRecordTime(), 0.4f);
    tap(keySettings.menuKey);
    EXPECT_FALSE(clipRecording);
    EXPECT_FALSE(menuOpen()) << "the key stopped the recording, it did not open the menu";
    EXPECT_EQ(clipCount(), 1);
    tap(keySettings.menuKey);
    EXPECT_TRUE(menuOpen());
    autoDrive = AutoDriveState{};
    clearClips();
}
