// The Phone Camera page: its rows and texts, the connection help with the
// configured port, the take button following the take wherever it was
// started, Recenter, and the settings rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camera/camera.h"
#include "menu/menu.h"
#include "phone/phone_drive.h"
#include "phone/phone_link.h"
#include "phone/phone_pages.h"
#include "phone/phone_settings.h"
#include "phone/phone_take.h"
#include "support/fake_phone_server.h"
#include "support/page_runner.h"

namespace {

class PhonePage : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        fakeResetPhoneServer();
        resetPhoneDrive();
        phoneTake = PhoneTakeState{};
        phoneSettings = PhoneSettings{};
        freeCameraActive = false;
    }
    static std::string valueOf(const MenuFrame& f, const char* label) {
        const MenuItem* item = findRow(f, label);
        return item ? item->value : "(no row)";
    }
};

}  // namespace

TEST_F(PhonePage, ShowsEveryRowWithTheConnectionHelpForThePort) {
    MenuFrame f = runPage(phoneCameraPage);
    EXPECT_EQ(f.subtitle, "Phone Camera");
    EXPECT_EQ(rowLabels(f),
              (std::vector<std::string>{"Enabled", "Status", "PC (once per cable)", "Phone (Chrome)",
                                        "Shot", "Record Take", "Recenter", "Movement",
                                        "Movement Scale", "Smoothing", "Level Horizon",
                                        "Zoom From Phone", "Setup", "Roll Correction", "Record Rate",
                                        "Stream Buffer", "Allow Wi-Fi Connections", "",
                                        "Save Settings"}));
    EXPECT_EQ(valueOf(f, "PC (once per cable)"), "adb reverse tcp:8790 tcp:8790");
    EXPECT_EQ(valueOf(f, "Phone (Chrome)"), "localhost:8790");
    EXPECT_EQ(valueOf(f, "Status"), "Starting");
    EXPECT_EQ(valueOf(f, "Movement"), "Phone (walk around)");
    EXPECT_EQ(valueOf(f, "Movement Scale"), "1.0x");
    EXPECT_EQ(valueOf(f, "Smoothing"), "0.00 s");
    EXPECT_EQ(valueOf(f, "Roll Correction"), "None");
    EXPECT_EQ(valueOf(f, "Record Rate"), "30 / s");
    EXPECT_EQ(valueOf(f, "Stream Buffer"), "50 ms");
    EXPECT_EQ(valueOf(f, "Record Take"), "");
    EXPECT_EQ(findRow(f, "Stream Buffer")->help,
              "Minimum hold-back of the phone's stream. It grows by itself on a shaky connection (up "
              "to 250 ms); lower = less lag on a good one.");

    phoneSettings.port = 9123;
    phoneLink.phoneListening = true;
    f = runPage(phoneCameraPage);
    EXPECT_EQ(valueOf(f, "PC (once per cable)"), "adb reverse tcp:9123 tcp:9123");
    EXPECT_EQ(valueOf(f, "Phone (Chrome)"), "localhost:9123");
    EXPECT_EQ(valueOf(f, "Status"), "Waiting for the phone");
}

TEST_F(PhonePage, TheTakeButtonFollowsTheTakeAndRecenterAsksForIt) {
    phoneTake.recording = true;  // as if the phone's record button had started it
    MenuFrame f = runPage(phoneCameraPage);
    EXPECT_NE(findRow(f, "Stop Recording"), nullptr);
    EXPECT_EQ(findRow(f, "Record Take"), nullptr);
    phoneTake.recording = false;
    runPage(phoneCameraPage, "Record Take", kSelectKey);  // no camera: nothing starts
    EXPECT_FALSE(phoneTake.recording);

    runPage(phoneCameraPage, "Recenter", kSelectKey);
    EXPECT_TRUE(phoneDrive.recenterRequest);
}

TEST_F(PhonePage, TheSettingsRowsEditThePhoneSettings) {
    runPage(phoneCameraPage, "Movement", kRightKey);
    EXPECT_EQ(phoneSettings.moveMode, 1);
    runPage(phoneCameraPage, "Movement Scale", kFineRightKey);
    EXPECT_FLOAT_EQ(phoneSettings.scale, 2);
    runPage(phoneCameraPage, "Roll Correction", kLeftKey);
    EXPECT_EQ(phoneSettings.rollTurn, 3);
    EXPECT_EQ(valueOf(runPage(phoneCameraPage), "Roll Correction"), "-90");
    runPage(phoneCameraPage, "Record Rate", kRightKey);
    EXPECT_FLOAT_EQ(phoneSettings.recordRate, 35);
    runPage(phoneCameraPage, "Stream Buffer", kFineLeftKey);
    EXPECT_FLOAT_EQ(phoneSettings.streamBufferMs, 0);
    runPage(phoneCameraPage, "Level Horizon", kSelectKey);
    EXPECT_TRUE(phoneSettings.levelHorizon);
    runPage(phoneCameraPage, "Allow Wi-Fi Connections", kSelectKey);
    EXPECT_TRUE(phoneSettings.allowNetwork);
    runPage(phoneCameraPage, "Enabled", kSelectKey);
    EXPECT_FALSE(phoneSettings.enabled);
    EXPECT_EQ(valueOf(runPage(phoneCameraPage), "Status"), "Off");
}
