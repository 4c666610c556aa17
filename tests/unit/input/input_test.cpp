// Keyboard and mouse capture: the hook decisions, per-tick edges, the blocking
// rule and the input thread's life, with the fake clock, focus and hooks.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "input/input.h"
#include "input/input_platform.h"
#include "support/fake_input.h"
#include "support/fake_platform.h"

namespace {

std::string readLog() { return fakeReadPluginFile("Quillow.log"); }

// Ends the running input thread and starts a new one with the given hooks, so
// every test begins with clear hook tables, no blocking and no capture.
void restartInput(bool mouseHook, bool keyboardHook) {
    fakeAdvanceMs(3600001);
    setInputThreadLongLife(false);
    ASSERT_TRUE(fakeInputWaitForThreadEnd());
    fakeInputSetHooks(mouseHook, keyboardHook);
    fakeInputSetThreadStartFails(false);
    fakeSetFocus(true);
    fakeReleaseAllKeys();
    setMouseCapture(false);
    setInputBlockingSuspended(false);
    inputTick();
    ASSERT_TRUE(fakeInputWaitForPump());
    inputTick();  // drains whatever an earlier test left
}

uint64_t now() { return platformTickMs(); }

// Blocking asked for during this tick acts from the next one.
void blockFromNextTick(uint32_t bits) {
    requestInputBlock(bits);
    inputTick();
}

bool keyDown(uint32_t vk, bool injected = false, bool alt = false) {
    return inputHookKeyboard(vk, false, injected, alt, gameHasFocus(), now());
}
bool keyUp(uint32_t vk) { return inputHookKeyboard(vk, true, false, false, gameHasFocus(), now()); }

MouseHookEvent mouse(MouseEventKind kind, int x = 0, int y = 0, uint32_t button = 0,
                     int wheel = 0, bool injected = false) {
    return MouseHookEvent{kind, button, x, y, wheel, injected};
}
bool mouseEvent(const MouseHookEvent& e) { return inputHookMouse(e, gameHasFocus(), now()); }

class InputHooks : public ::testing::Test {
protected:
    void SetUp() override { restartInput(true, true); }
};

}  // namespace

// --- Keyboard ------------------------------------------------------------------

// Keys the game always gets while the camera keeps the keyboard: the ends of
// each run of virtual-key codes, and their neighbours, which are kept.
TEST_F(InputHooks, WhileBlockingOnlyThePassThroughKeysReachTheGame) {
    struct Case {
        const char* name;
        int vk;
        bool reachesTheGame;
    } cases[] = {
        {"Ctrl", 0x11, false},
        {"Alt", 0x12, true},
        {"Caps Lock", 0x14, true},
        {"IME Kana", 0x15, false},
        {"0x1A, just before Esc", 0x1A, false},
        {"Esc", 0x1B, true},
        {"IME Convert", 0x1C, false},
        {"Space", 0x20, false},
        {"Page Up", 0x21, true},
        {"Home", 0x24, true},
        {"Left arrow", 0x25, false},
        {"Up arrow", 0x26, false},
        {"Right arrow", 0x27, false},
        {"Down arrow", 0x28, false},
        {"Execute", 0x2B, false},
        {"Print Screen", 0x2C, true},
        {"Delete", 0x2E, true},
        {"Help", 0x2F, false},
        {"'Z'", 'Z', false},
        {"left Windows key", 0x5B, true},
        {"Applications", 0x5D, true},
        {"0x5E, just after Applications", 0x5E, false},
        {"Sleep", 0x5F, false},
        {"numeric keypad 0", 0x60, true},
        {"F1", 0x70, true},
        {"F24", 0x87, true},
        {"0x88, just after F24", 0x88, false},
        {"0x8F, just before Num Lock", 0x8F, false},
        {"Num Lock", 0x90, true},
        {"Scroll Lock", 0x91, true},
        {"0x92, just after Scroll Lock", 0x92, false},
        {"right Ctrl", 0xA3, false},
        {"left Alt", 0xA4, true},
        {"Volume Mute", 0xAD, true},
        {"Launch App 2", 0xB7, true},
        {"0xB8, just after Launch App 2", 0xB8, false},
        {"'/?' key", 0xBF, false},
        {"'`~' key (VK_OEM_3)", 0xC0, true},
        {"0xC1, just after VK_OEM_3", 0xC1, false},
        {"'W'", 'W', false},
        {"'A'", 'A', false},
        {"'1'", '1', false},
        {"left Shift", 0xA0, false},
        {"Enter", 0x0D, false},
        {"Backspace", 0x08, false},
        {"'+' key", 0xBB, false},
    };
    blockFromNextTick(InputBlockKeyboard);
    for (const Case& c : cases) {
        bool swallowedDown = keyDown(c.vk);
        bool swallowedUp = keyUp(c.vk);
        EXPECT_EQ(swallowedDown, !c.reachesTheGame) << c.name;
        EXPECT_EQ(swallowedUp, swallowedDown) << c.name << ": its release goes where its press went";
    }
    EXPECT_FALSE(keyDown(256)) << "keys outside 1..255 go on unchanged";
    EXPECT_FALSE(keyDown(0));
}

