// Time and weather against the simulated game: the weather identifiers and
// names, taking the weather from the game and handing it back, the blend, the
// time-lapse with its catch-up, and the clock hold.
#include <gtest/gtest.h>

#include "support/world_fixture.h"

namespace {

constexpr uint64_t kSetClock = 0x04D21127C5AD3A60;
constexpr uint64_t kPauseClock = 0x6D40C881B2E5A6F3;
constexpr uint64_t kCurrentWeather = 0x09D5557CAEFDE2C9;
constexpr uint64_t kSetWeather = 0x01F6A4A5A6E8B0E5;
constexpr uint64_t kStopWeatherCycle = 0x247EEB5028B53208;
constexpr uint64_t kReleaseFirst = 0x9001C33C7F5C670E;
constexpr uint64_t kReleaseSecond = 0xECE1B51627A201A3;
constexpr uint64_t kBlendWeathers = 0x5E2192A205C1C357;

class TimeWeather : public WorldTest {};

std::vector<uint64_t> hashesOf(const std::vector<sim::NativeCall>& calls) {
    std::vector<uint64_t> hashes;
    for (const sim::NativeCall& c : calls) hashes.push_back(c.hash);
    return hashes;
}

}  // namespace

// --- Identifiers and names -------------------------------------------------------

TEST(WeatherTable, IdentifiersAreTheGamesHashesOfTheLowerCasedName) {
    EXPECT_EQ(weatherHash("am_clear"), 0xCF3A0F21u);
    EXPECT_EQ(weatherHash("AM_Clear"), 0xCF3A0F21u);
    EXPECT_EQ(weatherHash("am_clear"), sim::weatherId("am_clear")) << "the game's own identifier";
    EXPECT_EQ(weatherHash(""), 0u);
    EXPECT_NE(weatherHash("am_rain"), weatherHash("am_clear"));
}

TEST(WeatherTable, NamesAndIndicesOutsideTheTable) {
    struct Case {
        int index;
        const char* internalName;
        const char* displayName;
    } cases[] = {
        {0, "am_highpressure", "High Pressure"},
        {2, "am_clear", "Clear"},
        {32, "sandstorm", "Sandstorm"},
        {45, "sandstorm", "Sandstorm (classic)"},
        {46, "am_highpressure", "High Pressure"},
        {-1, "am_highpressure", "High Pressure"},
        {2147483647, "am_highpressure", "High Pressure"},
    };
    EXPECT_EQ(weatherCount(), 46);
    for (const Case& c : cases) {
        EXPECT_STREQ(weatherInternalName(c.index), c.internalName) << c.index;
        EXPECT_STREQ(weatherDisplayName(c.index), c.displayName) << c.index;
    }
    // Two rows share "sandstorm": the first one names it.
    EXPECT_STREQ(weatherNameForHash(weatherHash("sandstorm")), "Sandstorm");
    EXPECT_STREQ(weatherNameForHash(0xCF3A0F21), "Clear");
    EXPECT_STREQ(weatherNameForHash(weatherHash("RAIN")), "Rain (classic)");
    EXPECT_EQ(weatherNameForHash(0), nullptr);
    EXPECT_EQ(weatherNameForHash(0x12345678), nullptr);
}

TEST(WeatherTable, ADisplayNameStaysValidForEightFurtherCalls) {
    const char* first = weatherDisplayName(24);
    for (int i = 0; i < 7; i++) weatherDisplayName(i);
    EXPECT_STREQ(first, "Rain");
    weatherDisplayName(0);
    EXPECT_STRNE(first, "Rain") << "the ninth call reuses its buffer";
}

// --- Weather mode -------------------------------------------------------------------

