// The time-scale probe over the known build's image in fake memory: what it
// reads, what it does where pages are missing, the unpause it writes, and the
// diagnostic log the input thread writes while "Log World-Speed State" is on.
#include <gtest/gtest.h>

#include <cmath>

#include "support/fake_input.h"
#include "support/world_fixture.h"

namespace {

class Probe : public WorldTest {
protected:
    void fill() {
        for (int i = 0; i < 8; i++) image.put(sim::kFrameCounterOffsets[i], (uint32_t)(100 + i));
        for (int i = 0; i < 6; i++) image.put(sim::kTimeScalesOffset + 4 * i, 0.5f + i);
        image.put(sim::kEffectiveScaleOffset, 0.25f);
        image.put(sim::kGuardOffset, (uint8_t)7);
        image.put(sim::kMaxModeOffset, (uint32_t)3);
        image.put(sim::kFrameTimeOffset, 0.0166f);
    }
    size_t count(const std::string& text) const {
        std::string log = newLog();
        size_t n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) n++;
        return n;
    }
    FakeGameImage image;
};

class ProbeLog : public Probe {
protected:
    void SetUp() override {
        Probe::SetUp();
        image.install();
        fill();
        setInputThreadLongLife(true);
    }
    void TearDown() override {
        worldSpeedLogging = false;
        setInputThreadLongLife(false);
        Probe::TearDown();
    }
    // One more run of the input thread's loop, the fake clock moved first.
    void wake(uint64_t ms) {
        fakeAdvanceMs(ms);
        ASSERT_TRUE(fakeInputWaitForPump());
    }
    // The thread's first step after logging is switched on runs at once, on
    // its own time: the clock is moved before, so that step already sees it.
    void switchOnAndWake(uint64_t ms) {
        fakeAdvanceMs(ms);
        worldSpeedLogging = true;
        ASSERT_TRUE(fakeInputWaitForPump());
    }
};

}  // namespace

TEST_F(Probe, ReadsTheWorldSpeedStateOfTheKnownBuild) {
    image.install();
    fill();
    ProbeSnapshot s;
    ASSERT_TRUE(readProbeSnapshot(&s));
    for (int i = 0; i < 8; i++) EXPECT_EQ(s.frameCounters[i], 100u + i);
    for (int i = 0; i < 6; i++) EXPECT_FLOAT_EQ(s.scales[i], 0.5f + i);
    EXPECT_FLOAT_EQ(s.effectiveScale, 0.25f);
    EXPECT_EQ(s.guard, 7);
    EXPECT_EQ(s.maxMode, 3u);
    EXPECT_FLOAT_EQ(s.frameTime, 0.0166f);
}

// Counters that cannot be read read 0xFFFFFFFF; any other missing field fails
// the whole reading, quietly.
TEST_F(Probe, MissingPagesNeverFault) {
    image.install(FakeImageCounters);
    fill();
    ProbeSnapshot s;
    ASSERT_TRUE(readProbeSnapshot(&s));
    EXPECT_EQ(s.frameCounters[0], 100u) << "it shares the frame time's page";
    for (int i = 1; i < 8; i++) EXPECT_EQ(s.frameCounters[i], 0xFFFFFFFFu) << i;
    EXPECT_FLOAT_EQ(s.effectiveScale, 0.25f);

    image.install(FakeImageTimeScale);
    fill();
    EXPECT_FALSE(readProbeSnapshot(&s));
    EXPECT_EQ(s.frameCounters[1], 0u) << "a failed reading is zeroed";
    EXPECT_TRUE(requestGameUnpause());

    image.install(FakeImageUnpause);
    EXPECT_TRUE(readProbeSnapshot(&s));
    EXPECT_FALSE(requestGameUnpause());

    setUpTimeScaleProbe(0, nullptr);
    EXPECT_FALSE(readProbeSnapshot(&s));
    EXPECT_FALSE(requestGameUnpause());
}

