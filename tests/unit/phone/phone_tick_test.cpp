// The phone tick: when the server is started, retried and restarted by the
// [Phone] settings, what the log says of a taken port, and the status the
// phone is sent while it is connected.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "camera/camera.h"
#include "camera/flight.h"
#include "camera/frame_timing.h"
#include "core/log.h"
#include "phone/phone_drive.h"
#include "phone/phone_link.h"
#include "phone/phone_settings.h"
#include "phone/phone_take.h"
#include "sequence/sequence.h"
#include "phone/phone_tick.h"
#include "support/fake_phone_server.h"
#include "support/fake_platform.h"

namespace {

class PhoneTick : public ::testing::Test {
protected:
    void SetUp() override {
        fakeResetPhoneServer();
        resetPhoneDrive();
        resetPhoneTick();
        phoneTake = PhoneTakeState{};
        phoneSettings = PhoneSettings{};
        freeCameraActive = false;
        cameraPose = CameraPose{0, 0, 0, 0, 0, 0, 50};
        fakeAdvanceMs(10000);  // past any restart time an earlier test left
        logStart = log().size();
    }
    void TearDown() override {
        fakeResetPhoneServer();
        resetPhoneDrive();
        phoneTake = PhoneTakeState{};
        phoneSettings = PhoneSettings{};
        freeCameraActive = false;
    }
    static std::string log() { return fakeReadPluginFile("Quillow.log"); }
    // What was logged since the test began.
    std::string newLog() const { return log().substr(logStart); }
    static int count(const std::string& text, const std::string& part) {
        int n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
        return n;
    }
    // Ticks every 16 ms for the given time; returns the listen attempts.
    static std::vector<HttpPolicy> runFor(double seconds) {
        for (int i = 0; i < (int)(seconds * 1000 / 16 + 0.5); i++) {
            fakeAdvanceMs(16);
            phoneTick();
        }
        return fakeTakeListenAttempts();
    }
    static std::string takeStatus() {
        char out[kPhoneStatusMax];
        size_t n = phoneTakeStatus(out, sizeof out);
        return std::string(out, n);
    }
    static void intake(const char* m) { phoneIntake(m, strlen(m), 0); }
    size_t logStart = 0;
};

}  // namespace

TEST_F(PhoneTick, ATakenPortIsSaidOncePerStreakAndTriedAgainEveryFiveSeconds) {
    fakeSetListenResult(ListenResult::PortTaken);
    EXPECT_EQ(runFor(0.1).size(), 1u) << "tried at the first tick";
    EXPECT_TRUE(phoneLink.portInUse);
    EXPECT_EQ(runFor(4.8).size(), 0u) << "no busy loop";
    EXPECT_EQ(runFor(0.3).size(), 1u) << "again 5 s later";
    EXPECT_EQ(runFor(20).size(), 4u);
    EXPECT_EQ(count(newLog(), "phone: can't listen on port 8790 (in use?): retrying every 5 s"), 1);

    fakeSetListenResult(ListenResult::Listening);
    std::vector<HttpPolicy> attempts = runFor(5);
    ASSERT_EQ(attempts.size(), 1u);
    EXPECT_EQ(attempts[0].port, 8790);
    EXPECT_FALSE(attempts[0].allowNetwork);
    EXPECT_TRUE(phoneLink.phoneListening);
    EXPECT_FALSE(phoneLink.portInUse) << "a successful start ends the streak";
    EXPECT_EQ(count(newLog(), "phone: serving http://localhost:8790\n"), 1);

    // The server ends (a stop, say) and the port is taken again: a new streak, a new line.
    phoneLink.phoneListening = false;
    fakeSetListenResult(ListenResult::PortTaken);
    runFor(6);
    EXPECT_EQ(count(newLog(), "phone: can't listen on port 8790"), 2);
}

