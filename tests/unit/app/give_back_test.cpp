// Whatever the user did to the game, each way of leaving gives it back: the
// camera switched off from the menu or by pad LB+B, an IGCS Connector that
// never ends its session, the host's shutdown, and shutdown then a new init.
// The script's ticks run as the main loop runs them; shutdown switches into a
// script fiber of its own, where the release step runs.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/main_loop.h"
#include "app/plugin.h"
#include "camera/igcs.h"
#include "input/pad.h"
#include "input/pad_platform.h"
#include "overlay/hud_client.h"
#include "phone/phone_take.h"
#include "support/world_fixture.h"

namespace {

uint16_t g_padButtons = 0;
int32_t padWithButtons(PadGamepad* pad) {
    *pad = PadGamepad{};
    pad->buttons = g_padButtons;
    return 1;
}

// The script fiber that shutdown switches into: it only waits for frames, as
// the tests run the ticks themselves.
void idleScript() {
    for (;;) scriptWait(0);
}

enum WayIn {
    FreezeKey,
    FreezeRow,
    IgcsSession,
    SlowMotion,
    FullPause,
    ClockPause,
    WeatherOverride,
    HudHiding,
    PlayerHiding,
};
const char* const kWayInNames[] = {"F freeze",    "Freeze World row", "IGCS session",
                                   "slow motion", "full pause",       "clock pause",
                                   "weather",     "HUD hiding",       "player hiding"};

enum WayOut { CameraOff, PadLbB, ConnectorGone, Shutdown, ShutdownThenInit };
const char* const kWayOutNames[] = {"camera off", "LB+B", "Connector gone", "shutdown",
                                    "shutdown then init"};

// What the game is left with. Whatever is not named in a case is always given
// back: the game runs unpaused, the HUD and the player show, the player moves,
// the game's own camera renders.
struct Left {
    float timeScale = 1;
    bool clockPaused = false;
    bool weatherForced = false;
};

class GiveBack : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        fakePadSetGetPadState(padWithButtons);
        padSetUp();
        g_padButtons = 0;
        setScriptMain(idleScript);
        fakeAdvanceMs(1000);
        ASSERT_TRUE(sim::runFrame());  // the script fiber exists from here on
    }
    void TearDown() override {
        g_padButtons = 0;
        fakePadSetGetPadState(nullptr);
        padSetUp();
        WorldTest::TearDown();
    }

    static void steps(int n) {
        for (int i = 0; i < n; i++) step();
    }
    void comeIn(WayIn way) {
        setCameraMode(CameraModeFree);
        ASSERT_TRUE(freeCameraActive);
        step();
        switch (way) {
            case FreezeKey: tap(keySettings.freezeKey); break;
            case FreezeRow: setUserFreeze(WorldHolderFreezeRow, true); break;
            case IgcsSession: ASSERT_EQ(igcsStartScreenshotSession(0), 0); break;
            case SlowMotion: worldSpeed.slowMotion = 0.3f; break;
            case FullPause:
                image.install();
                worldSettings.freezeMethod = FreezeFullPause;
                tap(keySettings.freezeKey);
                break;
            case ClockPause:
                readGameClockForHold();
                timeWeather.pauseTimeOfDay = true;
                break;
            case WeatherOverride:
                timeWeather.weatherMode = WeatherSetWeather;
                applyWeatherMode();
                break;
            case HudHiding: worldSettings.hideGameHud = HideGameHudWhileCameraUp; break;
            case PlayerHiding: worldSettings.hidePlayer = true; break;
        }
        steps(3);
    }
    static void pressLbB() {
        g_padButtons = PadLB;
        step();
        g_padButtons = PadLB | PadB;
        step();
        g_padButtons = 0;
    }
    void leave(WayOut way) {
        switch (way) {
            case CameraOff: setCameraMode(CameraModeNone); break;
            case PadLbB: pressLbB(); break;
            case ConnectorGone:
                steps(30);  // the session never ends; the camera is still up
                ASSERT_FLOAT_EQ(sim::world().timeScale, 0.0f) << "the session holds while flying";
                pressLbB();
                break;
            case Shutdown: vise_plugin_shutdown(storedHostApi()); return;
            case ShutdownThenInit: {
                vise_plugin_shutdown(storedHostApi());
                VisePluginInfo info{};
                ASSERT_EQ(vise_plugin_init(sim::hostApi(), &info), 0);
                break;
            }
        }
        steps(3);
    }
    FakeGameImage image;
};

}  // namespace

