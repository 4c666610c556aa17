// The World & Scene and Appearance pages: the settings-file buttons (save,
// reload, the two-step reset) and the edges of the menu layout and colour rows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "camera/camera_settings.h"
#include "core/settings.h"
#include "menu/menu.h"
#include "menu/menu_settings.h"
#include "menu/world_pages.h"
#include "sequence/sequence_settings.h"
#include "support/fake_platform.h"
#include "world/world_settings.h"

namespace fs = std::filesystem;

namespace {

struct Keys {
    bool left, right, select, fine;
};
constexpr Keys kNone{false, false, false, false};
constexpr Keys kLeft{true, false, false, false};
constexpr Keys kRight{false, true, false, false};
constexpr Keys kSelect{false, false, true, false};
constexpr Keys kFineLeft{true, false, false, true};

// The label a confirm button shows while it is armed.
std::string armed(const char* label) { return std::string(label) + " (press again)"; }

// One call of a page as the driver makes it at `now`: the cursor on the
// selectable row labelled `row` (or its armed form; on none when null).
MenuFrame runPage(PageFn page, const char* row = nullptr, Keys keys = kNone, double now = 0) {
    int index = -1;
    if (row) {
        MenuFrame probe;
        probe.selected = -1;
        probe.now = now;
        page(probe);
        int n = 0;
        for (const MenuItem& item : probe.items) {
            if (!item.selectable) continue;
            if (item.label == row || item.label == armed(row)) index = n;
            n++;
        }
        if (index < 0) ADD_FAILURE() << "no row \"" << row << "\"";
    }
    MenuFrame f;
    f.selected = index;
    f.left = keys.left;
    f.right = keys.right;
    f.select = keys.select;
    f.fine = keys.fine;
    f.now = now;
    page(f);
    return f;
}

const MenuItem* findRow(const MenuFrame& f, const std::string& label) {
    for (const MenuItem& item : f.items)
        if (item.label == label) return &item;
    return nullptr;
}

std::string iniPath() { return fakePluginFolder() + "Quillow.ini"; }

class WorldPagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::remove_all(iniPath());
        cameraSettings = CameraSettings{};
        worldSettings = WorldSettings{};
        uiSettings = UiSettings{};
        sequenceSettings = SequenceSettings{};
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
    runPage(worldScenePage, reset, kSelect, 1000.0);
    EXPECT_NE(findRow(runPage(worldScenePage, nullptr, kNone, 1000.02), armed(reset)), nullptr);
    EXPECT_NE(findRow(runPage(worldScenePage, nullptr, kNone, 1002.9), armed(reset)), nullptr);
    EXPECT_NE(findRow(runPage(worldScenePage, nullptr, kNone, 1003.0), reset), nullptr);
    EXPECT_FALSE(worldSettings.hidePlayer);
    EXPECT_EQ(uiSettings.accentR, 5);
    EXPECT_STREQ(menuStatusText(), "-");

    // A second press inside the window resets, in memory only.
    runPage(worldScenePage, reset, kSelect, 1010.0);
    runPage(worldScenePage, reset, kSelect, 1012.5);
    const UiSettings ui{};
    EXPECT_TRUE(worldSettings.hidePlayer);
    EXPECT_FLOAT_EQ(cameraSettings.speed, 1.0f);
    EXPECT_EQ(uiSettings.accentR, ui.accentR);
    EXPECT_EQ(uiSettings.selTextB, ui.selTextB);
    EXPECT_FLOAT_EQ(uiSettings.menuPosX, ui.menuPosX);
    EXPECT_EQ(sequenceSettings.timeLabels, 2);
    EXPECT_STREQ(menuStatusText(), "Settings reset to defaults");
    EXPECT_FALSE(fs::exists(iniPath()));
    EXPECT_NE(findRow(runPage(worldScenePage, nullptr, kNone, 1012.6), reset), nullptr);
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
        runPage(worldScenePage, "Reload Settings", kSelect);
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
        runPage(c.page, c.row, kSelect);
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
        Keys keys;
        int expected;
    } ints[] = {
        {"Accent Red", &uiSettings.accentR, 255, kRight, 0},
        {"Bg Green", &uiSettings.bgG, 0, kLeft, 255},
        {"Selected Bg Blue", &uiSettings.selB, 95, kRight, 100},
        {"Selected Text Blue", &uiSettings.selTextB, 250, kRight, 255},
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
        Keys keys;
        float expected;
        const char* shown;
    } floats[] = {
        {"Menu Scale", &uiSettings.menuScale, 0.5f, kLeft, 0.5f, "0.50"},
        {"Menu Scale", &uiSettings.menuScale, 0.9f, kFineLeft, 0.5f, "0.50"},
        {"Menu Scale", &uiSettings.menuScale, 2.0f, kRight, 2.0f, "2.00"},
        {"Menu Position X", &uiSettings.menuPosX, 0.025f, kRight, 0.03f, "0.030"},
        {"Menu Position Y", &uiSettings.menuPosY, 0.6f, kRight, 0.6f, "0.600"},
    };
    for (const FloatCase& c : floats) {
        *c.value = c.start;
        MenuFrame f = runPage(menuLayoutPage, c.row, c.keys);
        EXPECT_NEAR(*c.value, c.expected, 1e-6f) << c.row << " from " << c.start;
        EXPECT_EQ(findRow(f, c.row)->value, c.shown) << c.row << " from " << c.start;
    }
}
