// Takes against the simulated world: their names, their keyframes at the
// record rate and on the take's clock, the end of a take (saved, discarded or
// failed to save), and a phone-driven take longer than the pose buffer whose
// phone stops sending.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "phone/phone_drive.h"
#include "phone/phone_link.h"
#include "phone/phone_settings.h"
#include "phone/phone_take.h"
#include "phone/phone_tick.h"
#include "sequence/playback.h"
#include "sequence/sequence.h"
#include "sequence/sequence_file.h"
#include "support/camera_fixture.h"
#include "support/fake_phone_server.h"

namespace fs = std::filesystem;

namespace {

class PhoneTakes : public CameraTest {
protected:
    void SetUp() override {
        CameraTest::SetUp();
        fs::remove_all(fakePluginFolder() + "Quillow_Sequences");
        sequenceList.clear();
        activeSequenceIndex = -1;
        fakeResetPhoneServer();
        resetPhoneDrive();
        resetPhoneTick();
        phoneTake = PhoneTakeState{};
        phoneSettings = PhoneSettings{};
        phoneSettings.enabled = false;  // no server wanted here
        logStart = readLog().size();
        ASSERT_NO_FATAL_FAILURE(cameraOnAt(0, 0, 10, 0, 0));
    }
    void TearDown() override {
        phoneTake = PhoneTakeState{};
        fakeResetPhoneServer();
        resetPhoneDrive();
        phoneSettings = PhoneSettings{};
        leaveCameraModes();
        sequenceList.clear();
        activeSequenceIndex = -1;
        fs::remove_all(fakePluginFolder() + "Quillow_Sequences");
        CameraTest::TearDown();
    }
    // One script tick of one 60 Hz frame: the flight, then the phone tick.
    static void step() {
        tick(1, 1.0f / 60);
        phoneTick(cameraContextNow());
    }
    std::string newLog() const { return readLog().substr(logStart); }
    static std::string fileOf(const std::string& name) {
        return fakePluginFolder() + "Quillow_Sequences/" + name + ".json";
    }
    static void addSequence(const char* name) {
        Sequence s;
        s.name = name;
        PoseKeyframe k;
        s.poses = {k, k};
        s.poses[1].t = 2;
        s.poses[1].y = 5;
        sequenceList.push_back(s);
        activeSequenceIndex = (int)sequenceList.size() - 1;
    }
    size_t logStart = 0;
};

}  // namespace

TEST_F(PhoneTakes, ATakeTakesTheFirstFreeNumberAndStartsFromTheCameraWithPlaybackStopped) {
    addSequence("Phone take 1");
    addSequence("Phone take 3");
    addSequence("Phone take 2 (old)");
    cameraPose = CameraPose{1, 2, 3, 4, 5, 6, 40};
    toggleTake();
    ASSERT_TRUE(isTakeRecording());
    const Sequence* s = activeSequence();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->name, "Phone take 2");
    EXPECT_EQ(activeSequenceIndex, 3);
    ASSERT_EQ(s->poses.size(), 1u);
    const PoseKeyframe& k = s->poses[0];
    EXPECT_EQ(k.t, 0);
    EXPECT_EQ(k.x, 1);
    EXPECT_EQ(k.z, 3);
    EXPECT_EQ(k.yaw, 5);
    EXPECT_EQ(k.roll, 6);
    EXPECT_EQ(k.fov, 40);
    EXPECT_EQ(k.ease, EaseLinear);
    EXPECT_EQ(k.path, PathSpline);
    EXPECT_TRUE(k.lockEntity.isNone());
    EXPECT_NE(newLog().find("phone: Recording Phone take 2\n"), std::string::npos);
    EXPECT_TRUE(fs::exists(fileOf("Phone take 2 _old_"))) << "the sequence before was saved";

    // A sequence playing in Sequence mode stops before its take begins.
    toggleTake();
    setCameraMode(CameraModeSequence);
    selectSequence(0);
    startPlayback();
    ASSERT_TRUE(isPlaying());
    fakeAdvanceMs(2100);  // takes start at most every 2 s
    toggleTake();
    EXPECT_TRUE(isTakeRecording());
    EXPECT_FALSE(isPlaying());
    EXPECT_EQ(activeSequence()->name, "Phone take 2") << "the take stopped at once was discarded";
}

