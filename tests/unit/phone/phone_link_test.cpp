// The intake as the server thread runs it: poses filed in order into the
// bounded buffer, jumps marked, HOLD and resets, control messages queued for
// the script, and a client change that starts the next phone afresh.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "phone/phone_link.h"
#include "support/fake_phone_server.h"

namespace {

class PhoneIntake : public ::testing::Test {
protected:
    void SetUp() override { fakeResetPhoneServer(); }
    void TearDown() override { fakeResetPhoneServer(); }

    static void intake(const std::string& m, double receivedMs = 0) {
        phoneIntake(m.data(), m.size(), receivedMs);
    }
    static void pose(double t, float x = 0, int k = 1) {
        char m[128];
        snprintf(m, sizeof m, "P %.2f %.4f 1.5 -0.25 0.1 0.2 0.3 0.9 %d", t, x, k);
        intake(m, t + 40);
    }
    static int poses() {
        std::lock_guard<std::mutex> lock(phoneLink.phoneLock);
        return phoneLink.poseCount;
    }
    static PhonePoseSample poseAt(int i) {
        std::lock_guard<std::mutex> lock(phoneLink.phoneLock);
        return phoneLink.poses[i];
    }
};

}  // namespace

TEST_F(PhoneIntake, APoseIsFiledWithItsArrivalTimeAndOnlyNewerTimesFollowIt) {
    intake("P 1000.25 0.1234 1.5 -0.25 0.10000 0.20000 0.30000 0.90000 1", 1040.5);
    ASSERT_EQ(poses(), 1);
    PhonePoseSample p = poseAt(0);
    EXPECT_DOUBLE_EQ(p.t, 1000.25);
    EXPECT_DOUBLE_EQ(p.received, 1040.5);
    EXPECT_FLOAT_EQ(p.x, 0.1234f);
    EXPECT_FLOAT_EQ(p.y, 1.5f);
    EXPECT_FLOAT_EQ(p.z, -0.25f);
    EXPECT_FLOAT_EQ(p.qw, 0.9f);
    EXPECT_EQ(p.tracked, 1);

    pose(1000.25);  // the same time again
    pose(990);      // older
    EXPECT_EQ(poses(), 1);
    pose(1016, 0, 0);
    ASSERT_EQ(poses(), 2);
    EXPECT_EQ(poseAt(1).tracked, 0) << "an emulated position";
    EXPECT_EQ(phoneLink.posesCounted, 2u);
    EXPECT_EQ(phoneLink.untrackedCounted, 1u);
}

TEST_F(PhoneIntake, MalformedPosesAreDropped) {
    const char* const kMalformed[] = {
        "P",
        "P 1 2 3 4 5 6 7 8",            // eight numbers
        "P 1 2 3 4 5 6 7 8 x",          // the flag is no number
        "P nan 0 0 0 0 0 0 1 1",        // a time that orders nothing
        "P 1 inf 0 0 0 0 0 1 1",
        "P 1 0 0 0 0 0 0 1e39 1",       // beyond a float
        "P 1e999 0 0 0 0 0 0 1 1",
        "Pose 1 2 3 4 5 6 7 8 1",
    };
    for (const char* m : kMalformed) intake(m);
    EXPECT_EQ(poses(), 0);
    // A flag beyond int is still only "not zero".
    intake("P 1 0 0 0 0 0 0 1 99999999999999999999");
    ASSERT_EQ(poses(), 1);
    EXPECT_EQ(poseAt(0).tracked, 1);
}

TEST_F(PhoneIntake, TheBufferKeepsAtMost240PosesDroppingTheOldest60AtOnce) {
    for (int i = 1; i <= 240; i++) pose(i * 16.0, i * 0.01f);
    EXPECT_EQ(poses(), 240);
    pose(241 * 16.0, 2.41f);
    ASSERT_EQ(poses(), 181);
    EXPECT_DOUBLE_EQ(poseAt(0).t, 61 * 16.0);
    EXPECT_DOUBLE_EQ(poseAt(180).t, 241 * 16.0);
    EXPECT_EQ(phoneLink.posesCounted, 241u) << "trimming drops no pose that was counted";
}

