// Keyboard, mouse and pad of the plug-in inside the simulated game: input sent
// through the system's queue, the game window's record of what reached it, and
// the game's own XInputGetState import. Runs alone (RUN_SERIAL): the desktop's
// focus and input queue are shared by every process on it.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>

#include "sim_game.h"
#include "sim_host.h"
#include "sim_input.h"
#include "support/game_frames_win.h"

namespace {

void startGame(bool standInPad = false) {
    sim::GameOptions options;
    options.pluginFolder = sim::makeFreshFolder();
    options.standInPad = standInPad;
    ASSERT_TRUE(sim::startGame(options));
}

// Window messages only: the script does not tick (as in a loading screen).
void messagesOnlyFor(int ms) {
    for (DWORD end = GetTickCount() + ms; GetTickCount() < end;) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        Sleep(10);
    }
}

// The plug-in running, its input thread up and the game window in front.
void startPlugin(bool standInPad = false) {
    startGame(standInPad);
    ASSERT_EQ(sim::loadAndInitPlugin(), 0);
    ASSERT_TRUE(sim::giveFocusBack());
    ASSERT_TRUE(framesUntil([] { return logHas("input: pad via"); }, 3000));
    framesFor(300);  // the hooks are installed on the input thread meanwhile
    sim::clearGameInputMessages();
}

}  // namespace

TEST(PadInGame, WithoutTheRunnersPadLayerThePadComesFromXInputAndTheImportIsRedirected) {
    startPlugin();
    std::string log = sim::readPluginFile("Quillow.log");
    EXPECT_NE(log.find("] input: the runner's XInputGetState import patched (pad blocking)\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("] input: pad via XInput, mouse hook thread started\n"), std::string::npos)
        << log;
    EXPECT_LT(log.find("import patched"), log.find("input: pad via"));
    EXPECT_LT(log.find("Quillow 0.5.0"), log.find("input: pad via"));
    // The game reads its pad every frame, now through the filter; without a pad
    // it gets the system's answer unchanged.
    EXPECT_TRUE(logHas("] input: the runner reads the pad through the patched XInputGetState\n"));
    EXPECT_EQ(sim::lastGamePadRead().result, (uint32_t)ERROR_DEVICE_NOT_CONNECTED);
}

TEST(PadInGame, TheRunnersPadLayerIsPreferredWhenItIsLoaded) {
    startGame();
    ASSERT_TRUE(sim::loadViceHook());
    sim::setViceHookPad(sim::SimGamepad{0x1000, 0, 0, 0, 0, 0, 0}, true);
    ASSERT_EQ(sim::loadAndInitPlugin(), 0);
    ASSERT_TRUE(framesUntil([] { return logHas("input: pad via"); }, 3000));
    EXPECT_TRUE(logHas("] input: pad via getPadState, mouse hook thread started\n"))
        << sim::readPluginFile("Quillow.log");
    int before = sim::viceHookReads();
    framesFor(100);
    EXPECT_GT(sim::viceHookReads(), before) << "the plug-in reads the pad every tick";
}

TEST(PadInGame, WhileNothingKeepsThePadTheGameSeesAllOfIt) {
    startPlugin(/*standInPad*/ true);
    sim::SimGamepad pad{0x1000 | 0x0010, 200, 0, 20000, -20000, 0, 0};
    sim::setGamePad(pad, true);
    framesFor(100);
    sim::GamePadRead read = sim::lastGamePadRead();
    EXPECT_EQ(read.result, (uint32_t)ERROR_SUCCESS);
    EXPECT_EQ(read.pad.buttons, 0x1010);
    EXPECT_EQ(read.pad.leftTrigger, 200);
    EXPECT_EQ(read.pad.lx, 20000);
    EXPECT_TRUE(logHas("] input: the runner reads the pad through the patched XInputGetState\n"));
    EXPECT_FALSE(logHas("pad kept from the game"));
}

TEST(InputInGame, KeysAndButtonsReachTheGameWhenNothingKeepsThem) {
    startPlugin();
    sim::tapKey('W');
    sim::tapKey('Q', sim::InputRoute::Injected);
    sim::click(1);
    EXPECT_TRUE(framesUntil(
        [] {
            return sim::gameSawKeyDown('W') && sim::gameSawKeyUp('W') && sim::gameSawKeyDown('Q');
        },
        2000));
    bool buttonSeen = false;
    for (const sim::GameInputMessage& m : sim::gameInputMessages())
        buttonSeen |= m.message == WM_LBUTTONUP;
    EXPECT_TRUE(buttonSeen);
}

TEST(InputInGame, TheOpenMenuKeepsKeysFromTheGameUntilTheScriptStopsTicking) {
    startPlugin();
    sim::tapKey(VK_F1);
    framesFor(300);
    EXPECT_TRUE(sim::gameSawKeyDown(VK_F1)) << "F1 itself always reaches the game";
    sim::clearGameInputMessages();

    sim::pressKey('W');
    framesFor(150);
    sim::pressKey('W');  // a repeat
    sim::releaseKey('W');
    sim::tapKey('R', sim::InputRoute::Injected);
    framesUntil([] { return sim::gameSawKeyDown('R'); }, 1000);
    EXPECT_TRUE(sim::gameSawKeyDown('R')) << "injected keys pass";
    EXPECT_FALSE(sim::gameSawKeyDown('W')) << "the open menu keeps W from the game";
    EXPECT_FALSE(sim::gameSawKeyUp('W'));

    // The script stalls (no frames): half a second later the game gets keys again.
    messagesOnlyFor(600);
    sim::tapKey('W');
    messagesOnlyFor(300);
    EXPECT_TRUE(sim::gameSawKeyDown('W'));
    EXPECT_TRUE(sim::gameSawKeyUp('W'));

    // Ticking again, the menu (still open) keeps it once more.
    framesFor(200);
    sim::clearGameInputMessages();
    sim::tapKey('W');
    framesFor(300);
    EXPECT_FALSE(sim::gameSawKeyDown('W'));
}

TEST(InputInGame, KeysPressedWhileAnotherWindowHasFocusDoNotCount) {
    startPlugin();
    ASSERT_TRUE(sim::takeFocusAway());
    framesFor(100);
    sim::tapKey(VK_F1);  // goes to the other window; the menu must not open
    framesFor(200);
    ASSERT_TRUE(sim::giveFocusBack());
    framesFor(200);
    sim::clearGameInputMessages();
    sim::tapKey('W');
    EXPECT_TRUE(framesUntil([] { return sim::gameSawKeyDown('W'); }, 1000))
        << "no menu is open, so W reaches the game";
}
