// Keyboard and mouse capture: the input thread's loop, the hook decisions, the
// per-tick edges and the blocking rule. The hooks run on the input thread,
// inputTick and the queries on the script fiber; they share only atomics and
// never take a lock. The hook decisions must stay a few atomic operations long.
#include "input/input.h"

#include <atomic>
#include <climits>

#include "core/log.h"
#include "core/platform.h"
#include "input/input_platform.h"
#include "input/pad.h"

constexpr int kKeys = 256;
constexpr uint64_t kBlockLapseMs = 500;
constexpr uint64_t kThreadLifeMs = 3000;
constexpr uint64_t kThreadLongLifeMs = 3600000;
constexpr uint32_t kPumpWaitMs = 250;
constexpr int kNoCentre = INT_MIN;  // 0x80000000: no cursor centre
constexpr int kWheelNotch = 120;

static struct {
    // Host keyboard handler (frame thread, like the script).
    bool hostKeyDown[kKeys];
    int hostPressCount[kKeys];
    // Keyboard hook (written by the input thread; counts drained by inputTick).
    std::atomic<bool> hookKeyDown[kKeys];
    std::atomic<int> hookPressCount[kKeys];
    std::atomic<bool> keySwallowed[kKeys];  // its down was swallowed, so its up is too
    std::atomic<bool> keyPassed[kKeys];     // its down went on, so its repeats go too
    bool keyPressedThisTick[kKeys];         // script
    // Mouse (written by the input thread; drained by inputTick).
    std::atomic<int> mouseDx, mouseDy, wheel;
    std::atomic<uint32_t> swallowedButtons;
    std::atomic<bool> mouseMoved;
    std::atomic<int> cursorCentreX{kNoCentre}, cursorCentreY{kNoCentre};  // script
    std::atomic<bool> mouseCaptureOn;                                     // script
    float tickDx, tickDy;                                                 // script
    int tickWheel;                                                        // script
    // Blocking.
    uint32_t blockRequest;                // script, this tick's requests
    std::atomic<uint32_t> blockActive;    // script, the previous tick's requests
    std::atomic<uint64_t> blockStamp;     // script, tick-counter ms of the last inputTick
    std::atomic<bool> blockingSuspended;  // ReShade's render thread, while its own overlay is open
    // Input thread.
    std::atomic<bool> running;                // script sets, thread clears on leaving
    std::atomic<bool> stopRequest;            // script: the thread leaves at its next wake
    std::atomic<bool> keyboardHookInstalled;  // input thread
    std::atomic<bool> mouseHookInstalled;     // input thread
    std::atomic<uint64_t> lastTickTime;       // script
    std::atomic<bool> longLife;               // world speed
    std::atomic<InputThreadStep> threadStep;
    // Full-pause watch (armed by world speed, disarmed by the hook).
    std::atomic<bool> watchArmed;
    std::atomic<int> watchKeyA, watchKeyB;
    std::atomic<bool> unpauseRequest;
    std::atomic<UnpauseWriter> unpauseWriter;
} g_input;

static bool validKey(int vk) { return vk >= 1 && vk < kKeys; }

// --- Blocking ----------------------------------------------------------------

bool inputBlockActiveAt(uint32_t bit, bool focus, uint64_t nowMs) {
    if (!(g_input.blockActive.load() & bit)) return false;
    uint64_t stamp = g_input.blockStamp.load();
    if (nowMs >= stamp && nowMs - stamp >= kBlockLapseMs) return false;
    return !g_input.blockingSuspended.load() && focus;
}

bool inputBlockActive(uint32_t bit) {
    return inputBlockActiveAt(bit, platformGameHasFocus(), platformTickMs());
}

void requestInputBlock(uint32_t bits) { g_input.blockRequest |= bits; }
void setInputBlockingSuspended(bool suspended) { g_input.blockingSuspended = suspended; }

