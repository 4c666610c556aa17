// The Time & Weather and Auto Drive pages, reached from World & Scene, against
// the simulated game: what each row shows and what changing it sends.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/page_runner.h"
#include "support/world_fixture.h"
#include "world/world_pages.h"

namespace {

constexpr uint64_t kSetClock = 0x04D21127C5AD3A60;
constexpr uint64_t kSetWeather = 0x01F6A4A5A6E8B0E5;

class WorldControlPages : public WorldTest {};

std::string valueOf(const MenuFrame& f, const char* row) {
    const MenuItem* item = findRow(f, row);
    return item ? item->value : "(no row)";
}

}  // namespace

TEST_F(WorldControlPages, WorldAndSceneLinksToThemFirst) {
    std::vector<std::string> labels = rowLabels(runPage(worldScenePage));
    ASSERT_GE(labels.size(), 2u);
    EXPECT_EQ(labels[0], "Time & Weather");
    EXPECT_EQ(labels[1], "Auto Drive");
}

TEST_F(WorldControlPages, TheClockRowsSetTheGameClockAtOnceAndWrap) {
    struct Case {
        const char* row;
        int hour, minute;
        PageKeys keys;
        int wantHour, wantMinute;
        const char* shown;
    } cases[] = {
        {"Hour", 23, 15, kRightKey, 0, 15, "00"},
        {"Hour", 0, 15, kLeftKey, 23, 15, "23"},
        {"Minute", 8, 59, kRightKey, 8, 0, "00"},
        {"Minute", 8, 5, kFineRightKey, 8, 15, "15"},
    };
    for (const Case& c : cases) {
        timeWeather.clockHour = c.hour;
        timeWeather.clockMinute = c.minute;
        sim::clearNativeCalls();
        MenuFrame f = runPage(timeWeatherPage, c.row, c.keys);
        EXPECT_EQ(valueOf(f, c.row), c.shown) << c.row;
        ASSERT_EQ(callsOf(kSetClock).size(), 1u) << c.row;
        EXPECT_EQ(sim::world().clockHour, c.wantHour) << c.row;
        EXPECT_EQ(sim::world().clockMinute, c.wantMinute) << c.row;
    }
    sim::clearNativeCalls();
    MenuFrame f = runPage(timeWeatherPage);
    EXPECT_TRUE(callsOf(kSetClock).empty()) << "nothing changed, nothing sent";
    EXPECT_EQ(valueOf(f, "Game Clock"), "08:15");
}

TEST_F(WorldControlPages, PauseTimeOfDayStartsTheHoldAtTheGamesTime) {
    sim::world().clockHour = 17;
    sim::world().clockMinute = 42;
    MenuFrame f = runPage(timeWeatherPage, "Pause Time of Day", kSelectKey);
    EXPECT_TRUE(timeWeather.pauseTimeOfDay);
    EXPECT_EQ(timeWeather.clockHour, 17);
    EXPECT_EQ(timeWeather.clockMinute, 42);
    sim::world().clockMinute = 50;  // the game's clock runs on a little
    step();
    EXPECT_EQ(sim::world().clockMinute, 42) << "set back and held by the world tick";
    EXPECT_TRUE(sim::world().clockPaused);
    EXPECT_EQ(valueOf(runPage(timeWeatherPage), "Minute"), "42");

    runPage(timeWeatherPage, "Pause Time of Day", kSelectKey);
    step();
    EXPECT_FALSE(sim::world().clockPaused);
}

