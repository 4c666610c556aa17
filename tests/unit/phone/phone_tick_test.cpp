// The phone tick: when the server is started, retried and restarted by the
// [Phone] settings, what the log says of a taken port, and the status the
// phone is sent while it is connected.
#include <gtest/gtest.h>

#include <string>

#include "camera/camera.h"
#include "core/log.h"
#include "phone/phone_link.h"
#include "phone/phone_settings.h"
#include "phone/phone_tick.h"
#include "support/fake_phone_server.h"
#include "support/fake_platform.h"

namespace {

class PhoneTick : public ::testing::Test {
protected:
    void SetUp() override {
        fakeResetPhoneServer();
        phoneSettings = PhoneSettings{};
        freeCameraActive = false;
        cameraPose = CameraPose{0, 0, 0, 0, 0, 0, 50};
        fakeAdvanceMs(10000);  // past any restart time an earlier test left
        logStart = log().size();
    }
    void TearDown() override {
        fakeResetPhoneServer();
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