TEST_F(InputHooks, AKeyKeptFromTheGameHasItsRepeatsAndReleaseKeptToo) {
    blockFromNextTick(InputBlockKeyboard);
    EXPECT_TRUE(keyDown('W'));
    EXPECT_TRUE(keyDown('W'));  // repeats
    EXPECT_TRUE(keyDown('W'));
    fakeAdvanceMs(600);  // blocking has lapsed by the release
    EXPECT_FALSE(inputBlockActive(InputBlockKeyboard));
    EXPECT_TRUE(keyUp('W')) << "the game never sees a release without its press";
    EXPECT_FALSE(keyDown('W')) << "the next press, with blocking over, reaches the game";
    EXPECT_FALSE(keyUp('W'));
}

TEST_F(InputHooks, AKeyAlreadyDownWhenBlockingBeganKeepsGoingToTheGameUntilReleased) {
    EXPECT_FALSE(keyDown('A'));
    blockFromNextTick(InputBlockKeyboard);
    EXPECT_FALSE(keyDown('A')) << "repeat of a key the game saw go down";
    EXPECT_FALSE(keyUp('A'));
    EXPECT_TRUE(keyDown('A')) << "a fresh press is kept";
    EXPECT_TRUE(keyUp('A'));
}

TEST_F(InputHooks, InjectedKeysAndAltCombinationsAlwaysReachTheGame) {
    blockFromNextTick(InputBlockKeyboard);
    EXPECT_FALSE(keyDown('W', /*injected*/ true));
    EXPECT_FALSE(keyDown('W')) << "its repeats follow it";
    EXPECT_FALSE(keyUp('W'));
    EXPECT_FALSE(keyDown('D', false, /*alt*/ true));
    EXPECT_FALSE(keyUp('D'));
}

TEST_F(InputHooks, TheGenericShiftCtrlAndAltReadEitherSide) {
    struct Case {
        int generic, left, right;
    } cases[] = {{0x10, 0xA0, 0xA1}, {0x11, 0xA2, 0xA3}, {0x12, 0xA4, 0xA5}};
    for (const Case& c : cases) {
        for (int side : {c.left, c.right}) {
            keyDown(side);
            inputTick();
            EXPECT_TRUE(keyHeld(c.generic)) << side;
            EXPECT_TRUE(keyPressed(c.generic)) << side;
            EXPECT_FALSE(keyHeld(side == c.left ? c.right : c.left)) << "the other side is not";
            keyUp(side);
            inputTick();
            EXPECT_FALSE(keyHeld(c.generic)) << side;
        }
    }
}

TEST_F(InputHooks, APressBetweenTwoTicksReadsPressedOnceAndNotHeld) {
    keyDown('W');
    keyDown('W');  // a repeat does not count again
    keyUp('W');
    EXPECT_FALSE(keyPressed('W')) << "edges appear at the next tick";
    inputTick();
    EXPECT_TRUE(keyPressed('W'));
    EXPECT_FALSE(keyHeld('W'));
    inputTick();
    EXPECT_FALSE(keyPressed('W'));

    keyDown('S');
    inputTick();
    EXPECT_TRUE(keyPressed('S'));
    EXPECT_TRUE(keyHeld('S'));
    fakeSetFocus(false);
    EXPECT_FALSE(keyHeld('S')) << "nothing is held while another window has focus";
    EXPECT_FALSE(keyHeld(0));
    EXPECT_FALSE(keyHeld(300));
    EXPECT_FALSE(keyPressed(-1));
}

