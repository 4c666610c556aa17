// World speed through the script's own tick: the time scale, the full pause
// with its start, its resume by key and by the game, the hiding of the player
// and of the game's HUD while a camera is up.
#include <gtest/gtest.h>

#include "input/input_platform.h"
#include "support/world_fixture.h"

namespace {

constexpr uint64_t kSetTimeScale = 0xAF7AB7A9697D509F;
constexpr uint64_t kPauseGame = 0xD74E21B50513F772;
constexpr uint64_t kSetEntityVisible = 0x37B27ED0E86B4B03;
constexpr uint64_t kDisplayHud = 0xE51744387071BD00;

class WorldSpeed : public WorldTest {
protected:
    static std::vector<float> timeScalesSent() {
        std::vector<float> scales;
        for (const sim::NativeCall& c : callsOf(kSetTimeScale)) scales.push_back(floatArg(c, 0));
        return scales;
    }
    // The camera on and flying with the menu closed.
    static void flying() {
        cameraOn();
        ASSERT_TRUE(freeCameraActive);
        step();
    }
};

// With Full Pause chosen: the camera up, Freeze World on, and the three ticks
// to the pause.
class FullPause : public WorldSpeed {
protected:
    void SetUp() override {
        WorldSpeed::SetUp();
        image.install();
        worldSettings.freezeMethod = FreezeFullPause;
        ASSERT_NO_FATAL_FAILURE(flying());
    }
    void pauseByTheFreezeKey() {
        tap(keySettings.freezeKey);
        step();
        step();
        ASSERT_TRUE(worldSpeed.fullPauseActive);
        ASSERT_TRUE(sim::world().gamePaused);
    }
    static bool pressInTheGame(int vk) {
        return inputHookKeyboard((uint32_t)vk, false, false, false, true, platformTickMs());
    }
    static void releaseInTheGame(int vk) {
        inputHookKeyboard((uint32_t)vk, true, false, false, true, platformTickMs());
    }
    // The game runs again: its frame counter moves, the script ticks.
    static void gameRunsAgain(int frames) {
        sim::world().gamePaused = false;
        step(frames);
    }
    FakeGameImage image;
};

}  // namespace

// Each cause holds the world on its own; the speed comes from the holds in force.
TEST(EffectiveWorldSpeed, TheRenderFirstThenARecordingThenAnyFreezeThenSlowMotion) {
    struct Hold {
        WorldHolder holder;
        float speed;
    };
    struct Case {
        const char* name;
        std::vector<Hold> holds;
        float slowMotion;
        float speed;
        bool userFreezeInForce;
    } cases[] = {
        {"nothing", {}, 1, 1, false},
        {"slow motion", {}, 0.5f, 0.5f, false},
        {"the freeze key", {{WorldHolderFreezeKey, 0}}, 0.5f, 0, true},
        {"the Freeze World row", {{WorldHolderFreezeRow, 0}}, 1, 0, true},
        {"a session's freeze", {{WorldHolderIgcsSession, 0}}, 1, 0, false},
        {"a session's 1%", {{WorldHolderIgcsSession, 0.01f}}, 0.5f, 0.01f, false},
        {"slower than the session's 1%", {{WorldHolderIgcsSession, 0.01f}}, 0.005f, 0.005f, false},
        {"a render over a freeze", {{WorldHolderFreezeRow, 0}, {WorldHolderRender, 0.25f}}, 0.5f,
         0.25f, false},
        {"a render at 1", {{WorldHolderRender, 1}}, 0.05f, 1, false},
        {"a recording sets the freezes aside",
         {{WorldHolderFreezeKey, 0}, {WorldHolderIgcsSession, 0}, {WorldHolderClipRecording, 1}},
         0.5f, 0.5f, false},
    };
    for (const Case& c : cases) {
        worldSpeed = WorldSpeedState{};
        worldSpeed.slowMotion = c.slowMotion;
        for (const Hold& h : c.holds) holdWorld(h.holder, h.speed);
        EXPECT_FLOAT_EQ(effectiveWorldSpeed(), c.speed) << c.name;
        EXPECT_EQ(userFreezeInForce(), c.userFreezeInForce) << c.name;
        EXPECT_EQ(worldFrozenNow(), c.speed == 0) << c.name;
    }
    worldSpeed = WorldSpeedState{};
}