TEST_F(PhoneTick, ChangedSettingsStopTheServerAndStartItAgainAFewTenthsLater) {
    runFor(0.1);
    ASSERT_TRUE(phoneLink.phoneListening);

    phoneSettings.port = 8795;
    runFor(0.05);
    EXPECT_TRUE(phoneLink.phoneStopRequest);
    phoneLink.phoneListening = false;  // the server thread ends
    EXPECT_EQ(runFor(0.15).size(), 0u);
    std::vector<HttpPolicy> attempts = runFor(0.2);
    ASSERT_EQ(attempts.size(), 1u) << "0.3 s after the stop";
    EXPECT_EQ(attempts[0].port, 8795);
    EXPECT_FALSE(phoneLink.phoneStopRequest) << "the new server runs";

    phoneSettings.allowNetwork = true;
    runFor(0.05);
    EXPECT_TRUE(phoneLink.phoneStopRequest);
    phoneLink.phoneListening = false;
    attempts = runFor(0.5);
    ASSERT_EQ(attempts.size(), 1u);
    EXPECT_TRUE(attempts[0].allowNetwork);
    EXPECT_EQ(count(newLog(), "phone: serving http://localhost:8795 (and on the local network)"), 1);

    phoneSettings.enabled = false;
    runFor(0.05);
    EXPECT_TRUE(phoneLink.phoneStopRequest);
    phoneLink.phoneListening = false;
    EXPECT_EQ(runFor(10).size(), 0u) << "off stays off";
}

TEST_F(PhoneTick, ANoSocketFailureIsSilentAndAThreadThatWillNotStartLeavesItStopped) {
    fakeSetListenResult(ListenResult::Failed);
    EXPECT_EQ(runFor(6).size(), 2u);
    EXPECT_FALSE(phoneLink.portInUse);
    EXPECT_EQ(newLog(), "");

    fakeSetListenResult(ListenResult::Listening);
    fakeSetThreadStarts(false);
    runFor(5);
    EXPECT_FALSE(phoneLink.phoneListening);
    EXPECT_EQ(count(newLog(), "phone: the server thread could not be started"), 1);
    EXPECT_EQ(count(newLog(), "phone: serving"), 0);
}

TEST_F(PhoneTick, AConnectedPhoneIsSentTheStatusFiveTimesASecond) {
    runFor(0.1);
    takeStatus();
    EXPECT_EQ(takeStatus(), "") << "no phone, no status";

    phoneLink.phoneConnected = true;
    runFor(0.02);
    EXPECT_EQ(takeStatus(),
              "{\"cam\":0,\"drive\":0,\"rec\":0,\"recT\":0.00,\"fov\":50.0,\"scale\":1,\"hold\":0,"
              "\"lockRoll\":0,\"move\":0,\"msg\":\"\"}");

    freeCameraActive = true;
    cameraPose.fov = 62.54f;
    phoneSettings.scale = 2.5f;
    phoneSettings.levelHorizon = true;
    phoneSettings.moveMode = 1;
    phoneLink.phoneHold = true;
    runFor(0.25);
    EXPECT_EQ(takeStatus(),
              "{\"cam\":1,\"drive\":0,\"rec\":0,\"recT\":0.00,\"fov\":62.5,\"scale\":2.5,\"hold\":1,"
              "\"lockRoll\":1,\"move\":1,\"msg\":\"\"}");

    int built = 0;
    for (int i = 0; i < 60; i++) {
        fakeAdvanceMs(16);
        phoneTick();
        if (!takeStatus().empty()) built++;
    }
    EXPECT_GE(built, 4);
    EXPECT_LE(built, 5);
}

