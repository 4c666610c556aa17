// "Quillow.ini" through the settings table: conversions, formats, load, save,
// reset and the camera state entry. Natively against the stand-in INI
// functions, under Wine against the system's own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/settings_table.h"
#include "camera/camera_settings.h"
#include "core/key_settings.h"
#include "core/log.h"
#include "core/platform.h"
#include "core/settings.h"
#include "menu/menu_settings.h"
#include "render/render_settings.h"
#include "support/fake_platform.h"
#include "support/working_folder.h"

namespace fs = std::filesystem;

namespace {

std::string iniPath() { return fakePluginFolder() + "Quillow.ini"; }

void writeIni(const std::string& text) {
    std::ofstream out(iniPath(), std::ios::binary | std::ios::trunc);
    out << text;
}

int countOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::remove_all(iniPath());
        installSettingsTable();
        snapshotSettingDefaults();
    }
    void TearDown() override {
        resetSettingsToDefaults();
        fs::remove_all(iniPath());
    }
};

// The plug-in file where the test puts it, the table installed; afterwards
// everything is as the other tests expect it.
class SettingsFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        installSettingsTable();
        snapshotSettingDefaults();
    }
    void TearDown() override {
        resetSettingsToDefaults();
        placeModuleAt(nullptr);
    }
    static void placeModuleAt(const char* path) {
        fakeSetModuleFileName(path);
        forgetPluginFolder();
    }
};

}  // namespace

TEST(SettingValues, TextsConvertByType) {
    struct IntCase {
        const char* text;
        int value;
    };
    const IntCase ints[] = {{"112", 112},       {"0x70", 112},          {"0160", 112},
                            {"-5", -5},         {"abc", 0},             {"12abc", 12},
                            {"99999999999", 2147483647}, {"-99999999999", -2147483647 - 1}};
    for (const IntCase& c : ints) EXPECT_EQ(parseSettingInt(c.text), c.value) << c.text;

    struct FloatCase {
        const char* text;
        float value;
    };
    const FloatCase floats[] = {{"0.025", 0.025f}, {"1", 1.0f},   {"-3.5e2", -350.0f},
                                {"abc", 0.0f},     {"nan", 0.0f}, {"inf", 0.0f},
                                {"-infinity", 0.0f}, {"1e300", 0.0f}, {"1e-300", 0.0f}};
    for (const FloatCase& c : floats) {
        float v = parseSettingFloat(c.text);
        EXPECT_TRUE(std::isfinite(v)) << c.text;
        EXPECT_FLOAT_EQ(v, c.value) << c.text;
    }

    struct BoolCase {
        const char* text;
        bool value;
    };
    const BoolCase bools[] = {{"1", true}, {"0", false}, {"true", false}, {"2", true},
                              {"-1", true}, {"yes", false}};
    for (const BoolCase& c : bools) EXPECT_EQ(parseSettingBool(c.text), c.value) << c.text;
}

TEST(SettingValues, WrittenForms) {
    struct Case {
        SettingEntry entry;
        const char* text;
    };
    float f1 = 1.0f, f2 = 0.025f, f3 = 30.0f, f4 = 123456.0f;
    int key = 0x70, narrow = 5, plain = 8790;
    bool on = true, off = false;
    const Case cases[] = {
        {{"Camera", "Speed", SettingType::Float, &f1}, "1"},
        {{"UI", "MenuPosX", SettingType::Float, &f2}, "0.025"},
        {{"Render", "Fps", SettingType::Float, &f3}, "30"},
        {{"Render", "Fps", SettingType::Float, &f4}, "1.235e+05"},
        {{"Keys", "MenuKey", SettingType::Int, &key}, "0x70"},
        {{"Keys", "Stop", SettingType::Int, &narrow}, "0x05"},
        {{"Phone", "Port", SettingType::Int, &plain}, "8790"},
        {{"Camera", "ShowHud", SettingType::Bool, &on}, "1"},
        {{"Camera", "LockHeight", SettingType::Bool, &off}, "0"},
    };
    for (const Case& c : cases) {
        char out[64];
        formatSetting(c.entry, out, sizeof out);
        EXPECT_STREQ(out, c.text) << c.entry.key;
    }
}