TEST_F(GiveBack, EachWayOutLeavesTheGameAsItWasFound) {
    const Left kGivenBack{};
    const Left kFrozen{0, false, false};
    const Left kSlowed{0.3f, false, false};
    const Left kClockHeld{1, true, false};
    const Left kWeatherForced{1, false, true};
    struct Case {
        WayIn in;
        WayOut out;
        Left left;
    } cases[] = {
        // F's freeze goes with the last camera; the row's stays, shown on the row.
        {FreezeKey, CameraOff, kGivenBack},
        {FreezeKey, PadLbB, kGivenBack},
        {FreezeKey, Shutdown, kGivenBack},
        {FreezeKey, ShutdownThenInit, kGivenBack},
        {FreezeRow, CameraOff, kFrozen},
        {FreezeRow, PadLbB, kFrozen},
        {FreezeRow, Shutdown, kGivenBack},
        {FreezeRow, ShutdownThenInit, kGivenBack},
        {IgcsSession, CameraOff, kGivenBack},
        {IgcsSession, PadLbB, kGivenBack},
        {IgcsSession, ConnectorGone, kGivenBack},
        {IgcsSession, Shutdown, kGivenBack},
        {IgcsSession, ShutdownThenInit, kGivenBack},
        // Menu settings the page shows stay while the plug-in runs.
        {SlowMotion, CameraOff, kSlowed},
        {SlowMotion, PadLbB, kSlowed},
        {SlowMotion, Shutdown, kGivenBack},
        {SlowMotion, ShutdownThenInit, kGivenBack},
        // No tick runs while the game is paused: only the host can end it.
        {FullPause, Shutdown, kGivenBack},
        {FullPause, ShutdownThenInit, kGivenBack},
        {ClockPause, CameraOff, kClockHeld},
        {ClockPause, PadLbB, kClockHeld},
        {ClockPause, Shutdown, kGivenBack},
        {ClockPause, ShutdownThenInit, kGivenBack},
        {WeatherOverride, CameraOff, kWeatherForced},
        {WeatherOverride, PadLbB, kWeatherForced},
        {WeatherOverride, Shutdown, kGivenBack},
        {WeatherOverride, ShutdownThenInit, kGivenBack},
        {HudHiding, CameraOff, kGivenBack},
        {HudHiding, PadLbB, kGivenBack},
        {HudHiding, Shutdown, kGivenBack},
        {HudHiding, ShutdownThenInit, kGivenBack},
        {PlayerHiding, CameraOff, kGivenBack},
        {PlayerHiding, PadLbB, kGivenBack},
        {PlayerHiding, Shutdown, kGivenBack},
        {PlayerHiding, ShutdownThenInit, kGivenBack},
    };
    for (const Case& c : cases) {
        std::string name = std::string(kWayInNames[c.in]) + ", " + kWayOutNames[c.out];
        SCOPED_TRACE(name);
        ASSERT_NO_FATAL_FAILURE(comeIn(c.in));
        const sim::SimWorld& w = sim::world();
        bool held = w.timeScale < 0.999f || w.gamePaused || w.clockPaused ||
                    w.weatherCycleStopped || !w.hudShown || !sim::player().visible;
        ASSERT_TRUE(held) << "the way in changed nothing in the game";
        ASSERT_NO_FATAL_FAILURE(leave(c.out));

        EXPECT_FLOAT_EQ(w.timeScale, c.left.timeScale);
        EXPECT_EQ(w.clockPaused, c.left.clockPaused);
        EXPECT_EQ(w.weatherCycleStopped, c.left.weatherForced);
        EXPECT_FALSE(w.gamePaused);
        EXPECT_TRUE(w.hudShown);
        EXPECT_TRUE(sim::player().visible);
        EXPECT_FALSE(sim::player().frozen);
        EXPECT_FALSE(w.renderScriptCams);
        EXPECT_FALSE(freeCameraActive);
        // The menu's rows tell the state as it is.
        EXPECT_EQ(userFreezeOn(), c.left.timeScale == 0);
        EXPECT_EQ(timeWeather.pauseTimeOfDay, c.left.clockPaused);
        EXPECT_EQ(timeWeather.weatherMode != WeatherGameDecides, c.left.weatherForced);

        // The next case starts from a game and a plug-in that hold nothing,
        // whatever this one left.
        if (storedHostApi() == nullptr) {
            VisePluginInfo info{};
            ASSERT_EQ(vise_plugin_init(sim::hostApi(), &info), 0);
        }
        leaveCameraModes();
        igcsEndScreenshotSession();
        igcsSessionStep();
        resetIgcs();
        image.~FakeGameImage();
        new (&image) FakeGameImage;
        disarmFullPauseWatch();
        setDrawingSuppressed(false);
        worldSpeed = WorldSpeedState{};
        timeWeather = TimeWeatherState{};
        worldSettings = WorldSettings{};
        sim::resetWorld();
    }
    EXPECT_NE(newLog().find("] shutdown: the game is given back\n"), std::string::npos);
}

// A host that offers no natives at shutdown gets no call at all: the script's
// next start gives the game back (tested with the plug-in in the sim game).
TEST_F(GiveBack, AShutdownWithoutNativesCallsNothingAndSaysSo) {
    ASSERT_NO_FATAL_FAILURE(comeIn(FreezeKey));
    sim::setNativesAvailable(false);
    sim::clearNativeCalls();
    vise_plugin_shutdown(storedHostApi());
    EXPECT_TRUE(sim::nativeCalls().empty());
    EXPECT_FLOAT_EQ(sim::world().timeScale, 0.0f);
    EXPECT_TRUE(sim::hostLogContains(
        "[Quillow] shutdown without natives: the game is given back at the next start"));
    sim::setNativesAvailable(true);
}

// A phone take still recording when the host shuts down is saved, as the
// phone's stop would save it: the release step leaves no camera for it to wait on.
TEST_F(GiveBack, APhoneTakeRecordingAtShutdownIsSaved) {
    std::filesystem::remove_all(fakePluginFolder() + "Quillow_Sequences");
    setCameraMode(CameraModeFree);
    ASSERT_TRUE(freeCameraActive);
    step();
    toggleTake();
    ASSERT_TRUE(isTakeRecording());
    steps(60);
    std::string name = phoneTake.name;
    vise_plugin_shutdown(storedHostApi());
    EXPECT_FALSE(isTakeRecording());
    EXPECT_TRUE(std::filesystem::exists(fakePluginFolder() + "Quillow_Sequences/" + name + ".json"))
        << name;
    std::filesystem::remove_all(fakePluginFolder() + "Quillow_Sequences");
}
