// Stand-in for the game runner's ViceHook.dll: getPadState fills an XInput
// gamepad record from a pad state the test sets through simSetPadState.
// Called from the plug-in's script fiber and the test's thread; never blocks.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstring>

#include "input/pad_platform.h"

// The runner's record is XInput's gamepad record.
using GamepadRecord = PadGamepad;

static struct {
    std::atomic<uint64_t> low;     // the record's first 8 bytes
    std::atomic<uint32_t> high;    // its last 4
    std::atomic<int32_t> connected;
    std::atomic<int32_t> calls;
} g_viceHook;

extern "C" __declspec(dllexport) int32_t getPadState(GamepadRecord* pad) noexcept {
    g_viceHook.calls++;
    if (!pad || !g_viceHook.connected) return 0;
    uint64_t low = g_viceHook.low;
    uint32_t high = g_viceHook.high;
    memcpy(pad, &low, 8);
    memcpy((uint8_t*)pad + 8, &high, 4);
    return 1;
}

// Test control: the pad the runner reports from now on; connected 0 = no pad.
extern "C" __declspec(dllexport) void simSetPadState(const GamepadRecord* pad,
                                                     int32_t connected) noexcept {
    uint64_t low = 0;
    uint32_t high = 0;
    if (pad) {
        memcpy(&low, pad, 8);
        memcpy(&high, (const uint8_t*)pad + 8, 4);
    }
    g_viceHook.low = low;
    g_viceHook.high = high;
    g_viceHook.connected = connected;
}

extern "C" __declspec(dllexport) int32_t simPadStateCalls() noexcept { return g_viceHook.calls; }