void setMouseCapture(bool on) {
    g_input.mouseCaptureOn = on;
    if (!on) {
        g_input.cursorCentreX = kNoCentre;
        g_input.cursorCentreY = kNoCentre;
    }
}

bool gameHasFocus() { return platformGameHasFocus(); }

// --- Keyboard hook -------------------------------------------------------------

// Keys the game always gets: Alt, Pause, Caps Lock, Esc, the navigation block,
// Print Screen, Insert, Delete, the Windows keys, the numeric keypad, F1-F24,
// the lock keys, the browser, volume, media and launch keys, and VK_OEM_3.
static bool isPassThroughKey(uint32_t vk) {
    return (vk >= 18 && vk <= 20) || vk == 27 || (vk >= 33 && vk <= 36) ||
           (vk >= 44 && vk <= 46) || (vk >= 91 && vk <= 93) || (vk >= 96 && vk <= 135) ||
           (vk >= 144 && vk <= 145) || (vk >= 164 && vk <= 183) || vk == 192;
}

// True when this press resumed the game.
static bool fullPauseWatch(uint32_t vk, bool focus) {
    if (!g_input.watchArmed.load() || !focus) return false;
    if ((int)vk != g_input.watchKeyA.load() && (int)vk != g_input.watchKeyB.load()) return false;
    if (!g_input.watchArmed.exchange(false)) return false;
    UnpauseWriter writer = g_input.unpauseWriter.load();
    bool written = writer && writer();
    g_input.unpauseRequest = true;
    logLine("full pause: key 0x%02X pressed, unpause requested (%s)", (unsigned)vk,
            written ? "written" : "FAILED");
    return true;
}

bool inputHookKeyboard(uint32_t vk, bool isUp, bool injected, bool altDown, bool focus,
                       uint64_t nowMs) {
    bool resumed = !isUp && fullPauseWatch(vk, focus);
    if (vk < 1 || vk >= (uint32_t)kKeys) return false;
    if (isUp) {
        g_input.hookKeyDown[vk] = false;
        g_input.keyPassed[vk] = false;
        return g_input.keySwallowed[vk].exchange(false);
    }
    // The press that resumed a full pause is spent: on the first tick after it,
    // the menu key must not open the menu nor the freeze key freeze again.
    if (focus && !g_input.hookKeyDown[vk].exchange(true) && !resumed) g_input.hookPressCount[vk]++;
    if (g_input.keyPassed[vk]) return false;
    if (injected || isPassThroughKey(vk) || altDown) {
        g_input.keyPassed[vk] = true;
        return false;
    }
    if (inputBlockActiveAt(InputBlockKeyboard, focus, nowMs)) {
        g_input.keySwallowed[vk] = true;
        return true;
    }
    g_input.keyPassed[vk] = true;
    return false;
}

// --- Mouse hook ----------------------------------------------------------------

static bool atCursorCentre(int x, int y) {
    return x == g_input.cursorCentreX.load() && y == g_input.cursorCentreY.load();
}

// Adds the move from the cursor's position to the event point to mouse-look.
static void collectMove(int x, int y) {
    int cx = 0, cy = 0;
    if (!inputPlatformCursorPos(&cx, &cy)) return;
    if (x == cx && y == cy) return;
    g_input.mouseDx += x - cx;
    g_input.mouseDy += y - cy;
    g_input.mouseMoved = true;
}