TEST(SettingsTable, HasUniqueRowsInFileOrder) {
    const SettingEntry* t = quillowSettingsTable();
    EXPECT_STREQ(t[0].key, "MenuPosX");
    EXPECT_STREQ(t[kSettingCount - 1].key, "Redo");
    for (int i = 0; i < kSettingCount; i++)
        for (int j = i + 1; j < kSettingCount; j++) {
            EXPECT_FALSE(std::string(t[i].section) == t[j].section &&
                         std::string(t[i].key) == t[j].key)
                << t[i].section << " " << t[i].key;
            EXPECT_NE(t[i].variable, t[j].variable) << t[i].key << " and " << t[j].key;
        }
}

TEST_F(SettingsTest, MissingFileKeepsDefaultsAndLogsNothing) {
    std::string logBefore = fakeReadPluginFile("Quillow.log");
    cameraSettings.speed = 2.5f;
    loadSettings();
    EXPECT_FLOAT_EQ(cameraSettings.speed, 2.5f);
    EXPECT_EQ(fakeReadPluginFile("Quillow.log"), logBefore);
    EXPECT_FALSE(fs::exists(iniPath()));
}

TEST_F(SettingsTest, LoadReadsEachTypeAndLeavesMissingOrEmptyKeysAlone) {
    writeIni("[Keys]\r\nMenuKey=112\r\nFreezeKey=0x47\r\n"
             "[Camera]\r\nInvertMouseY=true\r\nLockHeight=1\r\nSpeed=2.5\r\nZoomSpeed=\r\n"
             "Sensitivity=nan\r\n"
             "[UI]\r\nMenuPosX=0.1\r\n");
    cameraSettings.invertMouseY = true;
    cameraSettings.zoomSpeed = 3.0f;
    loadSettings();
    EXPECT_EQ(keySettings.menuKey, 0x70);
    EXPECT_EQ(keySettings.freezeKey, 0x47);
    EXPECT_FALSE(cameraSettings.invertMouseY);  // "true" is not a number
    EXPECT_TRUE(cameraSettings.lockHeight);
    EXPECT_FLOAT_EQ(cameraSettings.speed, 2.5f);
    EXPECT_FLOAT_EQ(cameraSettings.zoomSpeed, 3.0f);  // empty value: unchanged
    EXPECT_FLOAT_EQ(cameraSettings.sensitivity, 0.0f);
    EXPECT_FLOAT_EQ(uiSettings.menuPosX, 0.1f);
    EXPECT_EQ(renderSettings.jpegQuality, 90);  // absent: unchanged
    EXPECT_NE(fakeReadPluginFile("Quillow.log").find("settings: loaded " + iniPath() + "\n"),
              std::string::npos);
}

TEST_F(SettingsTest, SaveWritesAllEntriesAndLoadReadsThemBack) {
    keySettings.menuKey = 112;
    cameraSettings.speed = 4.0f;
    uiSettings.accentR = 7;
    cameraSettings.showHud = false;
    ASSERT_TRUE(saveSettings());
    std::string ini = fakeReadPluginFile("Quillow.ini");
    EXPECT_EQ(countOf(ini, "="), kSettingCount);
    EXPECT_NE(ini.find("MenuKey=0x70"), std::string::npos);
    EXPECT_NE(ini.find("MenuPosX=0.025"), std::string::npos);
    EXPECT_NE(ini.find("Fps=30"), std::string::npos);

    resetSettingsToDefaults();
    EXPECT_FLOAT_EQ(cameraSettings.speed, 1.0f);
    loadSettings();
    EXPECT_FLOAT_EQ(cameraSettings.speed, 4.0f);
    EXPECT_EQ(uiSettings.accentR, 7);
    EXPECT_FALSE(cameraSettings.showHud);
    EXPECT_EQ(keySettings.menuKey, 0x70);
}

