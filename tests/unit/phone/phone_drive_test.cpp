// The jitter buffer and the drive step on synthetic streams fed through the
// intake: steady, late, in bursts, out of order, repeated, with the phone's
// clock jumping, with jumps of the pose, HOLD, recentring, scale, smoothing,
// zoom and values no phone sends.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "phone/phone_drive.h"
#include "phone/phone_link.h"
#include "phone/phone_settings.h"
#include "support/fake_phone_server.h"
#include "support/fake_platform.h"

namespace {

constexpr double kPi = 3.14159265358979;

// The phone as the page reports it: a position in WebXR axes, a heading (turn
// about +Y, left positive) and a pitch (up positive), on the phone's own clock.
struct Phone {
    double t = 1000;  // ms
    double x = 0, y = 1.4, z = 0;
    double yaw = 0, pitch = 0;
    int tracked = 1;

    std::string message() const {
        // yaw about Y, then pitch about the turned X
        double cy = std::cos(yaw * kPi / 360), sy = std::sin(yaw * kPi / 360);
        double cp = std::cos(pitch * kPi / 360), sp = std::sin(pitch * kPi / 360);
        double qw = cy * cp, qx = cy * sp, qy = sy * cp, qz = -sy * sp;
        char m[160];
        snprintf(m, sizeof m, "P %.2f %.4f %.4f %.4f %.5f %.5f %.5f %.5f %d", t, x, y, z, qx, qy, qz,
                 qw, tracked);
        return m;
    }
};

class PhoneDrive : public ::testing::Test {
protected:
    void SetUp() override {
        fakeResetPhoneServer();
        resetPhoneDrive();
        phoneSettings = PhoneSettings{};
        phoneLink.phoneConnected = true;
        fakeSetTickMs(500000);
        pose = CameraPose{10, 20, 30, 0, 40, 0, 50};
    }
    void TearDown() override {
        fakeResetPhoneServer();
        resetPhoneDrive();
        phoneSettings = PhoneSettings{};
    }
    static double nowMs() { return (double)platformPerfCounter() / 1000.0; }
    static void deliver(const std::string& m, double receivedMs) {
        phoneIntake(m.data(), m.size(), receivedMs);
    }
    // The phone sends a pose now; the PC gets it `delayMs` later, modelled by
    // filing it with that arrival time.
    void send(double delayMs = 0) { deliver(phone.message(), nowMs() + delayMs); }
    // One tick of `ms`: the phone's clock moves with the PC's, the phone sends
    // (unless told not to) and the camera is driven.
    bool tick(double ms = 16, bool sends = true) {
        fakeAdvanceMs((uint64_t)ms);
        phone.t += ms;
        if (sends) send();
        return phoneDriveCamera((float)(ms / 1000), pose);
    }
    // Ticks for a while, the phone standing still.
    void settle(int ticks = 20) {
        for (int i = 0; i < ticks; i++) tick();
    }
    Phone phone;
    CameraPose pose{};
};

using JitterBuffer = PhoneDrive;

}  // namespace

// --- Jitter buffer ------------------------------------------------------------------

TEST_F(JitterBuffer, ASteadyDelayHoldsBackTheMinimumAndInterpolatesTheStream) {
    const struct {
        float streamBufferMs;
        double holdBack;
    } cases[] = {{50, 50}, {0, 5}, {120, 120}};
    for (const auto& c : cases) {
        fakeResetPhoneServer();
        resetPhoneDrive();
        phoneSettings.streamBufferMs = c.streamBufferMs;
        // 60 poses 16 ms apart on the phone's clock, each 35 ms on the way; x
        // follows the phone's time (1 m a second).
        for (int i = 0; i < 60; i++) {
            Phone p;
            p.t = 1000 + 16 * i;
            p.x = p.t / 1000;
            deliver(p.message(), 7000 + 16 * i + 35);
        }
        PhonePoseSample s;
        double age = 0;
        const double now = 7000 + 16 * 59 + 35 + 4;  // 4 ms after the newest came
        ASSERT_TRUE(samplePhonePoseAt(now, s, age));
        EXPECT_DOUBLE_EQ(phoneDrive.holdBackMs, c.holdBack) << c.streamBufferMs;
        EXPECT_DOUBLE_EQ(age, 4);
        // The phone time the camera shows: now on the phone's clock less the hold-back.
        const double target = now - (7000 + 35 - 1000) - c.holdBack;
        EXPECT_DOUBLE_EQ(s.t, target);
        EXPECT_NEAR(s.x, target / 1000, 1e-4);
        EXPECT_EQ(s.tracked, 1);
    }
}