bool inputHookMouse(const MouseHookEvent& e, bool focus, uint64_t nowMs) {
    bool blocking = !e.injected && inputBlockActiveAt(InputBlockMouse, focus, nowMs);
    switch (e.kind) {
    case MouseEventKind::ButtonDown:
        if (!blocking) break;
        g_input.swallowedButtons |= e.button;
        return true;
    case MouseEventKind::ButtonUp:
        // A release whose press was kept from the game is kept too, even when
        // blocking ended in between, so the game never sees a lone release.
        if (g_input.swallowedButtons.fetch_and(~e.button) & e.button) return true;
        break;
    case MouseEventKind::Move:
    case MouseEventKind::Wheel:
    case MouseEventKind::HorizontalWheel:
        if (!blocking) break;
        if (g_input.mouseCaptureOn) {
            if (e.kind == MouseEventKind::Move) {
                if (atCursorCentre(e.x, e.y)) return true;  // our own re-centring
                collectMove(e.x, e.y);
            } else if (e.kind == MouseEventKind::Wheel) {
                g_input.wheel += e.wheelDelta;
            }
        }
        return true;
    case MouseEventKind::Other: break;
    }
    // Mouse-look and the wheel belong to the game window: what the user does in
    // another window must neither turn the camera nor pile up for the next tick.
    if (focus && g_input.mouseCaptureOn && !g_input.blockingSuspended) {
        if (e.kind == MouseEventKind::Move && !e.injected && !atCursorCentre(e.x, e.y))
            collectMove(e.x, e.y);
        else if (e.kind == MouseEventKind::Wheel)
            g_input.wheel += e.wheelDelta;
    }
    return false;
}

// --- Input thread --------------------------------------------------------------

static void clearHookTables() {
    for (int vk = 0; vk < kKeys; vk++) {
        g_input.hookKeyDown[vk] = false;
        g_input.hookPressCount[vk] = 0;
        g_input.keySwallowed[vk] = false;
        g_input.keyPassed[vk] = false;
    }
    g_input.swallowedButtons = 0;
    // Movement gathered while no tick took it is stale: it must not land at once
    // on the first tick of the next thread.
    g_input.mouseDx = 0;
    g_input.mouseDy = 0;
    g_input.wheel = 0;
}

static uint64_t msSinceLastTick() {
    uint64_t now = platformTickMs(), last = g_input.lastTickTime.load();
    return now > last ? now - last : 0;
}

static void inputThreadBody() {
    bool mouse = inputPlatformInstallMouseHook();
    if (!mouse) logLine("input: SetWindowsHookEx failed (%lu)", inputPlatformLastError());
    g_input.mouseHookInstalled = mouse;
    bool keyboard = inputPlatformInstallKeyboardHook();
    clearHookTables();
    g_input.keyboardHookInstalled = keyboard;
    for (;;) {
        inputPlatformPumpMessages(kPumpWaitMs);
        uint64_t elapsed = msSinceLastTick();
        if (InputThreadStep step = g_input.threadStep.load()) step(elapsed);
        // The full-pause watch must outlive the paused script's silence.
        bool longLife = g_input.longLife || g_input.watchArmed;
        if (elapsed > (longLife ? kThreadLongLifeMs : kThreadLifeMs)) break;
        if (g_input.stopRequest) break;
    }
    inputPlatformRemoveHooks();
    // Before running is cleared, so the next tick can't take what this thread gathered.
    clearHookTables();
    g_input.keyboardHookInstalled = false;
    g_input.mouseHookInstalled = false;
    g_input.running = false;
}

void inputKeepAlive() {
    g_input.lastTickTime = platformTickMs();
    if (g_input.running.exchange(true)) return;
    g_input.stopRequest = false;
    if (!inputPlatformStartThread(inputThreadBody)) g_input.running = false;
}

bool inputStopThread(uint32_t waitMs) {
    g_input.stopRequest = true;
    return inputPlatformStopThread(waitMs);
}

bool inputThreadRunning() { return g_input.running; }
bool keyboardHookInstalled() { return g_input.keyboardHookInstalled; }
bool mouseHookInstalled() { return g_input.mouseHookInstalled; }
void setInputThreadLongLife(bool on) { g_input.longLife = on; }
void setInputThreadHooks(const InputThreadHooks& hooks) {
    g_input.threadStep = hooks.threadStep;
    g_input.unpauseWriter = hooks.unpauseWriter;
}

