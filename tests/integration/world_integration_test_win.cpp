// World control inside the simulated game, driven as a user drives it: the
// freeze key while flying, the game's full pause and its resume from the
// keyboard while no script runs, the time-scale probe over the stand-in image.
// Runs alone (RUN_SERIAL): it sends input.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <vector>

#include "sim_game.h"
#include "sim_host.h"
#include "sim_input.h"
#include "sim_world.h"
#include "support/game_in_test_win.h"

namespace {

// The plug-in in a fresh folder holding the settings file given.
void startPlugin(const char* settings = "", uint32_t imageBuild = sim::kImageBuild,
                 uint32_t imageLeftOut = 0) {
    sim::GameOptions options;
    options.pluginFolder = sim::makeFreshFolder();
    options.imageBuild = imageBuild;
    options.imageLeftOut = imageLeftOut;
    std::ofstream(options.pluginFolder + "Quillow.ini") << settings;
    startPluginInGame(options);
}

// The menu, "Camera Mode" to Free Camera, the menu closed.
void freeCameraOn() {
    tapAndStep(VK_F1);
    tapAndStep(VK_RIGHT);
    tapAndStep(VK_F1);
    ASSERT_TRUE(framesUntil([] { return sim::renderingView().scriptCamera; }, 2000));
}

sim::SimVec traffic() { return sim::entity(sim::kTrafficCars[0])->position; }

float distance(sim::SimVec a, sim::SimVec b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// How far the first traffic car drives in the given time.
float trafficMovesIn(int ms) {
    sim::SimVec start = traffic();
    framesFor(ms);
    return distance(traffic(), start);
}

size_t positionsSent() { return sentCameraPositions().size(); }

sim::SimVec lastPositionSent() {
    std::vector<sim::SimVec> sent = sentCameraPositions();
    return sent.empty() ? sim::SimVec{} : sent.back();
}

}  // namespace

TEST(WorldInGame, TheFreezeKeyStopsTheTrafficWhileTheCameraFliesOn) {
    ASSERT_NO_FATAL_FAILURE(startPlugin());
    ASSERT_NO_FATAL_FAILURE(freeCameraOn());
    EXPECT_GT(trafficMovesIn(500), 2.0f) << "8 m/s";

    tapAndStep('F');
    ASSERT_TRUE(logHas("] freeze: on by key\n"));
    EXPECT_EQ(sim::world().timeScale, 0.0f);
    EXPECT_EQ(trafficMovesIn(1000), 0.0f);

    // The camera keeps flying through the still world.
    sim::SimVec before = lastPositionSent();
    sim::pressKey('W');
    framesFor(500);
    sim::releaseKey('W');
    framesFor(100);
    EXPECT_GT(distance(lastPositionSent(), before), 2.0f);

    tapAndStep('F');
    ASSERT_TRUE(logHas("] freeze: off by key\n"));
    EXPECT_EQ(sim::world().timeScale, 1.0f);
    EXPECT_GT(trafficMovesIn(500), 2.0f);
}

// Full Pause: the game pauses and stops calling the script; the freeze key,
// seen only by the input thread's hook, writes the unpause into the stand-in
// image, the game runs again and the script's first tick ends the pause. The
// image here has no pages for seven of the eight frame counters: the probe's
// log reads them as 4294967295 and goes on.
TEST(WorldInGame, AFullPauseEndsByTheFreezeKeyWhileNoScriptRuns) {
    ASSERT_NO_FATAL_FAILURE(
        startPlugin("[World]\nFreezeMethod=1\n", sim::kImageBuild, sim::ImageFrameCounters));
    ASSERT_NO_FATAL_FAILURE(freeCameraOn());
    // Misc (fourth row down), then its last row, "Log World-Speed State".
    tapAndStep(VK_F1);
    for (int i = 0; i < 4; i++) tapAndStep(VK_DOWN);
    tapAndStep(VK_RETURN);
    tapAndStep(VK_UP);
    tapAndStep(VK_RETURN);
    ASSERT_TRUE(logHas("] probe: on\n"));
    tapAndStep(VK_F1);
    EXPECT_TRUE(framesUntil([] { return logHas("4294967295 4294967295 4294967295\n"); }, 3000));
    EXPECT_TRUE(logHas("] probe: scales 1.000 1.000 1.000 1.000 1.000 1.000  eff 1.000"));

    tapAndStep('F');
    ASSERT_TRUE(framesUntil([] { return sim::world().gamePaused; }, 2000));
    EXPECT_TRUE(logHas("] freeze: full pause (camera holds); freeze key 0x46 or menu key resumes\n"));
    uint64_t scriptFrames = sim::frameNumber();
    int32_t gameFrames = sim::world().frameCount;
    EXPECT_EQ(trafficMovesIn(1500), 0.0f);
    EXPECT_EQ(sim::frameNumber(), scriptFrames) << "a paused game calls no script";
    EXPECT_EQ(sim::world().frameCount, gameFrames);
    EXPECT_TRUE(framesUntil([] { return logHas("script loop STALLED"); }, 2000));

    sim::clearNativeCalls();
    tapAndStep('F');
    ASSERT_TRUE(framesUntil([] { return !sim::world().gamePaused; }, 2000));
    EXPECT_TRUE(logHas("] full pause: key 0x46 pressed, unpause requested (written)\n"));
    EXPECT_TRUE(framesUntil([] { return logHas("] freeze: full pause ended (key)\n"); }, 2000));
    EXPECT_GT(sim::frameNumber(), scriptFrames);
    framesFor(200);
    EXPECT_EQ(sim::world().timeScale, 1.0f) << "Freeze World is off again";
    EXPECT_GT(trafficMovesIn(500), 2.0f);
    EXPECT_FALSE(logHas("] freeze: off by key")) << "the resuming press froze nothing";
    EXPECT_GT(positionsSent(), 10u) << "the camera flies again";
}

// An image of another build is no game image the probe knows: Full Pause then
// freezes by time scale 0, and the game never pauses.
TEST(WorldInGame, OnAnotherGameBuildFullPauseFreezesByTimeScale) {
    ASSERT_NO_FATAL_FAILURE(startPlugin("[World]\nFreezeMethod=1\n", sim::kImageBuild + 1));
    EXPECT_TRUE(logHas(", game 0\n"));
    EXPECT_TRUE(logHas("] probe: unknown game build 0, the time-scale probe stays off\n"));
    ASSERT_NO_FATAL_FAILURE(freeCameraOn());
    tapAndStep('F');
    ASSERT_TRUE(logHas("] freeze: on by key\n"));
    uint64_t scriptFrames = sim::frameNumber();
    EXPECT_EQ(trafficMovesIn(1000), 0.0f);
    EXPECT_FALSE(sim::world().gamePaused);
    EXPECT_GT(sim::frameNumber(), scriptFrames + 30);
    EXPECT_FALSE(logHas("full pause"));
}

// Shutdown with the world frozen by F, the clock held and the weather forced:
// the release step gives all of it back, and a new init starts from the game's
// own world, with the menu's rows off.
TEST(WorldInGame, AShutdownGivesTheGameBackAndANewInitKeepsItSo) {
    ASSERT_NO_FATAL_FAILURE(startPlugin());
    ASSERT_NO_FATAL_FAILURE(freeCameraOn());
    tapAndStep('F');
    ASSERT_TRUE(logHas("] freeze: on by key\n"));
    ASSERT_EQ(sim::world().timeScale, 0.0f);
    ASSERT_FALSE(sim::world().hudShown);
    ASSERT_FALSE(sim::player().visible);

    sim::pluginShutdown(sim::hostApi());
    EXPECT_TRUE(logHas("] shutdown: the game is given back\n"));
    EXPECT_EQ(sim::world().timeScale, 1.0f);
    EXPECT_FALSE(sim::world().renderScriptCams);
    EXPECT_TRUE(sim::world().hudShown);
    EXPECT_TRUE(sim::player().visible);
    EXPECT_FALSE(sim::player().frozen);
    EXPECT_GT(trafficMovesIn(500), 2.0f) << "the world runs with no script ticking";

    VisePluginInfo info{};
    ASSERT_EQ(sim::pluginInit(sim::hostApi(), &info), 0);
    framesFor(500);
    EXPECT_EQ(sim::world().timeScale, 1.0f);
    EXPECT_FALSE(sim::world().renderScriptCams);
    EXPECT_GT(trafficMovesIn(500), 2.0f);
}

// F, then leaving the camera: the world runs again (the sandbox's picture of
// this is ./quillow shot FILE.png --freeze-off).
TEST(WorldInGame, LeavingTheCameraEndsTheFreezeMadeWithF) {
    ASSERT_NO_FATAL_FAILURE(startPlugin());
    ASSERT_NO_FATAL_FAILURE(freeCameraOn());
    tapAndStep('F');
    ASSERT_EQ(sim::world().timeScale, 0.0f);
    tapAndStep(VK_F1);
    tapAndStep(VK_LEFT);  // "Camera Mode": Free Camera -> Off
    tapAndStep(VK_F1);
    ASSERT_TRUE(framesUntil([] { return logHas("] freecam: off\n"); }, 3000));
    EXPECT_TRUE(logHas("] freeze: off, the camera is off\n"));
    EXPECT_EQ(sim::world().timeScale, 1.0f);
    EXPECT_GT(trafficMovesIn(500), 2.0f);
}