TEST_F(InputHooks, WithoutFocusKeysAreNeitherCountedNorKept) {
    blockFromNextTick(InputBlockKeyboard);
    fakeSetFocus(false);
    EXPECT_FALSE(keyDown('W'));
    EXPECT_FALSE(keyUp('W'));
    inputTick();
    EXPECT_FALSE(keyPressed('W'));
}

// --- Blocking rule -------------------------------------------------------------

TEST_F(InputHooks, BlockingActsFromTheNextTickAndLapsesHalfASecondAfterTheLastTick) {
    requestInputBlock(InputBlockKeyboard | InputBlockPad);
    EXPECT_FALSE(inputBlockActive(InputBlockKeyboard)) << "a request acts from the next tick";
    inputTick();
    EXPECT_TRUE(inputBlockActive(InputBlockKeyboard));
    EXPECT_TRUE(inputBlockActive(InputBlockPad));
    EXPECT_FALSE(inputBlockActive(InputBlockMouse));
    fakeAdvanceMs(499);
    EXPECT_TRUE(inputBlockActive(InputBlockKeyboard));
    fakeAdvanceMs(1);
    EXPECT_FALSE(inputBlockActive(InputBlockKeyboard)) << "the script stopped ticking";

    blockFromNextTick(InputBlockKeyboard);
    inputTick();  // a tick without a request ends it
    EXPECT_FALSE(inputBlockActive(InputBlockKeyboard));
}

TEST_F(InputHooks, BlockingNeedsFocusAndIsSuspendedWhileTheReShadeOverlayIsOpen) {
    blockFromNextTick(InputBlockKeyboard | InputBlockMouse);
    setInputBlockingSuspended(true);
    EXPECT_FALSE(inputBlockActive(InputBlockKeyboard));
    EXPECT_FALSE(keyDown('W'));
    EXPECT_FALSE(keyUp('W'));
    setInputBlockingSuspended(false);
    EXPECT_TRUE(inputBlockActive(InputBlockMouse));
    fakeSetFocus(false);
    EXPECT_FALSE(inputBlockActive(InputBlockMouse));
}

// --- Mouse ---------------------------------------------------------------------

TEST_F(InputHooks, AButtonPressedWhileBlockingHasItsReleaseKeptEvenAfterBlockingEnded) {
    blockFromNextTick(InputBlockMouse);
    EXPECT_TRUE(mouseEvent(mouse(MouseEventKind::ButtonDown, 0, 0, 2)));
    EXPECT_FALSE(mouseEvent(mouse(MouseEventKind::ButtonDown, 0, 0, 1, 0, /*injected*/ true)));
    inputTick();  // no request: blocking over
    EXPECT_FALSE(inputBlockActive(InputBlockMouse));
    EXPECT_TRUE(mouseEvent(mouse(MouseEventKind::ButtonUp, 0, 0, 2)));
    EXPECT_FALSE(mouseEvent(mouse(MouseEventKind::ButtonUp, 0, 0, 1)));
    EXPECT_FALSE(mouseEvent(mouse(MouseEventKind::ButtonDown, 0, 0, 2)));
    EXPECT_FALSE(mouseEvent(mouse(MouseEventKind::ButtonUp, 0, 0, 2)));

    EXPECT_FALSE(mouseEvent(mouse(MouseEventKind::ButtonDown, 0, 0, 16)));  // before blocking
    blockFromNextTick(InputBlockMouse);
    EXPECT_FALSE(mouseEvent(mouse(MouseEventKind::ButtonUp, 0, 0, 16)))
        << "a release whose press reached the game reaches it too";
}

TEST_F(InputHooks, MouseLookCollectsMovesAndRecentresTheCursorEachTick) {
    fakeInputSetClientCentre(640, 360);
    setMouseCapture(true);
    inputTick();
    int x = 0, y = 0;
    int sets = fakeInputCursorSets(&x, &y);
    EXPECT_EQ(x, 640);
    EXPECT_EQ(y, 360);

    blockFromNextTick(InputBlockMouse);
    EXPECT_TRUE(mouseEvent(mouse(MouseEventKind::Move, 640, 360))) << "our own re-centring";
    EXPECT_TRUE(mouseEvent(mouse(MouseEventKind::Move, 650, 355)));
    fakeInputSetCursor(650, 355);
    EXPECT_TRUE(mouseEvent(mouse(MouseEventKind::Move, 652, 356)));
    inputTick();
    EXPECT_FLOAT_EQ(mouseDeltaX(), 10.0f + 2.0f);
    EXPECT_FLOAT_EQ(mouseDeltaY(), -5.0f + 1.0f);
    EXPECT_TRUE(mouseMoved());
    EXPECT_GT(fakeInputCursorSets(&x, &y), sets);
    blockFromNextTick(InputBlockMouse);
    EXPECT_FLOAT_EQ(mouseDeltaX(), 0.0f) << "deltas belong to one tick";

    setMouseCapture(false);
    fakeInputSetCursor(640, 360);
    EXPECT_TRUE(mouseEvent(mouse(MouseEventKind::Move, 700, 300))) << "kept, but not collected";
    requestInputBlock(InputBlockMouse);
    inputTick();
    EXPECT_FLOAT_EQ(mouseDeltaX(), 0.0f);
}

