// The root page and the camera pages, run against the simulated world: the
// camera mode switch and the layouts it leads to, the shake preset rules, the
// lens and the quick actions, and the pad exit the menu tick carries out.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "app/plugin.h"
#include "app/root_page.h"
#include "camera/camera.h"
#include "camera/camera_pages.h"
#include "camera/camera_settings.h"
#include "camera/igcs.h"
#include "camera/shake.h"
#include "core/settings.h"
#include "input/input.h"
#include "input/pad.h"
#include "menu/menu.h"
#include "sequence/playback.h"
#include "sequence/sequence_settings.h"
#include "sim_host.h"
#include "sim_world.h"
#include "support/fake_input.h"
#include "support/fake_platform.h"
#include "support/page_runner.h"
#include "support/sim_plugin.h"
#include "world/world_speed.h"

namespace fs = std::filesystem;

namespace {


std::string valueOf(const MenuFrame& f, const char* label) {
    const MenuItem* item = findRow(f, label);
    return item ? item->value : "(no row)";
}

enum StartMode { StartOff, StartFree, StartSequence };

void startIn(StartMode mode) {
    if (mode == StartFree) cameraOn();
    if (mode == StartSequence) enterSequenceMode();
}

void leaveEveryMode() { leaveCameraModes(); }

class CameraPagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startPluginOnSimHost());
        sim::resetWorld();
        leaveEveryMode();
        cameraSettings = CameraSettings{};
        followSettings = FollowSettings{};
        shakeSettings = ShakeSettings{};
        igcs = IgcsState{};
    }
    void TearDown() override {
        leaveEveryMode();
        vise_plugin_shutdown(storedHostApi());
    }
};

}  // namespace

TEST_F(CameraPagesTest, RootLayoutFollowsTheCameraMode) {
    const std::vector<std::string> freeCamera = {
        "Camera Mode", "", "Movement", "Lens", "Camera Effects", "Misc",
        "Phone Camera", "World & Scene", "Appearance", "", "Save Settings"};
    const std::vector<std::string> sharedOnly = {"Camera Mode", "", "World & Scene",
                                                 "Appearance"};
    const std::vector<std::string> sequence = {
        "Camera Mode",    "",           "Capture Pose",       "Play",
        "Stop",           "Scrub Time (s)", "",               "Pose Keyframes",
        "Effect Events",  "Playback Settings", "Entity Lock (Follow)", "Vehicle Clip",
        "Phone Camera",   "Sequences",         "Render to Images",     "World & Scene",
        "Appearance"};
    struct Case {
        StartMode start;
        const char* subtitle;
        std::vector<std::string> rows;
    } cases[] = {
        {StartOff, "Off", sharedOnly},
        {StartFree, "Free Camera", freeCamera},
        {StartSequence, "Camera Sequence", sequence},
    };
    for (const Case& c : cases) {
        leaveEveryMode();
        startIn(c.start);
        MenuFrame f = runPage(rootPage);
        EXPECT_EQ(f.subtitle, c.subtitle);
        EXPECT_EQ(rowLabels(f), c.rows) << c.subtitle;
        EXPECT_EQ(valueOf(f, "Camera Mode"), c.subtitle);
    }
}