TEST_F(JitterBuffer, ALateBurstRaisesTheHoldBackAtMostTo250UntilItsPosesLeaveTheBuffer) {
    double arrive = 7000;
    auto steady = [&](int n) {
        for (int i = 0; i < n; i++) {
            phone.t += 16;
            arrive += 16;
            deliver(phone.message(), arrive);
        }
    };
    PhonePoseSample s;
    double age;
    steady(100);
    ASSERT_TRUE(samplePhonePoseAt(arrive, s, age));
    EXPECT_DOUBLE_EQ(phoneDrive.holdBackMs, 50);
    // 30 poses held up on the way, then delivered at once 600 ms after the first.
    const double burstEnd = arrive + 600;
    for (int i = 0; i < 30; i++) {
        phone.t += 16;
        deliver(phone.message(), burstEnd);
    }
    arrive = burstEnd;
    phone.t = arrive - 6000;  // the phone's clock went on meanwhile
    ASSERT_TRUE(samplePhonePoseAt(arrive, s, age));
    EXPECT_DOUBLE_EQ(phoneDrive.holdBackMs, 250) << "capped";
    phoneSettings.streamBufferMs = 300;
    ASSERT_TRUE(samplePhonePoseAt(arrive, s, age));
    EXPECT_DOUBLE_EQ(phoneDrive.holdBackMs, 300) << "a larger minimum wins";
    phoneSettings.streamBufferMs = 50;
    // 240 at most, 60 dropped at a time: 240 steady poses later the late ones are gone.
    steady(120);
    ASSERT_TRUE(samplePhonePoseAt(arrive, s, age));
    EXPECT_GT(phoneDrive.holdBackMs, 50) << "still in the buffer";
    steady(120);
    ASSERT_TRUE(samplePhonePoseAt(arrive, s, age));
    EXPECT_DOUBLE_EQ(phoneDrive.holdBackMs, 50);
}

TEST_F(JitterBuffer, TheShownTimeEasesIntoANewLeadAndTakesANewStreamsAtOnce) {
    // 60 poses 35 ms on the way, then the connection gets faster (5 ms): the
    // clock offset drops by 30 ms, and the shown time catches up on it
    // without a jump.
    double now = 7000;
    for (int i = 0; i < 60; i++, now += 16) {
        phone.t = 1000 + 16 * i;
        deliver(phone.message(), now + 35);
    }
    PhonePoseSample s;
    double age;
    ASSERT_TRUE(samplePhonePoseAt(now, s, age));
    const double lead = now - s.t;
    EXPECT_DOUBLE_EQ(lead, 6000 + 35 + 50);
    double shown = s.t, largest = 0;
    for (int i = 0; i < 600; i++) {
        phone.t = 1000 + 16 * (60 + i);
        deliver(phone.message(), now + 5);
        now += 16;
        ASSERT_TRUE(samplePhonePoseAt(now, s, age));
        largest = std::fmax(largest, s.t - shown - 16);
        shown = s.t;
    }
    EXPECT_GT(largest, 0) << "faster than the clock while it catches up";
    EXPECT_LT(largest, 0.3) << "but never a jump";
    EXPECT_NEAR(now - s.t, lead - 30, 0.5) << "caught up after 10 s";

    // A new stream (a Z, a new phone) is shown from its own lead at once.
    deliver("Z", now);
    phone.t = 50000;
    deliver(phone.message(), now + 1);
    ASSERT_TRUE(samplePhonePoseAt(now + 1, s, age));
    EXPECT_DOUBLE_EQ(s.t, 50000) << "the newest as filed: nothing older to blend";
    phone.t += 100;
    deliver(phone.message(), now + 101);
    ASSERT_TRUE(samplePhonePoseAt(now + 101, s, age));
    EXPECT_DOUBLE_EQ(now + 101 - s.t, (now + 1 - 50000) + 50);
}