TEST_F(InputHooks, TheWheelCountsWholeNotchesOfItsTick) {
    setMouseCapture(true);
    blockFromNextTick(InputBlockMouse);
    for (int i = 0; i < 3; i++) EXPECT_TRUE(mouseEvent(mouse(MouseEventKind::Wheel, 0, 0, 0, 120)));
    EXPECT_TRUE(mouseEvent(mouse(MouseEventKind::HorizontalWheel, 0, 0, 0, 120)));
    inputTick();
    EXPECT_EQ(wheelNotches(), 3);
    EXPECT_FALSE(mouseEvent(mouse(MouseEventKind::Wheel, 0, 0, 0, 60))) << "not blocking now";
    inputTick();
    EXPECT_EQ(wheelNotches(), 0) << "half a notch";
    mouseEvent(mouse(MouseEventKind::Wheel, 0, 0, 0, -240));
    inputTick();
    EXPECT_EQ(wheelNotches(), -2);
}

TEST_F(InputHooks, WithTheReShadeOverlayOpenTheMouseIsNeitherCollectedNorKept) {
    setMouseCapture(true);
    requestInputBlock(InputBlockMouse);
    setInputBlockingSuspended(true);
    inputTick();
    fakeInputSetCursor(100, 100);
    EXPECT_FALSE(mouseEvent(mouse(MouseEventKind::Move, 120, 100)));
    EXPECT_FALSE(mouseEvent(mouse(MouseEventKind::Wheel, 0, 0, 0, 120)));
    EXPECT_FALSE(mouseEvent(mouse(MouseEventKind::ButtonDown, 0, 0, 1)));
    EXPECT_FALSE(mouseEvent(mouse(MouseEventKind::ButtonUp, 0, 0, 1)));
    inputTick();
    EXPECT_FLOAT_EQ(mouseDeltaX(), 0.0f);
    EXPECT_EQ(wheelNotches(), 0);
}

TEST_F(InputHooks, WhileCapturedUnblockedMovesStillFeedMouseLook) {
    setMouseCapture(true);
    inputTick();
    fakeInputSetCursor(640, 360);
    EXPECT_FALSE(mouseEvent(mouse(MouseEventKind::Move, 630, 360)));
    EXPECT_FALSE(mouseEvent(mouse(MouseEventKind::Move, 600, 360, 0, 0, /*injected*/ true)));
    inputTick();
    EXPECT_FLOAT_EQ(mouseDeltaX(), -10.0f) << "injected moves are not the user's";
}

// With the free camera on and the user in another window, neither moving nor
// scrolling there may turn or zoom the camera when the game ticks again.
TEST_F(InputHooks, MovesAndTheWheelCountOnlyWhileTheGameHasFocus) {
    struct Case {
        const char* name;
        bool focus;
        bool cameraKeepsTheMouse;
    } cases[] = {
        {"game window, mouse kept from the game", true, true},
        {"game window, mouse not kept", true, false},
        {"another window, while the camera keeps the mouse", false, true},
        {"another window, mouse not kept", false, false},
    };
    setMouseCapture(true);
    for (const Case& c : cases) {
        if (c.cameraKeepsTheMouse) requestInputBlock(InputBlockMouse);
        fakeSetFocus(c.focus);
        inputTick();
        fakeInputSetCursor(600, 300);
        bool kept = c.focus && c.cameraKeepsTheMouse;
        EXPECT_EQ(mouseEvent(mouse(MouseEventKind::Move, 610, 290)), kept) << c.name;
        EXPECT_EQ(mouseEvent(mouse(MouseEventKind::Wheel, 0, 0, 0, 240)), kept) << c.name;
        fakeSetFocus(true);  // the user comes back before the next tick
        inputTick();
        EXPECT_FLOAT_EQ(mouseDeltaX(), c.focus ? 10.0f : 0.0f) << c.name;
        EXPECT_FLOAT_EQ(mouseDeltaY(), c.focus ? -10.0f : 0.0f) << c.name;
        EXPECT_EQ(wheelNotches(), c.focus ? 2 : 0) << c.name;
    }
}