// Another build of the game: the image is the stand-in's size, but its header
// says another build, so the probe never touches it.
TEST_F(Probe, StaysOffForAnotherBuild) {
    image.install();
    fill();
    setUpTimeScaleProbe(sim::kImageBuild + 1, (const void*)FakeGameImage::kBase);
    EXPECT_FALSE(timeScaleProbeOn());
    ProbeSnapshot s;
    EXPECT_FALSE(readProbeSnapshot(&s));
    EXPECT_FALSE(requestGameUnpause());
    EXPECT_EQ(*image.at(sim::kResumeOffset), 0);
    char line[96];
    snprintf(line, sizeof line, "] probe: unknown game build %u, the time-scale probe stays off\n",
             (unsigned)(sim::kImageBuild + 1));
    EXPECT_NE(newLog().find(line), std::string::npos);
}

TEST_F(ProbeLog, LogsAPairOfLinesOnChangesAndOtherwiseEveryTwoSeconds) {
    ASSERT_NO_FATAL_FAILURE(wake(0));
    EXPECT_EQ(count("] probe: frames"), 0u) << "off until the menu switches it on";

    inputTick();
    ASSERT_NO_FATAL_FAILURE(switchOnAndWake(300));
    EXPECT_NE(newLog().find("] probe: frames 100 101 102 103 104 105 106 107\n"),
              std::string::npos);
    EXPECT_NE(newLog().find("] probe: scales 0.500 1.500 2.500 3.500 4.500 5.500  eff 0.250  "
                            "guard 7  maxmode 3  frametime 0.0166  script loop running (300 ms)\n"),
              std::string::npos);

    // Unchanged: nothing more for 2 s; then the pair again.
    inputTick();
    ASSERT_NO_FATAL_FAILURE(wake(300));
    inputTick();
    ASSERT_NO_FATAL_FAILURE(wake(300));
    EXPECT_EQ(count("] probe: scales"), 1u);
    for (int i = 0; i < 5; i++) {
        inputTick();
        ASSERT_NO_FATAL_FAILURE(wake(300));
    }
    EXPECT_EQ(count("] probe: scales"), 2u);

    // A scale that changed is logged at the next reading, 250 ms on at the earliest.
    image.put(sim::kTimeScalesOffset, 0.0f);
    image.put(sim::kFrameTimeOffset, 0.0f);
    ASSERT_NO_FATAL_FAILURE(wake(100));
    EXPECT_EQ(count("] probe: scales"), 2u) << "within 250 ms of the last reading";
    ASSERT_NO_FATAL_FAILURE(wake(200));
    EXPECT_NE(newLog().find("] probe: scales 0.000 1.500"), std::string::npos);
    EXPECT_NE(newLog().find("frametime 0.0000 (0)  script loop running (600 ms)\n"),
              std::string::npos);

    // The script stops ticking: stalled past a second, then running again.
    ASSERT_NO_FATAL_FAILURE(wake(800));
    EXPECT_NE(newLog().find("script loop STALLED (1400 ms)\n"), std::string::npos);
    size_t pairs = count("] probe: scales");
    inputTick();
    ASSERT_NO_FATAL_FAILURE(wake(300));
    EXPECT_EQ(count("] probe: scales"), pairs + 1) << "running again";
}

TEST_F(ProbeLog, ANanEffectiveScaleCountsAsAChangeAndAMissingFieldLogsNothing) {
    image.put(sim::kEffectiveScaleOffset, std::nanf(""));
    inputTick();
    ASSERT_NO_FATAL_FAILURE(switchOnAndWake(300));
    for (int i = 0; i < 2; i++) {
        inputTick();
        ASSERT_NO_FATAL_FAILURE(wake(300));
    }
    EXPECT_EQ(count("] probe: scales"), 3u);

    // The fake memory map changes only while the thread does not read it.
    worldSpeedLogging = false;
    ASSERT_NO_FATAL_FAILURE(wake(300));
    image.install(FakeImageTimeScale);
    size_t pairs = count("] probe: frames");
    ASSERT_NO_FATAL_FAILURE(switchOnAndWake(0));
    for (int i = 0; i < 3; i++) {
        inputTick();
        ASSERT_NO_FATAL_FAILURE(wake(3000));
    }
    EXPECT_EQ(count("] probe: frames"), pairs);
}