// --- Host keyboard handler -----------------------------------------------------

void hostKeyboardHandler(uint32_t vk, uint16_t, uint8_t, bool, bool, bool, bool isUpNow) {
    if (vk < 1 || vk >= (uint32_t)kKeys || (vk >= 195 && vk <= 218)) return;
    if (!isUpNow && !g_input.hostKeyDown[vk]) g_input.hostPressCount[vk]++;
    g_input.hostKeyDown[vk] = !isUpNow;
}

// --- Tick ----------------------------------------------------------------------

static void takeKeyEdges() {
    bool hook = g_input.keyboardHookInstalled;
    for (int vk = 1; vk < kKeys; vk++) {
        if (hook)
            g_input.keyPressedThisTick[vk] = g_input.hookPressCount[vk].exchange(0) > 0;
        else
            g_input.keyPressedThisTick[vk] = g_input.hostPressCount[vk] > 0;
        if (!hook) g_input.hookPressCount[vk] = 0;
        g_input.hostPressCount[vk] = 0;
    }
}

static void recentreCursor() {
    int x = 0, y = 0;
    if (!inputPlatformForegroundClientCentre(&x, &y)) return;
    g_input.cursorCentreX = x;
    g_input.cursorCentreY = y;
    inputPlatformSetCursorPos(x, y);
}

void inputTick() {
    inputKeepAlive();
    uint64_t now = platformTickMs();
    g_input.blockActive = g_input.blockRequest;
    g_input.blockStamp = now;
    g_input.blockRequest = 0;
    takeKeyEdges();
    padRead();
    g_input.tickDx = (float)g_input.mouseDx.exchange(0);
    g_input.tickDy = (float)g_input.mouseDy.exchange(0);
    g_input.tickWheel = g_input.wheel.exchange(0);
    if (g_input.mouseCaptureOn && gameHasFocus()) recentreCursor();
}

// --- Queries -------------------------------------------------------------------

static bool keyHeldExactly(int vk) {
    if (g_input.keyboardHookInstalled) return g_input.hookKeyDown[vk] && gameHasFocus();
    return g_input.hostKeyDown[vk];
}

// The low-level hook reports Shift, Ctrl and Alt by side (VK_LSHIFT ...), so
// the generic codes read as either side.
static int leftSideOf(int vk) {
    if (vk == 0x10) return 0xA0;  // VK_SHIFT -> VK_LSHIFT, VK_RSHIFT
    if (vk == 0x11) return 0xA2;  // VK_CONTROL
    if (vk == 0x12) return 0xA4;  // VK_MENU
    return 0;
}

bool keyHeld(int vk) {
    if (!validKey(vk)) return false;
    if (keyHeldExactly(vk)) return true;
    int left = leftSideOf(vk);
    return left && (keyHeldExactly(left) || keyHeldExactly(left + 1));
}

bool keyPressed(int vk) {
    if (!validKey(vk)) return false;
    if (g_input.keyPressedThisTick[vk]) return true;
    int left = leftSideOf(vk);
    return left && (g_input.keyPressedThisTick[left] || g_input.keyPressedThisTick[left + 1]);
}

float mouseDeltaX() { return g_input.tickDx; }
float mouseDeltaY() { return g_input.tickDy; }
bool mouseMoved() { return g_input.mouseMoved; }
int wheelNotches() { return g_input.tickWheel / kWheelNotch; }

// --- Full-pause watch ----------------------------------------------------------

// A request left over from an earlier pause must not end this one at once.
void armFullPauseWatch(int vkA, int vkB) {
    g_input.watchKeyA = vkA;
    g_input.watchKeyB = vkB;
    g_input.unpauseRequest = false;
    g_input.watchArmed = true;
}

void disarmFullPauseWatch() { g_input.watchArmed = false; }
bool takeUnpauseRequest() { return g_input.unpauseRequest.exchange(false); }