TEST_F(InputHooks, MovementGatheredWhenTheInputThreadEndsIsDropped) {
    setMouseCapture(true);
    inputTick();
    fakeInputSetCursor(600, 300);
    mouseEvent(mouse(MouseEventKind::Move, 610, 290));
    mouseEvent(mouse(MouseEventKind::Wheel, 0, 0, 0, 360));
    fakeAdvanceMs(3001);  // the script stopped ticking: the thread ends, its hooks go away
    ASSERT_TRUE(fakeInputWaitForThreadEnd());
    // No new thread, so only the ended one can have dropped what it gathered.
    fakeInputSetThreadStartFails(true);
    inputTick();
    fakeInputSetThreadStartFails(false);
    EXPECT_FLOAT_EQ(mouseDeltaX(), 0.0f);
    EXPECT_FLOAT_EQ(mouseDeltaY(), 0.0f);
    EXPECT_EQ(wheelNotches(), 0);
}

// --- Without the keyboard hook ---------------------------------------------------

TEST(InputFallback, WithoutTheKeyboardHookKeysComeFromTheHostHandler) {
    restartInput(true, false);
    EXPECT_FALSE(keyboardHookInstalled());
    hostKeyboardHandler('W', 1, 0, false, false, false, false);
    hostKeyboardHandler('W', 1, 0, false, false, true, false);  // no new press
    hostKeyboardHandler(0xC3, 1, 0, false, false, false, false);
    hostKeyboardHandler(0xDA, 1, 0, false, false, false, false);
    hostKeyboardHandler(300, 1, 0, false, false, false, false);
    hostKeyboardHandler('Q', 1, 0, false, false, false, false);
    hostKeyboardHandler('Q', 1, 0, false, false, true, true);
    inputTick();
    EXPECT_TRUE(keyPressed('W'));
    EXPECT_TRUE(keyHeld('W'));
    EXPECT_TRUE(keyPressed('Q'));
    EXPECT_FALSE(keyHeld('Q'));
    EXPECT_FALSE(keyPressed(0xC3));
    EXPECT_FALSE(keyHeld(0xDA));
    inputTick();
    EXPECT_FALSE(keyPressed('W')) << "one press, one tick";
    EXPECT_TRUE(keyHeld('W'));
    hostKeyboardHandler('W', 1, 0, false, false, true, true);
    EXPECT_FALSE(keyHeld('W'));

    // Keys cannot be kept from the game without the hook, and the hook's own
    // counts do not leak into the edges.
    inputHookKeyboard('E', false, false, false, true, now());
    inputTick();
    EXPECT_FALSE(keyPressed('E'));
}

TEST(InputFallback, AMouseHookThatCannotBeInstalledIsLoggedWithTheSystemError) {
    fakeInputSetHooks(false, false, 1428);
    fakeAdvanceMs(3600001);
    ASSERT_TRUE(fakeInputWaitForThreadEnd());
    inputTick();
    ASSERT_TRUE(fakeInputWaitForPump());
    EXPECT_NE(readLog().find("] input: SetWindowsHookEx failed (1428)\n"), std::string::npos);
    EXPECT_TRUE(inputThreadRunning());
    EXPECT_FALSE(keyboardHookInstalled());
}

// --- The input thread ----------------------------------------------------------

TEST(InputThread, EndsThreeSecondsAfterTheLastTickAndTheNextTickStartsItAgain) {
    restartInput(true, true);
    int starts = fakeInputThreadStarts();
    fakeAdvanceMs(3000);
    ASSERT_TRUE(fakeInputWaitForPump());
    EXPECT_TRUE(inputThreadRunning());
    fakeAdvanceMs(1);
    ASSERT_TRUE(fakeInputWaitForThreadEnd());
    EXPECT_FALSE(keyboardHookInstalled());
    inputTick();
    EXPECT_EQ(fakeInputThreadStarts(), starts + 1);
    EXPECT_TRUE(inputThreadRunning());
}

namespace {
std::atomic<uint64_t> g_stepElapsed{0};
void recordStep(uint64_t elapsed) { g_stepElapsed = elapsed; }
}  // namespace

