// What the pad needs from the system: the two pad sources and the game
// executable's import slot. pad_platform_win.cpp implements it on Windows;
// tests link a stand-in. Script fiber only.
#pragma once

#include <cstddef>
#include <cstdint>

// XInput's gamepad record and state, as the runner and XInput fill them.
struct PadGamepad {
    uint16_t buttons;
    uint8_t leftTrigger, rightTrigger;
    int16_t lx, ly, rx, ry;
};
static_assert(sizeof(PadGamepad) == 12);
struct PadXInputState {
    uint32_t packetNumber;
    PadGamepad gamepad;
};
static_assert(sizeof(PadXInputState) == 16);

// The runner's export: fills the record, nonzero = success.
typedef int32_t (*GetPadStateFn)(PadGamepad* gamepad);
// XInputGetState: 0 (ERROR_SUCCESS) when the user's pad was read.
typedef uint32_t (*XInputGetStateFn)(uint32_t userIndex, PadXInputState* state);

// "getPadState" of an already loaded "ViceHook.dll"; null without either.
GetPadStateFn padPlatformFindGetPadState();
// XInputGetState of "xinput1_4.dll", loading the library when it is not loaded.
XInputGetStateFn padPlatformFindXInput();
// Reads the process's main module (the game executable) as mapped; false when unreadable.
bool padPlatformReadMainModule(void* context, uint64_t rva, void* out, size_t n);
// Makes the 8-byte slot at rva of the main module writable, stores value there,
// keeps the old pointer in *previous and restores the protection. False when the
// protection cannot be changed (nothing written).
bool padPlatformSwapImportSlot(uint64_t slotRva, void* value, void** previous);
