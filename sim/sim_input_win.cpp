// The sim's keyboard, mouse, focus and pad on the Windows API. Runs on the
// game's (the test's) thread. Hardware-like input uses Wine's own driver entry
// (not flagged as injected, as a real keyboard's events are not).
#include <windows.h>
#include <xinput.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "sim_game.h"
#include "sim_input.h"

// The import slot of XInputGetState in this executable's import table.
extern "C" void* __imp_XInputGetState;

namespace sim {

typedef BOOL(CDECL* WineSendInput)(HWND, const INPUT*, const void*);

static struct {
    std::mutex lock;  // the message record (window procedure vs. test)
    std::vector<GameInputMessage> messages;
    PROCESS_INFORMATION focusHelper;
    HMODULE viceHook;
    void (*setViceHookPadState)(const SimGamepad*, int32_t);
    int32_t (*viceHookCalls)();
    std::atomic<uint64_t> padLow;
    std::atomic<uint32_t> padHigh;
    std::atomic<bool> padConnected;
    GamePadRead lastRead;
    uint64_t reads;
} g_simInput;

// --- Keyboard and mouse ------------------------------------------------------

static void sendOne(const INPUT& input, InputRoute route) {
    static WineSendInput hardware = (WineSendInput)(void*)GetProcAddress(
        GetModuleHandleA("win32u.dll"), "__wine_send_input");
    if (route == InputRoute::Hardware && hardware) {
        hardware(nullptr, &input, nullptr);
    } else {
        INPUT copy = input;
        SendInput(1, &copy, sizeof copy);
    }
}

static void sendKey(int vk, bool up, InputRoute route) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = (WORD)vk;
    in.ki.wScan = (WORD)MapVirtualKeyW((UINT)vk, MAPVK_VK_TO_VSC);
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    sendOne(in, route);
}

void pressKey(int vk, InputRoute route) { sendKey(vk, false, route); }
void releaseKey(int vk, InputRoute route) { sendKey(vk, true, route); }
void tapKey(int vk, InputRoute route) {
    pressKey(vk, route);
    releaseKey(vk, route);
}

static void sendMouse(DWORD flags, int dx, int dy, int data, InputRoute route) {
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dx = dx;
    in.mi.dy = dy;
    in.mi.mouseData = (DWORD)data;
    in.mi.dwFlags = flags;
    sendOne(in, route);
}

void moveMouse(int dx, int dy, InputRoute route) { sendMouse(MOUSEEVENTF_MOVE, dx, dy, 0, route); }
void turnWheel(int delta, InputRoute route) { sendMouse(MOUSEEVENTF_WHEEL, 0, 0, delta, route); }

void mouseButton(int button, bool down, InputRoute route) {
    DWORD flags = button == 2   ? (down ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_RIGHTUP)
                  : button == 4 ? (down ? MOUSEEVENTF_MIDDLEDOWN : MOUSEEVENTF_MIDDLEUP)
                                : (down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP);
    sendMouse(flags, 0, 0, 0, route);
}

void click(int button, InputRoute route) {
    mouseButton(button, true, route);
    mouseButton(button, false, route);
}

// --- Focus -------------------------------------------------------------------

static void pumpGameMessages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

static bool waitForForeground(bool game) {
    for (int i = 0; i < 500; i++) {
        pumpGameMessages();
        HWND foreground = GetForegroundWindow();
        DWORD process = 0;
        if (foreground) GetWindowThreadProcessId(foreground, &process);
        bool ours = foreground == (HWND)gameWindow();
        bool helper = process != 0 && process == g_simInput.focusHelper.dwProcessId;
        if (game ? ours : helper) return true;
        Sleep(10);
    }
    return false;
}

bool gameWindowHasFocus() { return GetForegroundWindow() == (HWND)gameWindow(); }

static std::string executableFolder() {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s(path, n);
    return s.substr(0, s.find_last_of("\\/") + 1);
}

bool takeFocusAway() {
    if (g_simInput.focusHelper.hProcess) return waitForForeground(false);
    std::string exe = executableFolder() + "QuillowSimWindow.exe";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    if (!CreateProcessA(exe.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &g_simInput.focusHelper)) {
        fprintf(stderr, "sim: cannot start %s (%lu)\n", exe.c_str(), GetLastError());
        g_simInput.focusHelper = PROCESS_INFORMATION{};
        return false;
    }
    return waitForForeground(false);
}

