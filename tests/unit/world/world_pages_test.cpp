// The World & Scene and Appearance pages: the settings-file buttons (save,
// reload, the two-step reset) and the edges of the menu layout and colour rows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/root_page.h"
#include "app/settings_table.h"
#include "camera/camera_settings.h"
#include "core/settings.h"
#include "menu/menu.h"
#include "menu/menu_settings.h"
#include "sequence/sequence_settings.h"
#include "support/fake_platform.h"
#include "support/page_runner.h"
#include "support/sim_plugin.h"
#include "world/world_pages.h"
#include "world/world_settings.h"

namespace fs = std::filesystem;

namespace {


std::string iniPath() { return fakePluginFolder() + "Quillow.ini"; }

class WorldPagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::remove_all(iniPath());
        cameraSettings = CameraSettings{};
        worldSettings = WorldSettings{};
        uiSettings = UiSettings{};
        sequenceSettings = SequenceSettings{};
        installSettingsTable();
        snapshotSettingDefaults();
    }
    void TearDown() override {
        resetSettingsToDefaults();
        fs::remove_all(iniPath());
    }
};

}  // namespace

TEST_F(WorldPagesTest, ResetToDefaultsAsksTwiceAndRestoresEverySetting) {
    const char* reset = "Reset to Defaults";
    worldSettings.hidePlayer = false;
    cameraSettings.speed = 7.5f;
    uiSettings.accentR = 5;
    uiSettings.selTextB = 0;
    uiSettings.menuPosX = 0.5f;
    sequenceSettings.timeLabels = 4;
    menuToast("-");

    // One press arms it for 3 s and changes nothing.
    runPage(worldScenePage, reset, kSelectKey, 1000.0);
    EXPECT_NE(findRow(runPage(worldScenePage, nullptr, kNoKeys, 1000.02), armedLabel(reset)), nullptr);
    EXPECT_NE(findRow(runPage(worldScenePage, nullptr, kNoKeys, 1002.9), armedLabel(reset)), nullptr);
    EXPECT_NE(findRow(runPage(worldScenePage, nullptr, kNoKeys, 1003.0), reset), nullptr);
    EXPECT_FALSE(worldSettings.hidePlayer);
    EXPECT_EQ(uiSettings.accentR, 5);
    EXPECT_STREQ(menuStatusText(), "-");

    // A second press inside the window resets, in memory only.
    runPage(worldScenePage, reset, kSelectKey, 1010.0);
    runPage(worldScenePage, reset, kSelectKey, 1012.5);
    const UiSettings ui{};
    EXPECT_TRUE(worldSettings.hidePlayer);
    EXPECT_FLOAT_EQ(cameraSettings.speed, 1.0f);
    EXPECT_EQ(uiSettings.accentR, ui.accentR);
    EXPECT_EQ(uiSettings.selTextB, ui.selTextB);
    EXPECT_FLOAT_EQ(uiSettings.menuPosX, ui.menuPosX);
    EXPECT_EQ(sequenceSettings.timeLabels, 2);
    EXPECT_STREQ(menuStatusText(), "Settings reset to defaults");
    EXPECT_FALSE(fs::exists(iniPath()));
    EXPECT_NE(findRow(runPage(worldScenePage, nullptr, kNoKeys, 1012.6), reset), nullptr);
}

TEST_F(WorldPagesTest, ReloadSettingsReadsTheFileAndAlwaysConfirms) {
    struct Case {
        const char* file;  // null: no file
        float menuScale;
    } cases[] = {{nullptr, 1.25f}, {"[UI]\nMenuScale=1.5\n", 1.5f}};
    for (const Case& c : cases) {
        fs::remove_all(iniPath());
        if (c.file) std::ofstream(iniPath(), std::ios::binary) << c.file;
        uiSettings.menuScale = 1.25f;
        menuToast("-");
        runPage(worldScenePage, "Reload Settings", kSelectKey);
        EXPECT_FLOAT_EQ(uiSettings.menuScale, c.menuScale);
        EXPECT_STREQ(menuStatusText(), "Settings reloaded");
    }
}

TEST_F(WorldPagesTest, SaveButtonsNeverReportAFailedSaveAsSaved) {
    struct Case {
        PageFn page;
        const char* row;
        bool blocked;  // a folder where the file should be: no write succeeds
        const char* toast;
    } cases[] = {
        {worldScenePage, "Save Settings to INI", false, "Settings saved"},
        {worldScenePage, "Save Settings to INI", true, saveSettingsOutcome(false)},
        {appearancePage, "Save Appearance to INI", false, "Appearance saved"},
        {appearancePage, "Save Appearance to INI", true, saveSettingsOutcome(false)},
    };
    for (const Case& c : cases) {
        fs::remove_all(iniPath());
        if (c.blocked) fs::create_directories(iniPath());
        uiSettings.accentG = 125;
        menuToast("-");
        runPage(c.page, c.row, kSelectKey);
        EXPECT_STREQ(menuStatusText(), c.toast) << c.row;
        if (c.blocked) {
            EXPECT_STRNE(menuStatusText(), "Settings saved") << c.row;
        } else {
            EXPECT_NE(fakeReadPluginFile("Quillow.ini").find("AccentG=125"), std::string::npos)
                << c.row;
        }
    }
}

TEST_F(WorldPagesTest, LayoutAndColourRowsAtTheirEnds) {
    struct IntCase {
        const char* row;
        int* value;
        int start;
        PageKeys keys;
        int expected;
    } ints[] = {
        {"Accent Red", &uiSettings.accentR, 255, kRightKey, 0},
        {"Bg Green", &uiSettings.bgG, 0, kLeftKey, 255},
        {"Selected Bg Blue", &uiSettings.selB, 95, kRightKey, 100},
        {"Selected Text Blue", &uiSettings.selTextB, 250, kRightKey, 255},
    };
    for (const IntCase& c : ints) {
        *c.value = c.start;
        MenuFrame f = runPage(menuColoursPage, c.row, c.keys);
        EXPECT_EQ(*c.value, c.expected) << c.row;
        EXPECT_EQ(findRow(f, c.row)->value, std::to_string(c.expected)) << c.row;
    }

    struct FloatCase {
        const char* row;
        float* value;
        float start;
        PageKeys keys;
        float expected;
        const char* shown;
    } floats[] = {
        {"Menu Scale", &uiSettings.menuScale, 0.5f, kLeftKey, 0.5f, "0.50"},
        {"Menu Scale", &uiSettings.menuScale, 0.9f, kFineLeftKey, 0.5f, "0.50"},
        {"Menu Scale", &uiSettings.menuScale, 2.0f, kRightKey, 2.0f, "2.00"},
        {"Menu Position X", &uiSettings.menuPosX, 0.025f, kRightKey, 0.03f, "0.030"},
        {"Menu Position Y", &uiSettings.menuPosY, 0.6f, kRightKey, 0.6f, "0.600"},
    };
    for (const FloatCase& c : floats) {
        *c.value = c.start;
        MenuFrame f = runPage(menuLayoutPage, c.row, c.keys);
        EXPECT_NEAR(*c.value, c.expected, 1e-6f) << c.row << " from " << c.start;
        EXPECT_EQ(findRow(f, c.row)->value, c.shown) << c.row << " from " << c.start;
    }
}
