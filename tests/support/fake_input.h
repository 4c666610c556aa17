// Test stand-in for the input and pad seams: hooks that install or fail as a
// test says, a settable cursor and client centre, a thread whose message wait
// is a short sleep, pad sources and a main module held in a byte buffer.
#pragma once

#include <cstdint>
#include <vector>

#include "input/pad_platform.h"

// Whether the next input thread's hooks install. By default the keyboard hook
// is refused (keys then come from the host handler, as fakeSetKeyDown drives it)
// and the mouse hook installs.
void fakeInputSetHooks(bool mouseInstalls, bool keyboardInstalls, unsigned long error = 5);
void fakeInputSetThreadStartFails(bool fails);
int fakeInputThreadStarts();
// The wait for the input thread's end gives up at once (the thread ends later).
void fakeInputSetStopTimesOut(bool timesOut);
// Waits (real time, up to 2 s) until the running input thread has pumped once
// more, or until no input thread runs; false on timeout.
bool fakeInputWaitForPump();
bool fakeInputWaitForThreadEnd();

void fakeInputSetCursor(int x, int y);
void fakeInputSetClientCentre(int x, int y);
// Where the last inputPlatformSetCursorPos put the cursor; count of calls.
int fakeInputCursorSets(int* x, int* y);

void fakePadSetGetPadState(GetPadStateFn fn);
void fakePadSetXInput(XInputGetStateFn fn);
// The main module as mapped; the slot swap writes into this buffer. Null = none.
void fakePadSetMainModule(std::vector<uint8_t>* image);
void fakePadSetProtectFails(bool fails);