TEST(InputThread, LivesAnHourWhileWorldSpeedNeedsItAndRunsItsStep) {
    restartInput(true, true);
    setInputThreadHooks(InputThreadHooks{recordStep, nullptr});
    setInputThreadLongLife(true);
    fakeAdvanceMs(3600000);
    ASSERT_TRUE(fakeInputWaitForPump());
    EXPECT_TRUE(inputThreadRunning());
    EXPECT_EQ(g_stepElapsed.load(), 3600000u);
    fakeAdvanceMs(1);
    ASSERT_TRUE(fakeInputWaitForThreadEnd());
    setInputThreadHooks(InputThreadHooks{});
    setInputThreadLongLife(false);
}

// A full pause stops the script's ticks: the armed watch must keep the hook alive.
TEST(InputThread, AnArmedFullPauseWatchKeepsItAlivePastThreeSeconds) {
    restartInput(true, true);
    armFullPauseWatch(0x50, 0x1B);
    fakeAdvanceMs(60000);
    ASSERT_TRUE(fakeInputWaitForPump());
    EXPECT_TRUE(inputThreadRunning());
    disarmFullPauseWatch();
    fakeAdvanceMs(1);
    ASSERT_TRUE(fakeInputWaitForThreadEnd());
}

TEST(InputThread, AThreadThatCannotStartIsRetriedOnTheNextTick) {
    restartInput(true, false);
    fakeAdvanceMs(3001);
    ASSERT_TRUE(fakeInputWaitForThreadEnd());
    fakeInputSetThreadStartFails(true);
    inputTick();
    EXPECT_FALSE(inputThreadRunning());
    fakeInputSetThreadStartFails(false);
    inputTick();
    EXPECT_TRUE(inputThreadRunning());
}

// --- Full-pause watch ------------------------------------------------------------

namespace {
bool writeSucceeds() { return true; }
}  // namespace

TEST_F(InputHooks, AWatchKeyAsksForTheUnpauseOnceAndSaysWhetherItWasWritten) {
    armFullPauseWatch(0x1B, 0x50);
    keyDown('W');
    fakeSetFocus(false);
    keyDown(0x50);
    EXPECT_FALSE(takeUnpauseRequest()) << "not while another window has focus";
    fakeSetFocus(true);
    keyUp(0x50);
    EXPECT_FALSE(takeUnpauseRequest()) << "releases do not count";
    keyDown(0x50);
    EXPECT_TRUE(takeUnpauseRequest());
    EXPECT_FALSE(takeUnpauseRequest());
    EXPECT_NE(readLog().find("] full pause: key 0x50 pressed, unpause requested (FAILED)\n"),
              std::string::npos);
    keyDown(0x1B);
    EXPECT_FALSE(takeUnpauseRequest()) << "the watch disarmed itself";

    setInputThreadHooks(InputThreadHooks{nullptr, writeSucceeds});
    armFullPauseWatch(0x1B, 0x50);
    keyDown(0x1B);
    EXPECT_TRUE(takeUnpauseRequest());
    EXPECT_NE(readLog().find("] full pause: key 0x1B pressed, unpause requested (written)\n"),
              std::string::npos);
    armFullPauseWatch(0x1B, 0x50);
    disarmFullPauseWatch();
    keyDown(0x1B);
    EXPECT_FALSE(takeUnpauseRequest());
    setInputThreadHooks(InputThreadHooks{});
}

// The script never took the request of an earlier pause (the game ended it by
// other means): the next pause must not end on its first tick. The key that
// resumes is spent on the resume, so the first tick after it neither opens the
// menu nor freezes again.
TEST_F(InputHooks, ArmingForgetsAStaleRequestAndTheResumingPressCountsForNoTick) {
    armFullPauseWatch(0x46, 0x70);
    keyDown(0x46);
    keyUp(0x46);
    armFullPauseWatch(0x46, 0x70);
    EXPECT_FALSE(takeUnpauseRequest());

    keyDown(0x70);
    inputTick();
    EXPECT_TRUE(takeUnpauseRequest());
    EXPECT_FALSE(keyPressed(0x70));
    EXPECT_TRUE(keyHeld(0x70));
    keyUp(0x70);
    keyDown(0x70);
    inputTick();
    EXPECT_TRUE(keyPressed(0x70)) << "the next press counts";
    keyUp(0x70);
}