TEST_F(PhoneIntake, APoseTooFarFromTheLastIsFiledAsUntrackedAndCountedAsAJump) {
    phoneLink.maxSpeed = 6.0f;
    pose(1000, 0.0f);
    pose(1030, 2.0f);  // 2 m in 30 ms: 67 m/s
    pose(1060, 2.1f);  // 0.1 m after an untracked pose: no jump rule
    pose(1090, 2.2f);  // 3.3 m/s
    ASSERT_EQ(poses(), 4);
    EXPECT_EQ(poseAt(1).tracked, 0);
    EXPECT_EQ(poseAt(2).tracked, 1);
    EXPECT_EQ(poseAt(3).tracked, 1);
    EXPECT_EQ(phoneLink.jumpsCounted, 1u);
    // The fastest plausible speed is never taken below 0.5 m/s.
    phoneLink.maxSpeed = 0.0f;
    pose(2090, 2.6f);  // 0.4 m/s
    EXPECT_EQ(poseAt(4).tracked, 1);
}

TEST_F(PhoneIntake, HoldResetAndControlMessages) {
    intake("H 1");
    EXPECT_TRUE(phoneLink.phoneHold);
    intake("H 0");
    EXPECT_FALSE(phoneLink.phoneHold);
    intake("H 1");
    intake("H");
    EXPECT_FALSE(phoneLink.phoneHold) << "too short to say 1";

    pose(100);
    uint32_t resets = phoneLink.phoneResetCounter;
    intake("Z");
    EXPECT_EQ(phoneLink.phoneResetCounter, resets + 1);
    EXPECT_EQ(poses(), 0);

    intake("");
    intake("C");
    intake("S 25");
    intake(std::string(kControlMessageMax + 1, 'F'));  // no message of the page's
    PhoneControlQueue queue;
    phoneTakeControl(queue);
    ASSERT_EQ(queue.count, 2);
    EXPECT_STREQ(queue.messages[0], "C");
    EXPECT_STREQ(queue.messages[1], "S 25");
    phoneTakeControl(queue);
    EXPECT_EQ(queue.count, 0) << "taken once";

    for (int i = 0; i < 70; i++) intake("F " + std::to_string(10 + i));
    phoneTakeControl(queue);
    ASSERT_EQ(queue.count, kControlQueueMax);
    EXPECT_STREQ(queue.messages[63], "F 73") << "the ones after the 64th were dropped";
}

TEST_F(PhoneIntake, ANewClientStartsWithoutHoldAndWithAnEmptyBuffer) {
    intake("H 1");
    pose(100);
    phoneLink.phoneConnected = true;
    uint32_t resets = phoneLink.phoneResetCounter;
    phoneClientChanged();
    EXPECT_FALSE(phoneLink.phoneConnected);
    EXPECT_FALSE(phoneLink.phoneHold);
    EXPECT_EQ(phoneLink.phoneResetCounter, resets + 1);
    EXPECT_EQ(poses(), 0);
}

TEST_F(PhoneIntake, TheStatusGoesOutOnceEachTimeItIsStoredOrAClientConnects) {
    char out[kPhoneStatusMax];
    EXPECT_EQ(phoneTakeStatus(out, sizeof out), 0u) << "nothing built yet";
    phoneMarkStatusDirty();
    EXPECT_EQ(phoneTakeStatus(out, sizeof out), 0u) << "still nothing to send";
    phoneStoreStatus("{\"cam\":0}", 9);
    ASSERT_EQ(phoneTakeStatus(out, sizeof out), 9u);
    EXPECT_EQ(std::string(out, 9), "{\"cam\":0}");
    EXPECT_EQ(phoneTakeStatus(out, sizeof out), 0u) << "sent once";
    phoneMarkStatusDirty();  // a new phone gets the last status at once
    EXPECT_EQ(phoneTakeStatus(out, sizeof out), 9u);
}