// Whichever made the user's freeze, switching it off ends both; each other
// cause's hold stays until its owner lets go.
TEST(WorldHolds, TheUsersFreezeEndsWholeAndOtherHoldsStay) {
    worldSpeed = WorldSpeedState{};
    setUserFreeze(WorldHolderFreezeKey, true);
    setUserFreeze(WorldHolderFreezeRow, true);
    holdWorld(WorldHolderIgcsSession, 0.01f);
    setUserFreeze(WorldHolderFreezeKey, false);
    EXPECT_FALSE(userFreezeOn());
    EXPECT_FALSE(worldHeldBy(WorldHolderFreezeRow));
    EXPECT_TRUE(worldHeldBy(WorldHolderIgcsSession));
    EXPECT_FLOAT_EQ(effectiveWorldSpeed(), 0.01f);
    releaseWorld(WorldHolderIgcsSession);
    EXPECT_FLOAT_EQ(effectiveWorldSpeed(), 1.0f);
    holdWorld((WorldHolder)kWorldHolders, 0);  // no such holder: nothing happens
    EXPECT_FALSE(worldHeldBy((WorldHolder)-1));
    EXPECT_FLOAT_EQ(effectiveWorldSpeed(), 1.0f);
}

// --- Time scale ---------------------------------------------------------------------

TEST_F(WorldSpeed, SlowMotionIsSentEveryTickAndNormalSpeedOnceThenNothing) {
    worldSpeed.slowMotion = 0.5f;
    for (int i = 0; i < 3; i++) step();
    EXPECT_EQ(timeScalesSent(), (std::vector<float>{0.5f, 0.5f, 0.5f}));
    EXPECT_FLOAT_EQ(sim::world().timeScale, 0.5f);

    sim::clearNativeCalls();
    worldSpeed.slowMotion = 1.0f;
    for (int i = 0; i < 3; i++) step();
    EXPECT_EQ(timeScalesSent(), (std::vector<float>{1.0f}));
    EXPECT_FLOAT_EQ(sim::world().timeScale, 1.0f);

    sim::clearNativeCalls();
    worldSpeed.slowMotion = 0.999f;
    step();
    EXPECT_TRUE(timeScalesSent().empty()) << "0.999 is normal speed";
}

TEST_F(WorldSpeed, FreezingByTimeScaleSendsZeroEveryTickWhateverTheSlowMotion) {
    worldSpeed.slowMotion = 0.5f;
    setUserFreeze(WorldHolderFreezeRow, true);
    for (int i = 0; i < 3; i++) step();
    EXPECT_EQ(timeScalesSent(), (std::vector<float>{0, 0, 0}));
    EXPECT_TRUE(callsOf(kPauseGame).empty());
    sim::clearNativeCalls();
    setUserFreeze(WorldHolderFreezeRow, false);
    step();
    EXPECT_EQ(timeScalesSent(), (std::vector<float>{0.5f}));
}

// Without the known build there is no probe: Full Pause freezes by time scale 0.
TEST_F(WorldSpeed, FullPauseOnAnotherGameBuildFreezesByTimeScaleOnly) {
    setUpTimeScaleProbe(0x12345678, (const void*)0x140000000);
    EXPECT_NE(newLog().find("] probe: unknown game build 305419896, the time-scale probe stays "
                            "off\n"),
              std::string::npos);
    worldSettings.freezeMethod = FreezeFullPause;
    setUserFreeze(WorldHolderFreezeRow, true);
    for (int i = 0; i < 5; i++) step();
    EXPECT_TRUE(callsOf(kPauseGame).empty());
    EXPECT_EQ(timeScalesSent().size(), 5u);
    EXPECT_FALSE(requestGameUnpause());
    setUpTimeScaleProbe(0, nullptr);
}

// --- Full pause -----------------------------------------------------------------------