TEST_F(PhoneTakes, ARecordButtonPressedOverAndOverStartsATakeAtMostEveryTwoSeconds) {
    // R every 40 ms for 15 s, as a stuck or hostile phone sends it.
    int starts = 0;
    for (int i = 0; i < 375; i++) {
        const bool wasRecording = isTakeRecording();
        phoneIntake("R", 1, (double)platformPerfCounter() / 1000.0);
        step();
        step();
        fakeAdvanceMs(40 - 2 * 17);
        if (!wasRecording && isTakeRecording()) starts++;
    }
    if (isTakeRecording()) toggleTake();
    EXPECT_GE(starts, 7);
    EXPECT_LE(starts, 8) << "one start per 2 s";
    int files = 0;
    for (const auto& entry : fs::directory_iterator(fakePluginFolder() + "Quillow_Sequences")) {
        (void)entry;
        files++;
    }
    EXPECT_LE(files, 8);
    // Toasts and log lines fold: a few lines, not hundreds.
    const std::string log = newLog();
    EXPECT_LT(std::count(log.begin(), log.end(), '\n'), 40) << log;
    EXPECT_NE(log.find("phone: Too soon for another take (\xC3\x97"), std::string::npos) << log;
    // The menu can start one at once after the wait.
    fakeAdvanceMs(2100);
    toggleTake();
    EXPECT_TRUE(isTakeRecording());
}

TEST_F(PhoneTakes, WithoutACameraNoTakeStartsAndAStopAtOnceIsDiscarded) {
    leaveCameraModes();
    toggleTake();
    EXPECT_FALSE(isTakeRecording());
    EXPECT_TRUE(sequenceList.empty());
    EXPECT_NE(newLog().find("phone: Turn on Free Camera or Camera Sequence first\n"),
              std::string::npos);

    ASSERT_NO_FATAL_FAILURE(cameraOnAt(0, 0, 10, 0, 0));
    addSequence("Kept");
    toggleTake();
    toggleTake();  // no tick in between: one keyframe
    EXPECT_FALSE(isTakeRecording());
    ASSERT_EQ(sequenceList.size(), 1u);
    EXPECT_EQ(activeSequence()->name, "Kept");
    EXPECT_FALSE(fs::exists(fileOf("Phone take 1")));
    EXPECT_NE(newLog().find("phone: Take too short: discarded\n"), std::string::npos);
}

TEST_F(PhoneTakes, KeyframesComeAtTheRecordRateAndTheSavedTakeReadsBack) {
    phoneSettings.recordRate = 30;
    toggleTake();
    for (int i = 0; i < 120; i++) {
        cameraPose.x = i * 0.1f;
        step();
    }
    step();
    phoneTick(cameraContextNow());  // a tick without flight: the take's clock stands
    const float seconds = takeSeconds();
    EXPECT_NEAR(seconds, 121 / 60.0f, 0.03f);
    toggleTake();
    const Sequence* s = activeSequence();
    ASSERT_NE(s, nullptr);
    // One every second tick, and the last at the take's end.
    EXPECT_NEAR((int)s->poses.size(), 62, 2);
    EXPECT_FLOAT_EQ(s->poses.back().t, seconds);
    for (size_t i = 1; i < s->poses.size(); i++) {
        EXPECT_GT(s->poses[i].t, s->poses[i - 1].t);
        EXPECT_GE(s->poses[i].x, s->poses[i - 1].x);
    }
    char saved[96];
    snprintf(saved, sizeof saved, "phone: Saved Phone take 1: %.1f s, %d keyframes\n", (double)seconds,
             (int)s->poses.size());
    EXPECT_NE(newLog().find(saved), std::string::npos) << newLog();

    const std::string text = fakeReadFile(fileOf("Phone take 1"));
    ASSERT_FALSE(text.empty());
    Sequence back = readSequenceText(text.c_str(), text.size());
    EXPECT_EQ(back.name, "Phone take 1");
    ASSERT_EQ(back.poses.size(), s->poses.size());
    EXPECT_FLOAT_EQ(back.poses.back().x, s->poses.back().x);
    EXPECT_EQ(back.poses[5].path, PathSpline);
}

