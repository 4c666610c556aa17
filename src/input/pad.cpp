// The game pad: the source chosen at start-up, the per-tick read with dead zone
// and trigger scaling, and the filter that replaces the runner's XInputGetState.
// Script fiber, except padImportFilter, which runs on whichever game thread
// reads the pad and touches only atomics.
#include "input/pad.h"

#include <atomic>
#include <cmath>

#include "core/log.h"
#include "core/platform.h"
#include "input/input.h"
#include "input/pad_platform.h"
#include "input/pe_imports.h"

constexpr float kStickDeadZone = 0.18f;
constexpr uint16_t kButtonsKeptForTheGame = PadStart | PadBack;

static struct {
    PadState state;                             // script
    uint16_t previousButtons;                   // script
    GetPadStateFn getPadState;                  // script
    XInputGetStateFn xinputGetState;            // script
    std::atomic<XInputGetStateFn> savedImport;  // the runner's own, set once at start-up
    std::atomic<bool> filterRanLogged;          // filter threads
    std::atomic<bool> keptLogged;               // filter threads
} g_pad;

// --- Read ----------------------------------------------------------------------

static float stickAxis(int16_t raw) {
    float v = std::fmax(-1.0f, (float)raw / 32767.0f);
    if (std::fabs(v) < kStickDeadZone) return 0.0f;
    return v > 0 ? (v - kStickDeadZone) / (1.0f - kStickDeadZone)
                 : (v + kStickDeadZone) / (1.0f - kStickDeadZone);
}

static bool readSource(PadGamepad* gamepad) {
    if (g_pad.getPadState) return g_pad.getPadState(gamepad) != 0;
    if (g_pad.xinputGetState) {
        PadXInputState state{};
        if (g_pad.xinputGetState(0, &state) != 0) return false;
        *gamepad = state.gamepad;
        return true;
    }
    return false;
}

void padRead() {
    g_pad.previousButtons = g_pad.state.buttons;
    g_pad.state = PadState{};
    PadGamepad gamepad{};
    if (!readSource(&gamepad) || !gameHasFocus()) return;
    PadState& s = g_pad.state;
    s.connected = true;
    s.buttons = gamepad.buttons;
    s.lx = stickAxis(gamepad.lx);
    s.ly = stickAxis(gamepad.ly);
    s.rx = stickAxis(gamepad.rx);
    s.ry = stickAxis(gamepad.ry);
    s.lt = gamepad.leftTrigger / 255.0f;
    s.rt = gamepad.rightTrigger / 255.0f;
}

const PadState& padState() { return g_pad.state; }
bool padHeld(uint16_t mask) { return (g_pad.state.buttons & mask) != 0; }
bool padPressed(uint16_t mask) {
    return (g_pad.state.buttons & mask) != 0 && (g_pad.previousButtons & mask) == 0;
}

// --- The runner's import -------------------------------------------------------

uint32_t padImportFilter(uint32_t userIndex, PadXInputState* state) {
    XInputGetStateFn saved = g_pad.savedImport.load();
    uint32_t result = saved ? saved(userIndex, state) : kPadDeviceNotConnected;
    if (!g_pad.filterRanLogged.exchange(true))
        logLine("input: the runner reads the pad through the patched XInputGetState");
    if (result != 0 || !state || !inputBlockActive(InputBlockPad)) return result;
    PadGamepad& pad = state->gamepad;
    bool removed = (pad.buttons & ~kButtonsKeptForTheGame) != 0 || pad.leftTrigger != 0 ||
                   pad.rightTrigger != 0;
    pad.buttons &= kButtonsKeptForTheGame;
    pad.leftTrigger = pad.rightTrigger = 0;
    pad.lx = pad.ly = pad.rx = pad.ry = 0;
    if (removed && !g_pad.keptLogged.exchange(true))
        logLine("input: pad kept from the game (first time)");
    return result;
}

static void redirectRunnerImport() {
    uint64_t slotRva = 0;
    ImportLookup found = findImportSlot(padPlatformReadMainModule, nullptr, "xinput1_4.dll",
                                        "XInputGetState", &slotRva);
    if (found != ImportLookup::Found) {
        logLine("input: the runner has no XInputGetState import; the pad can't be kept from the "
                "game");
        return;
    }
    // The filter lives in this module: it must never be unmapped once the game calls it.
    if (!platformPinModule()) return;
    // The runner's function is saved before the slot changes, so a game thread
    // that reads the pad meanwhile always reaches it through the filter.
    void* runners = nullptr;
    if (!padPlatformReadMainModule(nullptr, slotRva, &runners, sizeof runners)) return;
    // Already ours: saving it would make the filter call itself.
    if (runners == (void*)&padImportFilter) return;
    g_pad.savedImport = (XInputGetStateFn)runners;
    void* previous = nullptr;
    if (!padPlatformSwapImportSlot(slotRva, (void*)&padImportFilter, &previous)) {
        g_pad.savedImport = nullptr;
        return;
    }
    // Someone else may have changed the slot between the read and the swap:
    // what was really there is what the filter must call.
    if (previous && previous != (void*)&padImportFilter)
        g_pad.savedImport = (XInputGetStateFn)previous;
    logLine("input: the runner's XInputGetState import patched (pad blocking)");
}

void padSetUp() {
    g_pad.getPadState = padPlatformFindGetPadState();
    g_pad.xinputGetState = g_pad.getPadState ? nullptr : padPlatformFindXInput();
    inputKeepAlive();
    redirectRunnerImport();
    const char* source = g_pad.getPadState ? "getPadState" : g_pad.xinputGetState ? "XInput" : "none";
    logLine("input: pad via %s, mouse hook thread %s", source,
            inputThreadRunning() ? "started" : "FAILED");
}