TEST_F(JitterBuffer, TheTargetBetweenTwoPosesBlendsThemAndOutsideTakesTheEnd) {
    Phone a, b;
    a.t = 1000, a.x = 0, a.yaw = 0;
    b.t = 1100, b.x = 1, b.yaw = 90, b.tracked = 0;
    deliver(a.message(), 5000);
    // b's quaternion (90 degrees about +Y) on the other hemisphere: the same
    // turn, blended the short way.
    const char* flipped = "P 1100 1 1.4 0 0 -0.70711 0 -0.70711 0";
    deliver(flipped, 5100);

    PhonePoseSample s;
    double age;
    // now - offset(4000) - 50 = 1025: a quarter of the way.
    ASSERT_TRUE(samplePhonePoseAt(5075, s, age));
    EXPECT_NEAR(s.x, 0.25, 1e-5);
    const double turn = std::atan2(s.qy, s.qw) * 360 / kPi;
    EXPECT_NEAR(turn, 21.6, 0.05) << "a quarter of the way from 0 to 90 degrees, normalised";
    EXPECT_NEAR(s.qx * s.qx + s.qy * s.qy + s.qz * s.qz + s.qw * s.qw, 1, 1e-5);
    EXPECT_EQ(s.tracked, 0) << "one end untracked";
    EXPECT_DOUBLE_EQ(age, -25);

    ASSERT_TRUE(samplePhonePoseAt(5200, s, age));
    EXPECT_DOUBLE_EQ(s.t, 1100) << "past the newest: the newest as filed";
    ASSERT_TRUE(samplePhonePoseAt(5010, s, age));
    EXPECT_DOUBLE_EQ(s.t, 1000) << "before the oldest: the oldest";
    fakeResetPhoneServer();
    EXPECT_FALSE(samplePhonePoseAt(5200, s, age));
}

// --- Drive ------------------------------------------------------------------------------

TEST_F(PhoneDrive, TheFirstDriveKeepsTheCameraHeadingAndFromThenOnTheCameraTurnsWithThePhone) {
    phone.yaw = 10;
    settle();
    EXPECT_NEAR(pose.yaw, 40, 5e-3) << "recentred: the view does not jump";
    EXPECT_NEAR(pose.x, 10, 1e-5);
    phone.yaw = 40;
    phone.pitch = 20;
    settle();
    EXPECT_NEAR(pose.yaw, 70, 5e-3);
    EXPECT_NEAR(pose.pitch, 20, 1e-3) << "pitch has no offset";
    phone.yaw = 200;  // across the back: the camera's yaw stays wrapped
    settle();
    EXPECT_NEAR(pose.yaw, -130, 5e-3);

    // Recenter: the camera keeps its view, the phone's way now is straight ahead.
    phoneDrive.recenterRequest = true;
    pose.yaw = 5;
    tick();
    EXPECT_NEAR(pose.yaw, 5, 5e-3);
    EXPECT_FALSE(phoneDrive.recenterRequest);
    phone.yaw = 210;
    settle();
    EXPECT_NEAR(pose.yaw, 15, 5e-3);
}

TEST_F(PhoneDrive, RollFollowsThePhoneTurnedByTheCorrectionUnlessTheHorizonIsLevel) {
    // A phone rolled 30 degrees clockwise (right side down): about its -Z view axis.
    const double r = -30 * kPi / 360;
    char m[160];
    const struct {
        int rollTurn;
        bool level;
        float roll;
    } cases[] = {{0, false, 30}, {1, false, 120}, {2, false, -150}, {3, false, -60}, {1, true, 0},
                 {7, false, 30}};
    for (const auto& c : cases) {
        fakeResetPhoneServer();
        resetPhoneDrive();
        phoneLink.phoneConnected = true;
        phoneSettings.rollTurn = c.rollTurn;
        phoneSettings.levelHorizon = c.level;
        pose.roll = 0;
        for (int i = 0; i < 10; i++) {
            fakeAdvanceMs(16);
            phone.t += 16;
            snprintf(m, sizeof m, "P %.2f 0 1.4 0 0 0 %.5f %.5f 1", phone.t, std::sin(r), std::cos(r));
            deliver(m, nowMs());
            phoneDriveCamera(0.016f, pose);
        }
        EXPECT_NEAR(pose.roll, c.roll, 1e-2) << "turn " << c.rollTurn << " level " << c.level;
    }
}