TEST_F(PhoneTick, ControlMessagesSetWhatTheyNameAndValuesOutOfRangeAreIgnored) {
    const struct {
        const char* message;
        float fov;
        bool level;
        int move;
        float scale;
    } steps[] = {
        {"F 62.5", 62.5f, false, 0, 1},  {"F 4.9", 62.5f, false, 0, 1},
        {"F 130.5", 62.5f, false, 0, 1}, {"F", 62.5f, false, 0, 1},
        {"F nan", 62.5f, false, 0, 1},   {"F 130", 130, false, 0, 1},
        {"F 5", 5, false, 0, 1},         {"L 1", 5, true, 0, 1},
        {"L", 5, false, 0, 1},           {"M 1", 5, false, 1, 1},
        {"M 0", 5, false, 0, 1},         {"S 25", 5, false, 0, 25},
        {"S 0.01", 5, false, 0, 25},     {"S 100.5", 5, false, 0, 25},
        {"S inf", 5, false, 0, 25},      {"S 100", 5, false, 0, 100},
        {"S 0.02", 5, false, 0, 0.02f},  {"X 7", 5, false, 0, 0.02f},
    };
    for (const auto& s : steps) {
        phoneDrive.previousValid = true;
        intake(s.message);
        runFor(0.016);
        EXPECT_EQ(phoneDrive.phoneFov, s.fov) << s.message;
        EXPECT_EQ(phoneSettings.levelHorizon, s.level) << s.message;
        EXPECT_EQ(phoneSettings.moveMode, s.move) << s.message;
        EXPECT_FLOAT_EQ(phoneSettings.scale, s.scale) << s.message;
        if (s.message[0] == 'M') EXPECT_FALSE(phoneDrive.previousValid) << "a new mode, a new start";
    }
    // Several in one tick, in their order; C recentres and says so.
    intake("S 2");
    intake("C");
    intake("S 5");
    runFor(0.016);
    EXPECT_FLOAT_EQ(phoneSettings.scale, 5);
    EXPECT_TRUE(phoneDrive.recenterRequest);
    EXPECT_EQ(count(newLog(), "phone: Recentered\n"), 1);
}

TEST_F(PhoneTick, TheStatusCarriesTheDriveTheTakeAndTheLastMessageForSixSeconds) {
    runFor(0.1);
    phoneLink.phoneConnected = true;
    freeCameraActive = true;
    phoneDrive.phoneDriving = true;
    phoneTake.recording = true;
    phoneTake.seconds = 12.345f;
    gameDt = 0;  // the take's clock stands still here
    sequenceList.clear();  // and it has no sequence to add keyframes to
    activeSequenceIndex = -1;
    phoneToast("Saved \"a\\b\"");
    runFor(0.25);
    EXPECT_EQ(takeStatus(),
              "{\"cam\":1,\"drive\":1,\"rec\":1,\"recT\":12.35,\"fov\":50.0,\"scale\":1,\"hold\":0,"
              "\"lockRoll\":0,\"move\":0,\"msg\":\"Saved 'a'b'\"}");
    EXPECT_EQ(count(newLog(), "phone: Saved \"a\\b\"\n"), 1);
    runFor(6);
    EXPECT_NE(takeStatus().find("\"msg\":\"\""), std::string::npos) << "the message is stale";

    // Without a camera the take ends and nothing drives.
    freeCameraActive = false;
    runFor(0.25);
    EXPECT_FALSE(phoneTake.recording);
    EXPECT_FALSE(phoneDrive.phoneDriving);
    EXPECT_EQ(takeStatus().substr(0, 19), "{\"cam\":0,\"drive\":0,");
    gameDt = 0.016f;
}

TEST_F(PhoneTick, TheStatisticsLineComesEveryTwoSecondsWhileThereIsSomethingToSay) {
    runFor(0.1);  // the first line's time is taken
    runFor(4);
    EXPECT_EQ(count(newLog(), "poses/s"), 0) << "no poses, no stalls: no line";

    phoneLink.posesCounted = 120;
    phoneLink.untrackedCounted = 30;
    phoneLink.jumpsCounted = 2;
    phoneDrive.stalls = 1;
    phoneDrive.phoneMoved = 1.5f;
    phoneDrive.cameraMoved = 7.5f;
    phoneDrive.holdBackMs = 62;
    phoneSettings.scale = 5;
    phoneSettings.moveMode = 1;
    runFor(2);
    EXPECT_EQ(count(newLog(), "phone: 60 poses/s, 75% tracked, buffer 62 ms, 1 stalls, 2 jumps "
                              "ignored, phone moved 1.50 m (camera 7.50 m), scale 5.0, rotation only\n"),
              1)
        << newLog();
    EXPECT_EQ(phoneLink.posesCounted, 0u);
    EXPECT_EQ(phoneDrive.stalls, 0u);
    EXPECT_EQ(phoneDrive.phoneMoved, 0);

    phoneDrive.stalls = 1;  // a stall alone is said too, with 0 % tracked of no poses
    phoneSettings.moveMode = 0;
    runFor(2);
    EXPECT_EQ(count(newLog(), "phone: 0 poses/s, 0% tracked, buffer 62 ms, 1 stalls, 0 jumps ignored, "
                              "phone moved 0.00 m (camera 0.00 m), scale 5.0, phone moves\n"),
              1)
        << newLog();
}