TEST_F(SettingsTest, ResetThenReloadRestoresTheFileValues) {
    writeIni("[Drone]\r\nDrag=9\r\n[Follow]\r\nMode=2\r\n");
    loadSettings();
    ASSERT_FLOAT_EQ(droneSettings.drag, 9.0f);
    resetSettingsToDefaults();
    EXPECT_FLOAT_EQ(droneSettings.drag, 3.0f);
    EXPECT_EQ(followSettings.mode, 0);
    loadSettings();
    EXPECT_FLOAT_EQ(droneSettings.drag, 9.0f);
    EXPECT_EQ(followSettings.mode, 2);
}

TEST_F(SettingsTest, AFailedSaveIsReported) {
    fs::create_directories(iniPath());  // a folder where the file should be: no write can succeed
    EXPECT_FALSE(saveSettings());
    EXPECT_STREQ(saveSettingsOutcome(false), "Settings not saved: the file is read-only or locked");
    EXPECT_STREQ(saveSettingsOutcome(true), "Settings saved");
}

TEST_F(SettingsTest, CameraActiveFlagRoundTripsOutsideTheTable) {
    EXPECT_FALSE(readCameraActiveFlag());
    writeCameraActiveFlag(true);
    EXPECT_TRUE(readCameraActiveFlag());
    EXPECT_NE(fakeReadPluginFile("Quillow.ini").find("[State]"), std::string::npos);
    EXPECT_NE(fakeReadPluginFile("Quillow.ini").find("CameraActive=1"), std::string::npos);
    ASSERT_TRUE(saveSettings());  // the table's save leaves the entry alone
    EXPECT_TRUE(readCameraActiveFlag());
    writeCameraActiveFlag(false);
    EXPECT_FALSE(readCameraActiveFlag());
}

TEST_F(SettingsFolderTest, AFolderOverMaxPathHoldsTheSettingsAndTheCameraFlag) {
    std::string folder = fakeLongFolder(300);
    placeModuleAt((folder + "Quillow.asi").c_str());
    cameraSettings.speed = 4.0f;
    ASSERT_TRUE(saveSettings());
    EXPECT_NE(fakeReadFile(folder + "Quillow.ini").find("Speed=4"), std::string::npos);
    resetSettingsToDefaults();
    loadSettings();
    EXPECT_FLOAT_EQ(cameraSettings.speed, 4.0f);
    std::string loaded = "settings: loaded " + folder + "Quillow.ini";
    EXPECT_NE(fakeReadFile(folder + "Quillow.log").find(loaded), std::string::npos);
    writeCameraActiveFlag(true);
    EXPECT_TRUE(readCameraActiveFlag());
    EXPECT_NE(fakeReadFile(folder + "Quillow.ini").find("CameraActive=1"), std::string::npos);
}

TEST_F(SettingsFolderTest, AnUnknownFolderNeitherReadsNorWritesSettings) {
    FreshWorkingFolder workingFolder;
    // What a bare "Quillow.ini" would read here: none of it may be taken.
    {
        std::ofstream ini(workingFolder.path() + "/Quillow.ini", std::ios::binary);
        ini << "[Camera]\r\nSpeed=9\r\n[State]\r\nCameraActive=1\r\n";
    }
    std::vector<std::string> before = bareNameFiles({workingFolder.path(), fakePluginFolder()});
    placeModuleAt("");
    loadSettings();
    EXPECT_FLOAT_EQ(cameraSettings.speed, 1.0f);
    EXPECT_FALSE(readCameraActiveFlag());
    cameraSettings.speed = 2.0f;
    EXPECT_FALSE(saveSettings());
    EXPECT_STREQ(saveSettingsOutcome(false), "Settings not saved: the plug-in folder is unknown");
    writeCameraActiveFlag(true);
    EXPECT_EQ(bareNameFiles({workingFolder.path(), fakePluginFolder()}), before);
}
