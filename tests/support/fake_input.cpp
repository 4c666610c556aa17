// Test stand-in for the input and pad seams (see fake_input.h). The input
// thread is a real thread; its hooks are never called by anything but tests.
#include "fake_input.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "input/input.h"
#include "input/input_platform.h"
#include "input/pe_imports.h"

static struct {
    std::atomic<bool> mouseInstalls{true}, keyboardInstalls{false};
    std::atomic<unsigned long> error{5};
    std::atomic<bool> startFails{false};
    std::atomic<bool> stopTimesOut{false};
    std::atomic<int> starts{0};
    std::atomic<int> pumps{0};
    std::atomic<int> cursorX{0}, cursorY{0};
    int centreX = 640, centreY = 360;
    int setX = 0, setY = 0, sets = 0;
    GetPadStateFn getPadState;
    XInputGetStateFn xinput;
    std::vector<uint8_t>* image;
    bool protectFails;
} g_fakeInput;

void fakeInputSetHooks(bool mouseInstalls, bool keyboardInstalls, unsigned long error) {
    g_fakeInput.mouseInstalls = mouseInstalls;
    g_fakeInput.keyboardInstalls = keyboardInstalls;
    g_fakeInput.error = error;
}
void fakeInputSetThreadStartFails(bool fails) { g_fakeInput.startFails = fails; }
int fakeInputThreadStarts() { return g_fakeInput.starts; }
void fakeInputSetStopTimesOut(bool timesOut) { g_fakeInput.stopTimesOut = timesOut; }

static bool waitUntil(bool (*done)(int), int since) {
    for (int i = 0; i < 2000; i++) {
        if (done(since)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

bool fakeInputWaitForPump() {
    int since = g_fakeInput.pumps;
    return waitUntil([](int s) { return !inputThreadRunning() || g_fakeInput.pumps > s + 1; },
                     since);
}

bool fakeInputWaitForThreadEnd() {
    return waitUntil([](int) { return !inputThreadRunning(); }, 0);
}

void fakeInputSetCursor(int x, int y) {
    g_fakeInput.cursorX = x;
    g_fakeInput.cursorY = y;
}
void fakeInputSetClientCentre(int x, int y) {
    g_fakeInput.centreX = x;
    g_fakeInput.centreY = y;
}
int fakeInputCursorSets(int* x, int* y) {
    *x = g_fakeInput.setX;
    *y = g_fakeInput.setY;
    return g_fakeInput.sets;
}

void fakePadSetGetPadState(GetPadStateFn fn) { g_fakeInput.getPadState = fn; }
void fakePadSetXInput(XInputGetStateFn fn) { g_fakeInput.xinput = fn; }
void fakePadSetMainModule(std::vector<uint8_t>* image) { g_fakeInput.image = image; }
void fakePadSetProtectFails(bool fails) { g_fakeInput.protectFails = fails; }

// --- Input seam ----------------------------------------------------------------

bool inputPlatformStartThread(void (*body)()) {
    if (g_fakeInput.startFails) return false;
    g_fakeInput.starts++;
    std::thread(body).detach();
    return true;
}

bool inputPlatformStopThread(uint32_t waitMs) {
    if (g_fakeInput.stopTimesOut) return false;
    for (uint32_t waited = 0; inputThreadRunning() && waited < waitMs; waited++)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return !inputThreadRunning();
}

bool inputPlatformInstallMouseHook() { return g_fakeInput.mouseInstalls; }
bool inputPlatformInstallKeyboardHook() { return g_fakeInput.keyboardInstalls; }
unsigned long inputPlatformLastError() { return g_fakeInput.error; }
void inputPlatformRemoveHooks() {}

void inputPlatformPumpMessages(uint32_t) {
    g_fakeInput.pumps++;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

bool inputPlatformCursorPos(int* x, int* y) {
    *x = g_fakeInput.cursorX;
    *y = g_fakeInput.cursorY;
    return true;
}

bool inputPlatformForegroundClientCentre(int* x, int* y) {
    *x = g_fakeInput.centreX;
    *y = g_fakeInput.centreY;
    return true;
}

void inputPlatformSetCursorPos(int x, int y) {
    g_fakeInput.setX = x;
    g_fakeInput.setY = y;
    g_fakeInput.sets++;
    g_fakeInput.cursorX = x;
    g_fakeInput.cursorY = y;
}

// --- Pad seam ------------------------------------------------------------------

GetPadStateFn padPlatformFindGetPadState() { return g_fakeInput.getPadState; }
XInputGetStateFn padPlatformFindXInput() { return g_fakeInput.xinput; }

bool padPlatformReadMainModule(void*, uint64_t rva, void* out, size_t n) {
    if (!g_fakeInput.image) return false;
    ImageBytes bytes{g_fakeInput.image->data(), g_fakeInput.image->size()};
    return readImageBytes(&bytes, rva, out, n);
}

bool padPlatformSwapImportSlot(uint64_t slotRva, void* value, void** previous) {
    std::vector<uint8_t>* image = g_fakeInput.image;
    if (g_fakeInput.protectFails || !image || slotRva + 8 > image->size()) return false;
    memcpy(previous, image->data() + slotRva, 8);
    memcpy(image->data() + slotRva, &value, 8);
    return true;
}