TEST_F(CameraPagesTest, CameraModeRowSwitchesTheMode) {
    struct Case {
        const char* what;
        StartMode start;
        bool refuse;  // the game refuses a script camera
        PageKeys keys;
        bool freeCamera, sequence;
        int mode;
        const char* toast;
        const char* nextSubtitle;
    } cases[] = {
        {"Off to Free Camera", StartOff, false, kRightKey, true, false, CameraModeFree,
         "Free Camera", "Free Camera"},
        {"refused: stays off but names the mode asked for", StartOff, true, kSelectKey, false, false,
         CameraModeNone, "Free Camera", "Off"},
        {"Free Camera to Off", StartFree, false, kLeftKey, false, false, CameraModeNone,
         "Camera off", "Off"},
        {"Free Camera to Sequence keeps the camera", StartFree, false, kRightKey, true, true,
         CameraModeSequence, "Camera Sequence", "Camera Sequence"},
        {"Off to Sequence, refused", StartOff, true, kLeftKey, false, false, CameraModeNone,
         "Camera Sequence", "Off"},
        {"Sequence to Free Camera", StartSequence, false, kLeftKey, true, false, CameraModeFree,
         "Free Camera", "Free Camera"},
        {"Sequence wraps to Off", StartSequence, false, kRightKey, false, false, CameraModeNone,
         "Camera off", "Off"},
    };
    for (const Case& c : cases) {
        leaveEveryMode();
        sim::world().refuseCameras = false;
        startIn(c.start);
        sim::world().refuseCameras = c.refuse;
        const std::vector<std::string> before = rowLabels(runPage(rootPage));
        // The tick of the switch still builds the layout it began with.
        EXPECT_EQ(rowLabels(runPage(rootPage, "Camera Mode", c.keys)), before) << c.what;
        EXPECT_EQ(freeCameraActive, c.freeCamera) << c.what;
        EXPECT_EQ(isSequenceMode(), c.sequence) << c.what;
        EXPECT_EQ(cameraMode, c.mode) << c.what;
        EXPECT_STREQ(menuStatusText(), c.toast) << c.what;
        EXPECT_EQ(runPage(rootPage).subtitle, c.nextSubtitle) << c.what;
    }
}

TEST_F(CameraPagesTest, RefusedCameraGivesTheOffLayoutOnTheNextTick) {
    sim::world().refuseCameras = true;
    runPage(rootPage, "Camera Mode", kRightKey);
    MenuFrame next = runPage(rootPage);
    EXPECT_EQ(rowLabels(next),
              (std::vector<std::string>{"Camera Mode", "", "World & Scene", "Appearance"}));
    EXPECT_EQ(valueOf(next, "Camera Mode"), "Off");
    EXPECT_STREQ(menuStatusText(), "Free Camera");
    EXPECT_EQ(cameraMode, CameraModeNone);
}

TEST_F(CameraPagesTest, SaveSettingsNeverReportsAFailedSaveAsSaved) {
    const std::string ini = fakePluginFolder() + "Quillow.ini";
    cameraOn();
    struct Case {
        bool blocked;  // a folder where the file should be: no write succeeds
        const char* toast;
    } cases[] = {{false, "Settings saved"}, {true, saveSettingsOutcome(false)}};
    for (const Case& c : cases) {
        fs::remove_all(ini);
        if (c.blocked) fs::create_directories(ini);
        menuToast("-");
        runPage(rootPage, "Save Settings", kSelectKey);
        EXPECT_STREQ(menuStatusText(), c.toast);
        if (c.blocked) EXPECT_STRNE(menuStatusText(), "Settings saved");
    }
    fs::remove_all(ini);
}

TEST_F(CameraPagesTest, ShakePresetRules) {
    struct Case {
        const char* what;
        int preset;
        bool enabled;
        PageKeys keys;
        int expectedPreset;
        bool expectedEnabled;
        float expectedAmp;
    } cases[] = {
        {"Subtle switches Enabled on", 0, false, kRightKey, 1, true, 0.15f},
        {"Off leaves Enabled off", 1, false, kLeftKey, 0, false, 0.0f},
        {"Off leaves Enabled on", 1, true, kLeftKey, 0, true, 0.0f},
        {"Earthquake applies its values", 3, false, kSelectKey, 4, true, 1.5f},
        {"Custom only marks the values", 4, false, kRightKey, 5, false, 1.5f},
        {"Custom wraps to Off, which applies", 5, true, kRightKey, 0, true, 0.0f},
    };
    for (const Case& c : cases) {
        shakeSettings = ShakeSettings{};
        applyShakePreset(c.preset < kShakePresetCount ? c.preset : 4);
        shakeSettings.preset = c.preset;
        shakeSettings.enabled = c.enabled;
        MenuFrame f = runPage(cameraEffectsPage, "Preset", c.keys);
        EXPECT_EQ(shakeSettings.preset, c.expectedPreset) << c.what;
        EXPECT_EQ(shakeSettings.enabled, c.expectedEnabled) << c.what;
        EXPECT_FLOAT_EQ(shakeSettings.amp, c.expectedAmp) << c.what;
        EXPECT_EQ(valueOf(f, "Preset"), kShakePresetNames[c.expectedPreset]) << c.what;
    }
}