TEST_F(FullPause, TheMenuClosesAtOnceAndTheGamePausesOnTheThirdTick) {
    tap(keySettings.menuKey);
    ASSERT_TRUE(menuOpen());
    sim::clearNativeCalls();
    setUserFreeze(WorldHolderFreezeRow, true);  // "Freeze World" on the menu
    step();
    EXPECT_FALSE(menuOpen());
    step();
    EXPECT_TRUE(overlayBackList().empty()) << "nothing of ours drawn while it comes";
    EXPECT_FALSE(worldSpeed.fullPauseActive);
    EXPECT_TRUE(callsOf(kPauseGame).empty());
    EXPECT_EQ(timeScalesSent(), (std::vector<float>{0, 0})) << "frozen by time scale meanwhile";
    step();
    ASSERT_EQ(callsOf(kPauseGame).size(), 1u);
    EXPECT_EQ(callsOf(kPauseGame)[0].args, (std::vector<uint64_t>{1}));
    EXPECT_TRUE(worldSpeed.fullPauseActive);
    EXPECT_EQ(worldSpeed.fullPauseFrameAtStart, (uint32_t)sim::world().frameCount);
    EXPECT_NE(newLog().find("] freeze: full pause (camera holds); freeze key 0x46 or menu key "
                            "resumes\n"),
              std::string::npos);
}

TEST_F(FullPause, FreezeWorldSwitchedOffDuringTheCountdownCancelsIt) {
    setUserFreeze(WorldHolderFreezeRow, true);
    step();
    step();
    setUserFreeze(WorldHolderFreezeRow, false);
    step();
    step();
    EXPECT_TRUE(callsOf(kPauseGame).empty());
    EXPECT_EQ(worldSpeed.fullPauseCountdown, 0);
    EXPECT_FALSE(overlayBackList().empty()) << "drawing is back: the status line shows";
}

// The key goes down in the game window while the script is stopped: the input
// thread's hook writes the unpause into the game's memory, the game runs, and
// the first tick ends the pause. A freeze-key press within 0.6 s of it does
// nothing; after that it freezes again.
TEST_F(FullPause, EitherKeyResumesItThroughTheGamesMemory) {
    for (int key : {keySettings.freezeKey, keySettings.menuKey}) {
        ASSERT_NO_FATAL_FAILURE(pauseByTheFreezeKey());
        logMark = readLog().size();
        pressInTheGame(key);
        EXPECT_EQ(*image.at(sim::kPausedOffset), 0) << key;
        EXPECT_EQ(*image.at(sim::kResumeOffset), 1) << key;
        char line[80];
        snprintf(line, sizeof line, "] full pause: key 0x%02X pressed, unpause requested (written)\n",
                 (unsigned)key);
        EXPECT_NE(newLog().find(line), std::string::npos) << key;
        releaseInTheGame(key);
        pressInTheGame(key);
        releaseInTheGame(key);

        sim::clearNativeCalls();
        gameRunsAgain(1);
        EXPECT_FALSE(worldSpeed.fullPauseActive) << key;
        EXPECT_FALSE(userFreezeOn()) << key;
        ASSERT_EQ(callsOf(kPauseGame).size(), 1u) << key;
        EXPECT_EQ(callsOf(kPauseGame)[0].args, (std::vector<uint64_t>{0})) << key;
        EXPECT_NE(newLog().find("] freeze: full pause ended (key)\n"), std::string::npos) << key;
        EXPECT_EQ(newLog().find("full pause: key", newLog().find("(written)") + 1),
                  std::string::npos)
            << "the watch asked once: the second press found it disarmed";
        EXPECT_FALSE(takeUnpauseRequest());

        fakeAdvanceMs(400);
        tap(keySettings.freezeKey);
        EXPECT_FALSE(userFreezeOn()) << "inside the 0.6 s after the resume";
        fakeAdvanceMs(300);
        tap(keySettings.freezeKey);
        EXPECT_TRUE(userFreezeOn()) << key;
        setUserFreeze(WorldHolderFreezeRow, false);
        step();
        step();
    }
}

// The game's own pause menu resumed it: the frame counter moved two frames or more.
TEST_F(FullPause, TheGameResumingByItselfEndsItOnTheNextTick) {
    ASSERT_NO_FATAL_FAILURE(pauseByTheFreezeKey());
    gameRunsAgain(1);
    EXPECT_TRUE(worldSpeed.fullPauseActive) << "one frame is the tick right after the request";
    step();
    EXPECT_FALSE(worldSpeed.fullPauseActive);
    EXPECT_FALSE(userFreezeOn());
    EXPECT_NE(newLog().find("] freeze: full pause ended\n"), std::string::npos);
    EXPECT_FALSE(overlayBackList().empty()) << "drawing is back";
}

