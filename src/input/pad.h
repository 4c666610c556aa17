// The game pad, read once per tick from the runner's getPadState or XInput,
// and kept from the game through the redirected XInputGetState import.
// Script fiber, except the filter, which runs on the game's calling thread.
#pragma once

#include <cstdint>

enum PadButton : uint16_t {
    PadDpadUp = 0x0001,
    PadDpadDown = 0x0002,
    PadDpadLeft = 0x0004,
    PadDpadRight = 0x0008,
    PadStart = 0x0010,
    PadBack = 0x0020,
    PadLeftThumb = 0x0040,
    PadRightThumb = 0x0080,
    PadLB = 0x0100,
    PadRB = 0x0200,
    PadA = 0x1000,
    PadB = 0x2000,
    PadX = 0x4000,
    PadY = 0x8000,
};

struct PadState {
    bool connected;  // read this tick while the game had focus
    uint16_t buttons;
    float lx, ly, rx, ry;  // after the dead zone, -1..1
    float lt, rt;          // 0..1
};

// Once at script start-up: the pad source, the input thread, the import redirection.
void padSetUp();
// Inside inputTick.
void padRead();

const PadState& padState();
bool padHeld(uint16_t mask);     // any bit of mask held now
bool padPressed(uint16_t mask);  // some bit held now, none held the previous tick

// Replaces the runner's XInputGetState import (any game thread): the runner's own
// result, with the pad blanked but START and BACK while pad blocking is active.
struct PadXInputState;
constexpr uint32_t kPadDeviceNotConnected = 1167;  // ERROR_DEVICE_NOT_CONNECTED
uint32_t padImportFilter(uint32_t userIndex, PadXInputState* state);