TEST_F(PhoneTakes, TheTakesClockRunsSlowInSlowMotionOnTheWallWhileFrozenAndStopsForARender) {
    const struct {
        const char* what;
        float worldSpeed;
        bool frozen;
        float gameDt, wallDt;
        float seconds;  // after 600 ticks
    } cases[] = {
        {"normal speed", 1, false, 1 / 60.0f, 1 / 60.0f, 10},
        {"slow motion 0.5", 0.5f, false, 0.5f / 60, 1 / 60.0f, 5},
        {"frozen", 0, true, 0, 1 / 60.0f, 10},
        {"a full pause, not frozen", 0, false, 0, 1 / 60.0f, 0},
    };
    for (const auto& c : cases) {
        fakeAdvanceMs(2100);  // takes start at most every 2 s
        toggleTake();
        ASSERT_TRUE(isTakeRecording()) << c.what;
        CameraContext context;
        context.worldSpeed = c.worldSpeed;
        context.worldFrozen = c.frozen;
        for (int i = 0; i < 600; i++) {
            gameDt = c.gameDt;
            wallDt = c.wallDt;
            takeStep(context);
        }
        EXPECT_NEAR(takeSeconds(), c.seconds, 0.01f) << c.what;
        context.rendering = true;
        takeStep(context);
        EXPECT_FALSE(isTakeRecording()) << c.what << ": a render ends the take";
    }
    fakeAdvanceMs(2100);
    toggleTake();
    for (int i = 0; i < 10; i++) step();
    leaveCameraModes();
    step();
    EXPECT_FALSE(isTakeRecording()) << "the camera going off ends it";
    // The paused take had one keyframe and was discarded: its number is free again.
    EXPECT_TRUE(fs::exists(fileOf("Phone take 4")));
}

TEST_F(PhoneTakes, ATakeThatCannotBeSavedSaysSoAndStaysToBeSavedAgain) {
#if defined(_WIN32)
    GTEST_SKIP() << "the system's own file functions take no injected failure";
#else
    toggleTake();
    for (int i = 0; i < 10; i++) step();
    fakeSetFailingFileStep(FileStepMove);
    toggleTake();
    fakeSetFailingFileStep(FileStepNone);
    EXPECT_NE(newLog().find("phone: Save failed: Phone take 1\n"), std::string::npos) << newLog();
    EXPECT_EQ(newLog().find("phone: Saved"), std::string::npos);
    EXPECT_FALSE(fs::exists(fileOf("Phone take 1")));
    ASSERT_NE(activeSequence(), nullptr);
    EXPECT_EQ(activeSequence()->name, "Phone take 1");
    EXPECT_TRUE(saveSequence(activeSequenceIndex));
    EXPECT_TRUE(fs::exists(fileOf("Phone take 1")));
#endif
}

TEST_F(PhoneTakes, APhoneDrivenTakeLongerThanThePoseBufferHoldsWhenThePhoneStops) {
    phoneLink.phoneConnected = true;
    phoneSettings.enabled = true;
    fakeSetListenResult(ListenResult::Listening);
    double phoneT = 1000;
    auto send = [&](double z) {
        char m[128];
        snprintf(m, sizeof m, "P %.2f 0 1.4 %.4f 0 0 0 1 1", phoneT, z);
        phoneIntake(m, strlen(m), (double)platformPerfCounter() / 1000.0);
    };
    toggleTake();
    // Ten seconds walking ahead at 0.5 m/s: 600 poses through a buffer of 240.
    for (int i = 0; i < 600; i++) {
        step();
        phoneT += 17;  // the fake clock's tick
        send(-0.5 * i / 60);
    }
    EXPECT_TRUE(phoneDrive.phoneDriving);
    const float walked = cameraPose.y;
    EXPECT_NEAR(walked, 0.5 * 599 / 60 - 0.5 * 0.05, 0.05) << "the whole walk, less the hold-back";
    // The phone stops sending mid-take: the shot holds and the take goes on.
    for (int i = 0; i < 120; i++) step();
    EXPECT_TRUE(phoneDrive.phoneStalled);
    EXPECT_TRUE(isTakeRecording());
    EXPECT_STREQ(phoneStatusLine(), "Recording 12.0 s");
    toggleTake();
    const Sequence* s = activeSequence();
    ASSERT_NE(s, nullptr);
    EXPECT_NEAR(s->poses.back().t, 12, 0.05);
    EXPECT_NEAR(s->poses.back().y, cameraPose.y, 1e-4) << "held";
    EXPECT_NEAR((int)s->poses.size(), 12 * 30 + 1, 3);
    for (const PoseKeyframe& k : s->poses)
        if (k.t > 0.2f && k.t < 9.8f)
            ASSERT_NEAR(k.y, 0.5f * k.t - 0.5f * 0.05f, 0.05f) << "along the whole walk, at " << k.t;
    EXPECT_TRUE(fs::exists(fileOf("Phone take 1")));
}