// The blend's two rows show only in Blend Two; changing them calls nothing: the
// per-tick blend applies them.
TEST_F(WorldControlPages, TheWeatherRowsFollowTheMode) {
    std::vector<std::string> labels = rowLabels(runPage(timeWeatherPage));
    EXPECT_EQ(std::count(labels.begin(), labels.end(), "Secondary Weather"), 0);
    EXPECT_EQ(std::count(labels.begin(), labels.end(), "Weather Blend"), 0);

    sim::clearNativeCalls();
    runPage(timeWeatherPage, "Primary Weather", kRightKey);
    EXPECT_EQ(timeWeather.primaryWeather, 3);
    EXPECT_TRUE(callsOf(kSetWeather).empty()) << "Game Decides: the game keeps its weather";
    EXPECT_FALSE(timeWeather.weatherOverrideActive);

    timeWeather.primaryWeather = 2;
    MenuFrame f = runPage(timeWeatherPage, "Weather Mode", kRightKey);
    EXPECT_EQ(timeWeather.weatherMode, WeatherSetWeather);
    EXPECT_NE(newLog().find("] weather: am_clear (0xCF3A0F21) -> game now 0xCF3A0F21 / "
                            "0xCF3A0F21\n"),
              std::string::npos);
    EXPECT_EQ(valueOf(runPage(timeWeatherPage), "Game Weather"), "Clear");
    EXPECT_EQ(valueOf(runPage(timeWeatherPage), "Primary Weather"), "Clear");

    runPage(timeWeatherPage, "Weather Mode", kRightKey);
    ASSERT_EQ(timeWeather.weatherMode, WeatherBlendTwo);
    labels = rowLabels(runPage(timeWeatherPage));
    EXPECT_EQ(std::count(labels.begin(), labels.end(), "Secondary Weather"), 1);
    sim::clearNativeCalls();
    runPage(timeWeatherPage, "Secondary Weather", kLeftKey);
    f = runPage(timeWeatherPage, "Weather Blend", kRightKey);
    EXPECT_EQ(timeWeather.secondaryWeather, 5);
    EXPECT_FLOAT_EQ(timeWeather.weatherBlend, 0.55f);
    EXPECT_EQ(valueOf(f, "Weather Blend"), "0.55");
    for (const sim::NativeCall& c : sim::nativeCalls())
        EXPECT_TRUE(c.hash == 0x3D4E6E6637D30DF7 || c.hash == 0x47DC2440B1E9DDCE ||
                    c.hash == 0x09D5557CAEFDE2C9 || c.hash == 0x4358CD16B414BD51)
            << std::hex << c.hash << " is no reading of the page";
    timeWeatherTick();
    EXPECT_EQ(sim::world().weatherCurrent, sim::weatherId("am_scattered_clouds"));
    EXPECT_FLOAT_EQ(sim::world().weatherBlend, 0.55f);
    EXPECT_EQ(valueOf(runPage(timeWeatherPage), "Game Weather"), "Clear -> Scattered Clouds");

    runPage(timeWeatherPage, "Weather Mode", kRightKey);  // wraps to Game Decides
    EXPECT_FALSE(timeWeather.weatherOverrideActive);
    EXPECT_EQ(sim::world().weatherCurrent, sim::weatherId("am_sunny")) << "the game's own back";
}

TEST_F(WorldControlPages, TheWorldSpeedRows) {
    MenuFrame f = runPage(timeWeatherPage, "Freeze World", kSelectKey);
    EXPECT_TRUE(userFreezeOn());
    f = runPage(timeWeatherPage, "Freeze Method", kRightKey);
    EXPECT_EQ(worldSettings.freezeMethod, FreezeFullPause);
    EXPECT_EQ(valueOf(f, "Freeze Method"), "Full Pause (camera holds)");
    f = runPage(timeWeatherPage, "Slow Motion", kLeftKey);
    EXPECT_FLOAT_EQ(worldSpeed.slowMotion, 0.95f);
    EXPECT_EQ(valueOf(f, "Slow Motion"), "0.95x");
    worldSpeed.slowMotion = 0.05f;
    runPage(timeWeatherPage, "Slow Motion", kLeftKey);
    EXPECT_FLOAT_EQ(worldSpeed.slowMotion, 0.05f) << "stops at 0.05";
}

// A game that answers no clock or weather natives: the page still opens and
// shows what a failed reading reads as.
TEST_F(WorldControlPages, TheTimeAndWeatherPageOpensWhenTheGameAnswersNothing) {
    sim::failAllNatives(6);
    MenuFrame f = runPage(timeWeatherPage);
    EXPECT_EQ(valueOf(f, "Game Clock"), "00:00");
    EXPECT_EQ(valueOf(f, "Game Weather"), "0x00000000");
    sim::failAllNatives(0);
}

TEST_F(WorldControlPages, TheAutoDrivePage) {
    MenuFrame f = runPage(autoDrivePage);
    EXPECT_EQ(rowLabels(f), (std::vector<std::string>{"Enabled", "Destination", "Speed (m/s)",
                                                       "Status"}));
    EXPECT_EQ(valueOf(f, "Destination"), "Drive Anywhere");
    EXPECT_EQ(valueOf(f, "Speed (m/s)"), "15");
    EXPECT_EQ(valueOf(f, "Status"), "Off");

    runPage(autoDrivePage, "Enabled", kSelectKey);
    EXPECT_EQ(valueOf(runPage(autoDrivePage), "Status"), "Off") << "no tick has run yet";
    autoDriveTick();
    EXPECT_EQ(valueOf(runPage(autoDrivePage), "Status"), "Waiting: get in a vehicle");
    f = runPage(autoDrivePage, "Destination", kRightKey);
    EXPECT_EQ(autoDriveSettings.destination, AutoDriveToWaypoint);
    f = runPage(autoDrivePage, "Speed (m/s)", kFineRightKey);
    EXPECT_FLOAT_EQ(autoDriveSettings.speed, 25.0f);
    runPage(autoDrivePage, "Enabled", kSelectKey);
    EXPECT_FALSE(autoDrive.enabled);
    EXPECT_EQ(valueOf(runPage(autoDrivePage), "Status"), "Off");
}