TEST_F(PhoneDrive, WalkingMovesTheCameraByTheScaleAlongTheRecentredHeading) {
    pose.yaw = 90;  // the camera looks along -x
    phoneSettings.scale = 5;
    settle();
    // One metre ahead (-Z) and half a metre up over a second.
    for (int i = 1; i <= 60; i++) {
        phone.z = -i / 60.0;
        phone.y = 1.4 + 0.5 * i / 60.0;
        tick();
    }
    settle(10);
    EXPECT_NEAR(pose.x, 10 - 5, 1e-3);
    EXPECT_NEAR(pose.y, 20, 1e-3);
    EXPECT_NEAR(pose.z, 30 + 2.5, 1e-3);
    EXPECT_NEAR(phoneDrive.phoneMoved, std::sqrt(1.25), 1e-3);
    EXPECT_NEAR(phoneDrive.cameraMoved, 5 * std::sqrt(1.25), 1e-2);
}

TEST_F(PhoneDrive, APoseThatJumpsIsNotFollowedAndWalkingGoesOnFromWhereItLanded) {
    settle();
    // 2 m in 30 ms: 67 m/s, far above MaxSpeed.
    fakeAdvanceMs(30);
    phone.t += 30;
    phone.x = 2;
    send();
    settle(10);
    EXPECT_NEAR(pose.x, 10, 1e-5) << "the camera did not follow the jump";
    EXPECT_NEAR(pose.y, 20, 1e-5);
    EXPECT_EQ(phoneLink.jumpsCounted, 1u);
    for (int i = 1; i <= 30; i++) {
        phone.x = 2 + i / 60.0;
        tick();
    }
    settle(10);
    // Camera yaw 40 at heading 0: the phone's +x is the camera's right.
    const double c = 40 * kPi / 180;
    EXPECT_NEAR(pose.x, 10 + 0.5 * std::cos(c), 1e-3);
    EXPECT_NEAR(pose.y, 20 + 0.5 * std::sin(c), 1e-3);
}

TEST_F(PhoneDrive, HoldKeepsTheShotAndOnReleaseItGoesOnFromTheHeldView) {
    settle();
    phoneLink.phoneHold = true;
    for (int i = 1; i <= 30; i++) {
        phone.z = -i / 30.0;
        phone.yaw = i * 2;
        EXPECT_TRUE(tick());
    }
    settle();  // the phone stands still, then HOLD is let go
    EXPECT_NEAR(pose.x, 10, 1e-5);
    EXPECT_NEAR(pose.y, 20, 1e-5);
    EXPECT_NEAR(pose.yaw, 40, 5e-3) << "held";
    phoneLink.phoneHold = false;
    settle();
    EXPECT_NEAR(pose.yaw, 40, 5e-3) << "the heading stays at release";
    EXPECT_NEAR(pose.x, 10, 1e-5) << "no jump for the walk while held";
    phone.yaw = 70;
    settle();
    EXPECT_NEAR(pose.yaw, 50, 5e-3) << "and follows the phone's turning from there";
}

TEST_F(PhoneDrive, RotationOnlyAimsAndLeavesThePositionAlone) {
    phoneSettings.moveMode = 1;
    settle();
    for (int i = 1; i <= 30; i++) {
        phone.z = -i / 30.0;
        phone.yaw = i;
        tick();
    }
    settle();
    EXPECT_NEAR(pose.x, 10, 1e-5);
    EXPECT_NEAR(pose.y, 20, 1e-5);
    EXPECT_NEAR(pose.yaw, 70, 5e-3);
    EXPECT_EQ(phoneDrive.phoneMoved, 0);
    EXPECT_FALSE(phoneMoveModeWalk());
}

