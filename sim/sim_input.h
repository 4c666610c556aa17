// Keyboard, mouse, focus and pad of the simulated game's desktop. Keys and
// mouse go through the system's input queue, so low-level hooks see them and
// the game window receives what they let through. Test thread (the game's).
#pragma once

#include <cstdint>
#include <vector>

#include "input/pad_platform.h"

namespace sim {

// Hardware: as a real keyboard or mouse delivers it (Wine's driver path; where
// that is missing, SendInput). Injected: SendInput, flagged as injected.
enum class InputRoute { Hardware, Injected };

void pressKey(int vk, InputRoute route = InputRoute::Hardware);
void releaseKey(int vk, InputRoute route = InputRoute::Hardware);
void tapKey(int vk, InputRoute route = InputRoute::Hardware);
void moveMouse(int dx, int dy, InputRoute route = InputRoute::Hardware);
void turnWheel(int delta, InputRoute route = InputRoute::Hardware);  // 120 per notch
// Buttons: 1 left, 2 right, 4 middle.
void mouseButton(int button, bool down, InputRoute route = InputRoute::Hardware);
void click(int button, InputRoute route = InputRoute::Hardware);

// Another process's window takes the foreground / the game window gets it back.
// Both wait (up to 5 s) until the change has happened and say whether it did.
bool takeFocusAway();
bool giveFocusBack();
bool gameWindowHasFocus();

// Key and mouse messages the game window received, in order.
struct GameInputMessage {
    uint32_t message;  // WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP, WM_MOUSEMOVE, ...
    uint64_t wParam;
};
std::vector<GameInputMessage> gameInputMessages();
void clearGameInputMessages();
bool gameSawKeyDown(int vk);
bool gameSawKeyUp(int vk);

// XInput's gamepad record, as the plug-in declares it.
using SimGamepad = PadGamepad;
// The runner's pad layer: loads the stand-in ViceHook.dll from beside the
// executable (call before loading the plug-in) and sets the pad it reports.
bool loadViceHook();
void setViceHookPad(const SimGamepad& pad, bool connected);
int viceHookReads();  // calls of its getPadState so far
// The pad the game's own XInputGetState import answers with. Before the game
// starts the import slot holds XInput itself; startGame with standInPad puts a
// stand-in driver there that answers with this pad (see GameOptions).
void setGamePad(const SimGamepad& pad, bool connected);
// What the game got back from its import this frame (stepFrame reads it).
struct GamePadRead {
    uint32_t result;
    SimGamepad pad;
};
GamePadRead lastGamePadRead();
uint64_t gamePadReads();

}  // namespace sim

namespace sim {
// Used by the sim game itself.
void recordGameInputMessage(uint32_t message, uint64_t wParam);  // window procedure
void readGamePadThroughImport();                                 // once per frame
bool installStandInPadDriver();                                  // startGame, standInPad
}  // namespace sim