TEST_F(CameraPagesTest, SteppingAShakeValueMakesThePresetCustom) {
    const char* const sliders[] = {"Base Amplitude",     "Base Frequency (Hz)",
                                   "Speed -> Amplitude", "Speed -> Frequency",
                                   "Rotation Weight",    "Position Weight"};
    for (const char* row : sliders) {
        shakeSettings = ShakeSettings{};
        runPage(cameraEffectsPage, "Preset", kRightKey);  // Subtle
        runPage(cameraEffectsPage, "Preset", kRightKey);  // Handheld
        ASSERT_EQ(shakeSettings.preset, 2);
        MenuFrame f = runPage(cameraEffectsPage, row, kLeftKey);
        EXPECT_EQ(shakeSettings.preset, 5) << row;
        // Every slider is on the page whichever one changed.
        for (const char* other : sliders) EXPECT_NE(findRow(f, other), nullptr) << other;
    }

    // A step at the end of a range changes nothing, so the preset stays.
    shakeSettings = ShakeSettings{};
    applyShakePreset(2);
    shakeSettings.amp = 3.0f;
    runPage(cameraEffectsPage, "Base Amplitude", kRightKey);
    EXPECT_EQ(shakeSettings.preset, 2);
}

TEST_F(CameraPagesTest, LensEditsThePoseAndRebuildsTheOrientation) {
    cameraPose = CameraPose{0, 0, 0, 0, 0, 0, 50};
    rebuildCameraOrientation();
    runPage(lensPage, "Lens Roll", kFineRightKey);
    EXPECT_FLOAT_EQ(cameraPose.roll, 10.0f);
    // Roll alone is a turn about the forward (y) axis.
    EXPECT_NEAR(cameraOrientation.y, std::sin(5.0 * std::numbers::pi / 180.0), 1e-5);

    cameraPose.fov = 130.0f;
    MenuFrame f = runPage(lensPage, "Field of View", kRightKey);
    EXPECT_FLOAT_EQ(cameraPose.fov, 130.0f);
    EXPECT_EQ(valueOf(f, "Field of View"), "130");
    cameraPose.roll = -180.0f;
    f = runPage(lensPage, "Lens Roll", kLeftKey);
    EXPECT_EQ(valueOf(f, "Lens Roll"), "-180");
}

TEST_F(CameraPagesTest, FollowTargetRowSaysWhetherTheTargetExists) {
    const uint64_t car = sim::world().entities[1].id;
    struct Case {
        int mode;
        bool seated;
        const char* shown;
    } cases[] = {{FollowNone, true, "-"},
                 {FollowPlayer, false, "found"},
                 {FollowPlayersVehicle, false, "none"},
                 {FollowPlayersVehicle, true, "found"}};
    for (const Case& c : cases) {
        followSettings.mode = c.mode;
        sim::world().playerVehicle = c.seated ? car : 0;
        EXPECT_EQ(valueOf(runPage(followTargetPage), "Target"), c.shown) << c.mode;
    }
}