TEST_F(PhoneDrive, AStreamThatStopsHoldsTheShotThenLetsGoAndResumesWithoutAJump) {
    settle();
    phone.x = 0;
    const CameraPose before = pose;
    // Silence: up to 300 ms the phone still drives as before.
    for (int i = 0; i < 18; i++) EXPECT_TRUE(tick(16, false));
    EXPECT_FALSE(phoneDrive.phoneStalled);
    EXPECT_TRUE(tick(16, false));
    EXPECT_TRUE(phoneDrive.phoneStalled);
    EXPECT_TRUE(phoneDrive.phoneDriving) << "holding the shot still drives";
    for (int i = 0; i < 100; i++) tick(16, false);
    EXPECT_EQ(phoneDrive.stalls, 1u) << "one stall, counted once";
    EXPECT_NEAR(pose.x, before.x, 1e-6);
    EXPECT_NEAR(pose.yaw, before.yaw, 1e-6);
    // After 3 s nothing drives: the keys and the mouse have the camera again.
    for (int i = 0; i < 100; i++) tick(16, false);
    EXPECT_FALSE(tick(16, false));
    EXPECT_FALSE(phoneDrive.phoneDriving);

    // The phone walked meanwhile: it comes back 3 m away, and that is no motion.
    // Only the tail of the gap, blended between the last pose before it and
    // the first after, can show.
    phone.x = 3;
    settle();
    EXPECT_LT(std::hypot(pose.x - before.x, pose.y - before.y), 0.1);
    EXPECT_FALSE(phoneDrive.phoneStalled);
    const CameraPose back = pose;
    for (int i = 1; i <= 30; i++) {
        phone.x = 3 + 0.25 * i / 30;
        tick();
    }
    settle();
    EXPECT_NEAR(std::hypot(pose.x - back.x, pose.y - back.y), 0.25, 1e-3);
}

TEST_F(PhoneDrive, ThePhonesClockJumpingAheadOrBackStartsANewStreamWithoutMovingTheCamera) {
    settle(40);
    // Each jump of the phone's clock against the arrival clock starts a new
    // stream (as a Z does): the camera does not move for the jump, the
    // hold-back is the steady one at once, and the walk after it drives again.
    struct Case {
        const char* name;
        double jumpMs;
        bool onePose;  // one pose at the jumped time, then the old clock goes on
        uint32_t streams;
    } cases[] = {{"ahead by 10 s", 10000, false, 1},
                 {"back by 20 s", -20000, false, 1},
                 {"one pose at t = 1e300", 1e300, true, 2},
                 {"one pose 5 s ahead", 5000, true, 2}};
    for (const Case& c : cases) {
        const CameraPose before = pose;
        const uint32_t resets = phoneLink.phoneResetCounter;
        if (c.onePose) {
            std::string m = phone.message();
            char t[32];
            snprintf(t, sizeof t, "%.17g", phone.t + c.jumpMs);  // as a script would write it
            m.replace(2, m.find(' ', 2) - 2, t);
            deliver(m, nowMs());
        } else {
            phone.t += c.jumpMs;
        }
        for (int i = 1; i <= 30; i++) {
            phone.x += 1 / 300.0;
            tick();
        }
        settle(30);
        EXPECT_EQ(phoneLink.phoneResetCounter, resets + c.streams) << c.name;
        EXPECT_FALSE(phoneDrive.phoneStalled) << c.name << ": the poses after it are taken";
        // The first step of the new stream has no step before it to move from.
        EXPECT_NEAR(std::hypot(pose.x - before.x, pose.y - before.y), 0.1, 4e-3)
            << c.name << ": only the walk, 10 cm";
        EXPECT_DOUBLE_EQ(phoneDrive.holdBackMs, 50) << c.name;
    }
}

