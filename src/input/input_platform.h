// What the input layer needs from the system: the input thread, the low-level
// hooks and the cursor. input_platform_win.cpp implements it on Windows; tests
// link a stand-in. The thread and hook functions run on the input thread only.
#pragma once

#include <cstdint>

// --- Thread (script fiber) ---------------------------------------------------
// Takes a reference on the plug-in's module and starts a thread that runs body
// and then releases the reference. False (reference dropped) when it cannot start.
bool inputPlatformStartThread(void (*body)());
// Wakes the input thread's message wait (its body has been asked to end) and
// waits up to waitMs for the thread to be gone; true when no input thread runs.
bool inputPlatformStopThread(uint32_t waitMs);

// --- Hooks (input thread) ----------------------------------------------------
// Global low-level hooks whose procedures hand each event to inputHookKeyboard /
// inputHookMouse. False when the system refuses; inputPlatformLastError tells why.
bool inputPlatformInstallMouseHook();
bool inputPlatformInstallKeyboardHook();
unsigned long inputPlatformLastError();
void inputPlatformRemoveHooks();
// Waits up to ms for an input message of this thread and dispatches all queued ones.
void inputPlatformPumpMessages(uint32_t ms);

// --- Cursor ------------------------------------------------------------------
// Screen position of the cursor (input thread); false when it cannot be read.
bool inputPlatformCursorPos(int* x, int* y);
// Centre of the foreground window's client area in screen pixels (script fiber).
bool inputPlatformForegroundClientCentre(int* x, int* y);
void inputPlatformSetCursorPos(int x, int y);

// --- Called by the platform layer (input.cpp) ----------------------------------
// The decisions of the hooks, on the input thread. Each returns true when the
// event must be swallowed (kept from the game), false to pass it on.
bool inputHookKeyboard(uint32_t vk, bool isUp, bool injected, bool altDown, bool focus,
                       uint64_t nowMs);

enum class MouseEventKind : uint8_t { Move, Wheel, HorizontalWheel, ButtonDown, ButtonUp, Other };
struct MouseHookEvent {
    MouseEventKind kind;
    uint32_t button;  // left 1, right 2, middle 4, X1 8, X2 16 (button events)
    int x, y;         // event point, screen pixels
    int wheelDelta;   // signed, 120 per notch (wheel events)
    bool injected;
};
bool inputHookMouse(const MouseHookEvent& event, bool focus, uint64_t nowMs);

// The blocking rule for one InputBlock bit, with focus and time given.
bool inputBlockActiveAt(uint32_t bit, bool focus, uint64_t nowMs);