bool giveFocusBack() {
    PROCESS_INFORMATION& helper = g_simInput.focusHelper;
    if (helper.hProcess) {
        TerminateProcess(helper.hProcess, 0);
        WaitForSingleObject(helper.hProcess, 5000);
        CloseHandle(helper.hProcess);
        CloseHandle(helper.hThread);
        helper = PROCESS_INFORMATION{};
    }
    SetForegroundWindow((HWND)gameWindow());
    return waitForForeground(true);
}

// --- What the game window received ------------------------------------------

void recordGameInputMessage(uint32_t message, uint64_t wParam) {
    std::lock_guard<std::mutex> hold(g_simInput.lock);
    g_simInput.messages.push_back({message, wParam});
}

std::vector<GameInputMessage> gameInputMessages() {
    std::lock_guard<std::mutex> hold(g_simInput.lock);
    return g_simInput.messages;
}

void clearGameInputMessages() {
    std::lock_guard<std::mutex> hold(g_simInput.lock);
    g_simInput.messages.clear();
}

static bool gameSaw(uint32_t message, uint32_t sysMessage, int vk) {
    std::lock_guard<std::mutex> hold(g_simInput.lock);
    for (const GameInputMessage& m : g_simInput.messages)
        if ((m.message == message || m.message == sysMessage) && m.wParam == (uint64_t)vk)
            return true;
    return false;
}

bool gameSawKeyDown(int vk) { return gameSaw(WM_KEYDOWN, WM_SYSKEYDOWN, vk); }
bool gameSawKeyUp(int vk) { return gameSaw(WM_KEYUP, WM_SYSKEYUP, vk); }

// --- Pad -----------------------------------------------------------------------

bool loadViceHook() {
    if (!g_simInput.viceHook)
        g_simInput.viceHook = LoadLibraryA((executableFolder() + "ViceHook.dll").c_str());
    if (!g_simInput.viceHook) return false;
    g_simInput.setViceHookPadState = (void (*)(const SimGamepad*, int32_t))(void*)GetProcAddress(
        g_simInput.viceHook, "simSetPadState");
    g_simInput.viceHookCalls =
        (int32_t(*)())(void*)GetProcAddress(g_simInput.viceHook, "simPadStateCalls");
    return g_simInput.setViceHookPadState && g_simInput.viceHookCalls;
}

int viceHookReads() { return g_simInput.viceHookCalls ? g_simInput.viceHookCalls() : 0; }

void setViceHookPad(const SimGamepad& pad, bool connected) {
    if (g_simInput.setViceHookPadState) g_simInput.setViceHookPadState(&pad, connected ? 1 : 0);
}

void setGamePad(const SimGamepad& pad, bool connected) {
    uint64_t low = 0;
    uint32_t high = 0;
    memcpy(&low, &pad, 8);
    memcpy(&high, (const uint8_t*)&pad + 8, 4);
    g_simInput.padLow = low;
    g_simInput.padHigh = high;
    g_simInput.padConnected = connected;
}

// Stands for a pad driver behind the game's XInput: answers user 0 with the
// pad setGamePad gave. Any game thread may call it.
static DWORD WINAPI standInXInputGetState(DWORD user, XINPUT_STATE* state) {
    if (user != 0 || !g_simInput.padConnected) return ERROR_DEVICE_NOT_CONNECTED;
    uint64_t low = g_simInput.padLow;
    uint32_t high = g_simInput.padHigh;
    state->dwPacketNumber++;
    memcpy(&state->Gamepad, &low, 8);
    memcpy((uint8_t*)&state->Gamepad + 8, &high, 4);
    return ERROR_SUCCESS;
}

bool installStandInPadDriver() {
    void** slot = &__imp_XInputGetState;
    DWORD old = 0;
    if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old)) return false;
    *slot = (void*)&standInXInputGetState;
    VirtualProtect(slot, sizeof *slot, old, &old);
    return true;
}

// The game reads its pad the way games do: through its import, every frame.
void readGamePadThroughImport() {
    XINPUT_STATE state{};
    DWORD result = XInputGetState(0, &state);
    g_simInput.lastRead.result = result;
    memcpy(&g_simInput.lastRead.pad, &state.Gamepad, sizeof(SimGamepad));
    g_simInput.reads++;
}

GamePadRead lastGamePadRead() { return g_simInput.lastRead; }
uint64_t gamePadReads() { return g_simInput.reads; }

}  // namespace sim