TEST_F(PhoneTick, TheStatusLineSaysTheFirstThingThatStandsInTheWay) {
    auto line = [] { return std::string(phoneStatusLine()); };
    phoneSettings.enabled = false;
    EXPECT_EQ(line(), "Off");
    phoneSettings.enabled = true;
    EXPECT_EQ(line(), "Starting");
    phoneLink.portInUse = true;
    EXPECT_EQ(line(), "Port in use (change Port in Quillow.ini)");
    phoneLink.phoneListening = true;
    EXPECT_EQ(line(), "Waiting for the phone");
    phoneLink.phoneConnected = true;
    EXPECT_EQ(line(), "Phone connected: turn on a camera");
    phoneTake.recording = true;
    phoneTake.seconds = 3.26f;
    EXPECT_EQ(line(), "Recording 3.3 s");
    phoneTake.recording = false;
    freeCameraActive = true;
    EXPECT_EQ(line(), "Phone connected: tap Start on it");
    phoneDrive.phoneDriving = true;
    EXPECT_EQ(line(), "Driving the camera");
    phoneLink.phoneHold = true;
    EXPECT_EQ(line(), "Holding");
    phoneDrive.phoneStalled = true;
    EXPECT_EQ(line(), "Connection stalled: holding the shot");
}

TEST_F(PhoneTick, RepeatedToastsAreCountedOnScreenAndFoldedInTheLog) {
    phoneLink.phoneConnected = true;
    runFor(0.1);
    // Each step: a toast text and the ms after it; then what the phone shows.
    struct Step {
        const char* toast;
        int afterMs;
        const char* shown;
    } steps[] = {
        {"Recentered", 100, "Recentered"},
        {"Recentered", 100, "Recentered (\xC3\x97" "2)"},
        {"Recentered", 100, "Recentered (\xC3\x97" "3)"},
        {"Take too short: discarded", 100, "Take too short: discarded"},
        {"Recentered", 100, "Recentered"},
        {"Recentered", 7000, "Recentered (\xC3\x97" "2)"},  // the toast has gone by then
        {"Recentered", 100, "Recentered"},
    };
    for (const Step& s : steps) {
        phoneToast("%s", s.toast);
        const std::string status = (runFor(0.21), takeStatus());
        if (s.afterMs < 6000)
            EXPECT_NE(status.find(std::string("\"msg\":\"") + s.shown + "\""), std::string::npos)
                << s.shown << " in " << status;
        runFor((s.afterMs - 210) / 1000.0);
    }
    // The log: the first of a run, then its repeats as one line once another
    // line comes or 2 s pass without one.
    const std::string expected[] = {
        "phone: Recentered\n",
        "phone: Recentered (\xC3\x97" "2)\n",
        "phone: Take too short: discarded\n",
        "phone: Recentered\n",
        "phone: Recentered (\xC3\x97" "1)\n",
        "phone: Recentered\n",
    };
    std::string log = newLog();
    size_t at = 0;
    for (const std::string& line : expected) {
        size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << " after " << log.substr(at);
        at = found + line.size();
    }
    EXPECT_EQ(count(log, "phone: ") - count(log, "phone: serving"), 6) << log;
}