TEST_F(PhoneDrive, BurstsRepeatsAndOutOfOrderPosesStillGiveASteadyWalk) {
    settle();
    // The phone walks 1 m/s along +x; its poses come five at a time every 80
    // ms, some twice, and some pairs swapped on the way.
    std::vector<std::string> pending;
    double lastX = pose.x;
    int backwards = 0;
    for (int i = 1; i <= 150; i++) {
        phone.t += 16;
        phone.x = i * 0.016;
        pending.push_back(phone.message());
        if (i % 7 == 0) pending.push_back(phone.message());                      // repeated
        if (i % 11 == 0 && pending.size() >= 2) std::swap(pending.end()[-1], pending.end()[-2]);  // swapped
        fakeAdvanceMs(16);
        if (i % 5 == 0) {
            for (const std::string& m : pending) deliver(m, nowMs());
            pending.clear();
        }
        EXPECT_TRUE(phoneDriveCamera(0.016f, pose));
        const double along = (pose.x - lastX);
        if (along < -1e-6) backwards++;
        lastX = pose.x;
    }
    EXPECT_EQ(backwards, 0) << "never a step back";
    EXPECT_FALSE(phoneDrive.phoneStalled);
    EXPECT_GT(phoneDrive.holdBackMs, 50) << "the bursts raised the hold-back";
    EXPECT_NEAR(phoneDrive.phoneMoved, 150 * 0.016 - 0.2, 0.25) << "minus the hold-back's lag";
}

TEST_F(PhoneDrive, ValuesNoPhoneSendsNeverMakeTheCameraPoseNonFinite) {
    settle();
    const char* const kMessages[] = {
        "P %.2f 3e38 -3e38 3e38 3e38 3e38 -3e38 3e38 1",
        "P %.2f 0 0 0 0 0 0 0 1",  // no rotation at all
        "P %.2f -3e38 3e38 -3e38 1e-38 0 0 1e-38 1",
        "P %.2f 1 1.4 0 nan 0 0 1 1",  // dropped by the intake
        "P %.2f 1 1.4 0 0 inf 0 1 1",
    };
    for (const char* format : kMessages) {
        for (int i = 0; i < 5; i++) {
            char m[160];
            phone.t += 16;
            fakeAdvanceMs(16);
            snprintf(m, sizeof m, format, phone.t);
            deliver(m, nowMs());
            phoneDriveCamera(0.016f, pose);
            for (float v : {pose.x, pose.y, pose.z, pose.pitch, pose.yaw, pose.roll, pose.fov})
                ASSERT_TRUE(std::isfinite(v)) << format;
        }
    }
    settle();
    for (float v : {pose.x, pose.y, pose.z, pose.pitch, pose.yaw, pose.roll})
        EXPECT_TRUE(std::isfinite(v));
}

TEST_F(PhoneDrive, SmoothingEasesMotionAndTurnsAndZoomFollowsThePhonesSlider) {
    phoneSettings.smoothing = 0.1f;
    settle(200);
    phone.yaw = 20;
    for (int i = 0; i < 10; i++) tick();
    EXPECT_GT(pose.yaw, 41) << "on its way";
    // The sample has reached the new heading; each 16 ms tick now takes
    // 1 - exp(-0.16) of what is left.
    const double left = 60 - pose.yaw;
    EXPECT_GT(left, 1);
    tick();
    EXPECT_NEAR((60 - pose.yaw) / left, std::exp(-0.16), 1e-3);
    settle(200);
    EXPECT_NEAR(pose.yaw, 60, 1e-2);

    phoneDrive.phoneFov = 80;
    tick();
    EXPECT_NEAR(pose.fov, 50 + (1 - std::exp(-8 * 0.016)) * 30, 1e-3);
    phoneSettings.zoomFromPhone = false;
    const float fov = pose.fov;
    settle();
    EXPECT_EQ(pose.fov, fov);
}

TEST_F(PhoneDrive, NothingDrivesWithoutAConnectedEnabledPhone) {
    settle();
    phoneLink.phoneConnected = false;
    EXPECT_FALSE(tick());
    phoneLink.phoneConnected = true;
    phoneSettings.enabled = false;
    EXPECT_FALSE(tick());
    phoneSettings.enabled = true;
    settle();
    // The reset counter moves on (a new client, a Z) while the phone stepped
    // 5 cm: the first pose after it is no motion.
    phone.x = 0.05;
    for (int i = 0; i < 6; i++) {
        fakeAdvanceMs(16);
        phone.t += 16;
        send();
    }
    phoneLink.phoneResetCounter++;
    settle();
    EXPECT_NEAR(pose.x, 10, 1e-5);
}