// The unpause bytes cannot be written: the key reports it and the pause lasts
// until the game resumes some other way.
TEST_F(FullPause, AnUnpauseThatCannotBeWrittenIsLoggedAndTheFrameCounterEndsThePause) {
    image.install(FakeImageUnpause);
    ASSERT_NO_FATAL_FAILURE(pauseByTheFreezeKey());
    pressInTheGame(keySettings.freezeKey);
    EXPECT_NE(newLog().find("] full pause: key 0x46 pressed, unpause requested (FAILED)\n"),
              std::string::npos);
    EXPECT_TRUE(sim::world().gamePaused);
    gameRunsAgain(3);
    EXPECT_FALSE(worldSpeed.fullPauseActive);
}

// --- Hiding -----------------------------------------------------------------------------

TEST_F(WorldSpeed, TheGameHudIsHiddenOnTheFirstAndEvery30thTickAndShownOnceAfter) {
    cameraOn();
    for (int i = 0; i < 61; i++) step();
    std::vector<sim::NativeCall> hud = callsOf(kDisplayHud);
    ASSERT_EQ(hud.size(), 3u) << "ticks 1, 31 and 61";
    for (const sim::NativeCall& c : hud) EXPECT_EQ(c.args, (std::vector<uint64_t>{0}));
    EXPECT_FALSE(sim::world().hudShown);

    sim::clearNativeCalls();
    cameraOff();
    for (int i = 0; i < 3; i++) step();
    hud = callsOf(kDisplayHud);
    ASSERT_EQ(hud.size(), 1u);
    EXPECT_EQ(hud[0].args, (std::vector<uint64_t>{1}));
    EXPECT_TRUE(sim::world().hudShown);
}

TEST_F(WorldSpeed, WhenTheGameHudIsHidden) {
    struct Case {
        const char* name;
        int setting;
        bool camera, suspended, rendering;
        bool hidden;
    } cases[] = {
        {"while camera up, none up", HideGameHudWhileCameraUp, false, false, false, false},
        {"while camera up, flying", HideGameHudWhileCameraUp, true, false, false, true},
        {"while camera up, view with the game", HideGameHudWhileCameraUp, true, true, false, false},
        {"always, no camera", HideGameHudAlways, false, false, false, true},
        {"off, flying", HideGameHudOff, true, false, false, false},
        {"off, rendering", HideGameHudOff, false, false, true, true},
        {"a setting out of range", 7, true, false, false, false},
    };
    for (const Case& c : cases) {
        worldSettings.hideGameHud = c.setting;
        if (c.camera) cameraOn();
        if (c.suspended) suspendCameraForDriving();
        sim::clearNativeCalls();
        if (c.rendering) holdWorld(WorldHolderRender, 1.0f);
        worldTick();
        releaseWorld(WorldHolderRender);
        EXPECT_EQ(callsOf(kDisplayHud).size(), c.hidden ? 1u : 0u) << c.name;
        EXPECT_EQ(worldSpeed.hudHiddenByUs, c.hidden) << c.name;
        cameraOff();
        worldSettings.hideGameHud = HideGameHudOff;
        worldTick();
    }
}

TEST_F(WorldSpeed, ThePlayerIsHiddenEveryTickWhileFlyingAndShownOnce) {
    cameraOn();
    for (int i = 0; i < 3; i++) step();
    std::vector<sim::NativeCall> calls = callsOf(kSetEntityVisible);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].args, (std::vector<uint64_t>{1, 0, 0}));
    EXPECT_FALSE(sim::player().visible);

    // No player for a while: nothing is sent and nothing forgotten.
    sim::world().playerAbsent = true;
    cameraOff();
    sim::clearNativeCalls();
    step();
    EXPECT_TRUE(callsOf(kSetEntityVisible).empty());
    EXPECT_TRUE(worldSpeed.playerHiddenByUs);

    sim::world().playerAbsent = false;
    sim::player().visible = false;
    for (int i = 0; i < 3; i++) step();
    calls = callsOf(kSetEntityVisible);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args, (std::vector<uint64_t>{1, 0, 1}));
    EXPECT_TRUE(sim::player().visible);

    sim::clearNativeCalls();
    worldSettings.hidePlayer = false;
    cameraOn();
    step();
    EXPECT_TRUE(callsOf(kSetEntityVisible).empty()) << "Hide Player Character off";
}