TEST_F(TimeWeather, SetWeatherTakesItFromTheGameOnceAndGameDecidesHandsItBack) {
    const uint32_t gameWeather = sim::weatherId("am_thunder");
    sim::world().weatherPrevious = sim::world().weatherCurrent = gameWeather;

    timeWeather.weatherMode = WeatherSetWeather;
    timeWeather.primaryWeather = 2;  // Clear
    applyWeatherMode();
    std::vector<sim::NativeCall> sets = callsOf(kSetWeather);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ((uint32_t)intArg(sets[0], 0), 0xCF3A0F21u);
    EXPECT_EQ(sets[0].args, (std::vector<uint64_t>{0xCF3A0F21, 1, 1, 0, 0, 2, 0}));
    EXPECT_TRUE(sim::world().weatherCycleStopped);
    EXPECT_EQ(sim::world().weatherCurrent, 0xCF3A0F21u);
    EXPECT_EQ(timeWeather.savedGameWeather, gameWeather);
    EXPECT_NE(newLog().find("] weather: am_clear (0xCF3A0F21) -> game now 0xCF3A0F21 / "
                            "0xCF3A0F21\n"),
              std::string::npos);

    // Switching to a blend re-applies the primary but keeps the first saved weather.
    timeWeather.weatherMode = WeatherBlendTwo;
    applyWeatherMode();
    EXPECT_EQ(timeWeather.savedGameWeather, gameWeather);

    sim::clearNativeCalls();
    timeWeather.weatherMode = WeatherGameDecides;
    applyWeatherMode();
    std::vector<sim::NativeCall> back = sim::nativeCalls();
    EXPECT_EQ(hashesOf(back),
              (std::vector<uint64_t>{kStopWeatherCycle, kReleaseFirst, kReleaseSecond, kSetWeather}));
    EXPECT_EQ(back[0].args, (std::vector<uint64_t>{0}));
    EXPECT_EQ(back[3].args, (std::vector<uint64_t>{gameWeather, 1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(sim::world().weatherCurrent, gameWeather);
    EXPECT_FALSE(timeWeather.weatherOverrideActive);
    EXPECT_EQ(timeWeather.savedGameWeather, 0u);
    char line[64];
    snprintf(line, sizeof line, "] weather: back to the game's (0x%08X)\n", (unsigned)gameWeather);
    EXPECT_NE(newLog().find(line), std::string::npos);

    // Game Decides with nothing taken: no native, no line.
    sim::clearNativeCalls();
    size_t before = readLog().size();
    applyWeatherMode();
    EXPECT_TRUE(sim::nativeCalls().empty());
    EXPECT_EQ(readLog().size(), before);
}

TEST_F(TimeWeather, AWeatherTheGameRefusesIsLoggedAsNotTakenAndAnUnknownOneIsNeverRestored) {
    // The game answers no weather natives at all: it reports 0 and takes nothing.
    sim::failNative(kSetWeather, 6);
    sim::failNative(kCurrentWeather, 6);
    sim::world().weatherPrevious = sim::world().weatherCurrent = sim::weatherId("am_fog");
    timeWeather.weatherMode = WeatherSetWeather;
    timeWeather.primaryWeather = 24;  // Rain
    applyWeatherMode();
    char line[96];
    snprintf(line, sizeof line, "] weather: am_rain (0x%08X) -> game now 0x%08X / 0x00000000 (NOT TAKEN)\n",
             (unsigned)weatherHash("am_rain"), (unsigned)sim::weatherId("am_fog"));
    EXPECT_NE(newLog().find(line), std::string::npos);
    EXPECT_EQ(timeWeather.savedGameWeather, 0u);

    sim::clearNativeCalls();
    timeWeather.weatherMode = WeatherGameDecides;
    applyWeatherMode();
    EXPECT_TRUE(callsOf(kSetWeather).empty()) << "a zero weather is not the game's to restore";
    EXPECT_NE(newLog().find("] weather: back to the game's (0x00000000)\n"), std::string::npos);
}

TEST_F(TimeWeather, TheBlendIsSentEveryTickOnlyWhileBlendingWeTookTheWeather) {
    struct Case {
        int mode;
        bool applied;
        size_t blends;
    } cases[] = {
        {WeatherBlendTwo, true, 3},
        {WeatherBlendTwo, false, 0},
        {WeatherSetWeather, true, 0},
    };
    for (const Case& c : cases) {
        timeWeather = TimeWeatherState{};
        timeWeather.weatherMode = c.mode;
        timeWeather.primaryWeather = 2;
        timeWeather.secondaryWeather = 24;
        timeWeather.weatherBlend = 0.25f;
        if (c.applied) applyWeatherMode();
        sim::clearNativeCalls();
        for (int i = 0; i < 3; i++) timeWeatherTick();
        std::vector<sim::NativeCall> blends = callsOf(kBlendWeathers);
        ASSERT_EQ(blends.size(), c.blends) << c.mode << " " << c.applied;
        if (blends.empty()) continue;
        EXPECT_EQ((uint32_t)intArg(blends[0], 0), 0xCF3A0F21u);
        EXPECT_EQ((uint32_t)intArg(blends[0], 1), weatherHash("am_rain"));
        EXPECT_FLOAT_EQ(floatArg(blends[0], 2), 0.25f);
        EXPECT_EQ(intArg(blends[0], 3), 0);
    }
}

// --- Time-lapse ---------------------------------------------------------------------

// Fast is a game minute every 5 ms: a script paused for a second owes 200
// minutes, paid 50 a tick, across midnight.
TEST_F(TimeWeather, ATimeLapseBacklogIsPaidFiftyMinutesATickAcrossMidnight) {
    sim::world().clockHour = 23;
    sim::world().clockMinute = 30;
    timeWeather.timeLapseSpeed = TimeLapseFast;
    timeWeatherTick();  // reads the clock and starts
    EXPECT_TRUE(callsOf(kSetClock).empty());
    fakeAdvanceMs(1000);
    struct {
        int hour, minute;
    } expected[] = {{0, 20}, {1, 10}, {2, 0}, {2, 50}, {2, 50}};
    for (auto e : expected) {
        sim::clearNativeCalls();
        timeWeatherTick();
        EXPECT_EQ(sim::world().clockHour, e.hour);
        EXPECT_EQ(sim::world().clockMinute, e.minute);
    }
    EXPECT_TRUE(callsOf(kSetClock).empty()) << "nothing owed, nothing sent";
    fakeAdvanceMs(12);
    timeWeatherTick();
    EXPECT_EQ(sim::world().clockMinute, 52) << "two minutes, 2 ms carried";
    fakeAdvanceMs(3);
    timeWeatherTick();
    EXPECT_EQ(sim::world().clockMinute, 53);
    std::vector<sim::NativeCall> sets = callsOf(kSetClock);
    ASSERT_FALSE(sets.empty());
    EXPECT_EQ(sets.back().args, (std::vector<uint64_t>{2, 53, 0, 0}));
}

TEST_F(TimeWeather, ATimeLapseSwitchedOffAndOnAgainReadsTheGameClockAgain) {
    sim::world().clockHour = 6;
    sim::world().clockMinute = 0;
    timeWeather.timeLapseSpeed = TimeLapseSlow;
    timeWeatherTick();
    fakeAdvanceMs(1000);
    timeWeatherTick();
    EXPECT_EQ(timeWeather.clockMinute, 10);
    timeWeather.timeLapseSpeed = TimeLapseOff;
    timeWeatherTick();
    EXPECT_FALSE(timeWeather.timeLapseRunning);
    sim::world().clockHour = 18;  // the game's clock moved on meanwhile
    sim::world().clockMinute = 45;
    timeWeather.timeLapseSpeed = 7;  // above Fast counts as Fast
    timeWeatherTick();
    fakeAdvanceMs(10);
    timeWeatherTick();
    EXPECT_EQ(sim::world().clockHour, 18);
    EXPECT_EQ(sim::world().clockMinute, 47);
}

// --- Clock hold -----------------------------------------------------------------------

TEST_F(TimeWeather, TheHeldClockIsSetAndPausedEveryTickAndReleasedOnce) {
    timeWeather.pauseTimeOfDay = true;
    timeWeather.clockHour = 5;
    timeWeather.clockMinute = 40;
    for (int i = 0; i < 3; i++) clockHoldStep();
    EXPECT_EQ(callsOf(kSetClock).size(), 3u);
    EXPECT_EQ(callsOf(kPauseClock).size(), 3u);
    EXPECT_EQ(callsOf(kPauseClock).back().args, (std::vector<uint64_t>{1, 0}));
    EXPECT_TRUE(sim::world().clockPaused);
    EXPECT_EQ(sim::world().clockHour, 5);

    sim::clearNativeCalls();
    timeWeather.pauseTimeOfDay = false;
    for (int i = 0; i < 3; i++) clockHoldStep();
    ASSERT_EQ(callsOf(kPauseClock).size(), 1u);
    EXPECT_EQ(callsOf(kPauseClock)[0].args, (std::vector<uint64_t>{0, 0}));
    EXPECT_FALSE(sim::world().clockPaused);
    EXPECT_TRUE(callsOf(kSetClock).empty());
}

// A clock answer out of range (a broken or missing native) never puts the hold
// or the time-lapse out of range.
TEST_F(TimeWeather, ClockAnswersOutOfRangeStayInRange) {
    sim::setNative(0x3D4E6E6637D30DF7, [](const uint64_t*, uint32_t, uint64_t* r, uint32_t* n) {
        r[0] = 0xFFFFFFFF;
        *n = 1;
        return 0;
    });
    sim::failNative(0x47DC2440B1E9DDCE, 6);
    readGameClockForHold();
    EXPECT_EQ(timeWeather.clockHour, (int)(0xFFFFFFFFu % 24));
    EXPECT_EQ(timeWeather.clockMinute, 0);
    // However they got there, a running time-lapse steps from values in range.
    timeWeather.clockHour = -5;
    timeWeather.clockMinute = 2147483647;
    timeWeather.timeLapseSpeed = TimeLapseFast;
    timeWeather.timeLapseRunning = true;
    timeWeather.timeLapseLastStep = (uint32_t)platformTickMs();
    fakeAdvanceMs(5);
    timeWeatherTick();
    EXPECT_EQ(timeWeather.clockHour, 0);
    EXPECT_EQ(timeWeather.clockMinute, 1);
}