TEST_F(CameraPagesTest, SnapCameraToPlayerOnlyWhileTheFreeCameraIsOn) {
    sim::player().position = {10, 20, 5};
    cameraPose.x = 1;
    cameraPose.y = 2;
    cameraPose.z = 3;
    runPage(miscPage, "Snap Camera to Player", kSelectKey);
    EXPECT_FLOAT_EQ(cameraPose.x, 1);
    EXPECT_FLOAT_EQ(cameraPose.y, 2);
    EXPECT_FLOAT_EQ(cameraPose.z, 3);

    cameraOn();
    ASSERT_TRUE(freeCameraActive);
    runPage(miscPage, "Snap Camera to Player", kSelectKey);
    EXPECT_FLOAT_EQ(cameraPose.x, 10);
    EXPECT_FLOAT_EQ(cameraPose.y, 20);
    EXPECT_FLOAT_EQ(cameraPose.z, 7);
}

TEST_F(CameraPagesTest, MiscInfoRowsShowTheConnectorState) {
    struct Case {
        bool connected, session;
        const char* shown;
    } cases[] = {{false, false, "not found"},
                 {false, true, "not found"},
                 {true, false, "connected"},
                 {true, true, "session active"}};
    for (const Case& c : cases) {
        igcs.connected = c.connected;
        igcs.sessionActive = c.session;
        EXPECT_EQ(valueOf(runPage(miscPage), "IGCS Connector"), c.shown);
    }
}

TEST_F(CameraPagesTest, WorldSpeedLoggingIsStoredAndLogged) {
    worldSpeedLogging = false;
    runPage(miscPage, "Log World-Speed State", kSelectKey);
    EXPECT_TRUE(worldSpeedLogging.load());
    std::string log = fakeReadPluginFile("Quillow.log");
    EXPECT_NE(log.find("probe: on"), std::string::npos);
    MenuFrame f = runPage(miscPage, "Log World-Speed State", kRightKey);
    EXPECT_FALSE(worldSpeedLogging.load());
    EXPECT_FALSE(findRow(f, "Log World-Speed State")->on);
    EXPECT_NE(fakeReadPluginFile("Quillow.log").find("probe: off", log.size()),
              std::string::npos);
    setInputThreadLongLife(false);
}

// --- The menu tick on live input --------------------------------------------------

namespace {

uint16_t g_padButtons;
int32_t padWithButtons(PadGamepad* pad) {
    *pad = PadGamepad{};
    pad->buttons = g_padButtons;
    return 1;
}

// One script tick's input and menu steps with these pad buttons held.
void tickWithPad(uint16_t buttons) {
    g_padButtons = buttons;
    inputTick();
    MenuTickResult result = menuTick(MenuModes{freeCameraActive, isSequenceMode()});
    if (result.padExit) leaveCameraModes();
}

}  // namespace

TEST_F(CameraPagesTest, MenuTickReadsTheModeAndLeavesEveryModeOnPadExit) {
    fakeSetFocus(true);
    fakePadSetGetPadState(padWithButtons);
    padSetUp();
    menuSetUpWithRoot(rootPage);
    tickWithPad(0);

    cameraOn();
    enterSequenceMode();
    cameraMode = CameraModeSequence;
    // LB, then RB as well: the menu opens on the root page, which reads the mode.
    tickWithPad(PadLB);
    tickWithPad(PadLB | PadRB);
    ASSERT_TRUE(menuOpen());
    EXPECT_STREQ(menuModeLine(), "Mode: Camera Sequence");
    tickWithPad(PadLB);
    tickWithPad(PadLB | PadRB);
    ASSERT_FALSE(menuOpen());

    // LB held, then B: out of every mode with the menu closed.
    tickWithPad(0);
    tickWithPad(PadLB);
    tickWithPad(PadLB | PadB);
    EXPECT_FALSE(isSequenceMode());
    EXPECT_FALSE(freeCameraActive);
    EXPECT_EQ(cameraMode, CameraModeNone);

    fakePadSetGetPadState(nullptr);
    padSetUp();
}
