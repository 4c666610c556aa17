// Keyboard and mouse read by the plug-in itself: the input thread with the
// low-level hooks, per-tick key edges, mouse-look and wheel, and keeping input
// from the game. The queries and inputTick run on the script fiber; the hooks
// on the input thread; they share only atomics.
#pragma once

#include <cstdint>

enum InputBlock : uint32_t {
    InputBlockKeyboard = 1,
    InputBlockMouse = 2,
    InputBlockPad = 4,
};

// Once per script tick, second step of the tick.
void inputTick();
// Keeps the input thread alive (starts it when it is not running); inputTick
// does this first, the pad set-up once at start-up.
void inputKeepAlive();
bool inputThreadRunning();
// Host shutdown: the input thread removes its hooks and ends; waits up to
// waitMs for it to be gone. True when no input thread runs any more.
bool inputStopThread(uint32_t waitMs);
bool keyboardHookInstalled();  // false: keys come from the host keyboard handler
bool mouseHookInstalled();     // false: the free camera follows the game's camera

bool keyHeld(int vk);
bool keyPressed(int vk);  // went down at least once since the previous tick

// ORs into this tick's request; it acts from the next tick on.
void requestInputBlock(uint32_t bits);
// True while input of this kind is kept from the game (any thread).
bool inputBlockActive(uint32_t bit);
void setMouseCapture(bool on);
void setInputBlockingSuspended(bool suspended);

float mouseDeltaX();
float mouseDeltaY();
bool mouseMoved();  // the hook has delivered mouse-look at least once
int wheelNotches();

bool gameHasFocus();

// Registered with the scheduler at library load.
void hostKeyboardHandler(uint32_t vk, uint16_t repeats, uint8_t scanCode, bool isExtended,
                         bool isWithAlt, bool wasDownBefore, bool isUpNow);

// Keep the input thread alive up to an hour after the last tick (world speed logging
// or the full-pause resume watch need it).
void setInputThreadLongLife(bool on);
// Called on the input thread about every 250 ms with the ms since the last tick
// (the world-speed probe's diagnostic step); null = none.
typedef void (*InputThreadStep)(uint64_t msSinceLastTick);
// Writes the game's unpause request; true when it was written. Called on the
// input thread by the full-pause watch. Without one, the watch reports "FAILED".
typedef bool (*UnpauseWriter)();
// What the input thread runs of the layers above it, handed in at start-up:
// it hears of the probe's diagnostic and the full pause's unpause only here.
struct InputThreadHooks {
    InputThreadStep threadStep = nullptr;
    UnpauseWriter unpauseWriter = nullptr;
};
void setInputThreadHooks(const InputThreadHooks& hooks);

// Full-pause watch keys: while armed, a press of either key (with the game in
// front) asks for an unpause, once; that press counts for no tick. Arming
// clears a request left from before.
void armFullPauseWatch(int vkA, int vkB);
void disarmFullPauseWatch();
bool takeUnpauseRequest();
