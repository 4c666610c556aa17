// The input layer on the Windows API: the input thread, the low-level hook
// procedures and the cursor. The hook procedures run on the input thread and
// must return quickly: one focus test, the decision in input.cpp, nothing more.
#include <windows.h>

#include "core/platform.h"
#include "input/input_platform.h"

static struct {
    HHOOK mouseHook;     // input thread
    HHOOK keyboardHook;  // input thread
    DWORD lastError;     // input thread
    void (*body)();      // script fiber, before the thread starts
    HANDLE thread;       // script fiber: the last input thread started
    DWORD threadId;      // script fiber
} g_inputWin;

// --- Thread --------------------------------------------------------------------

static DWORD WINAPI inputThreadMain(LPVOID module) {
    g_inputWin.body();
    // The reference taken at the start keeps the code mapped until here.
    FreeLibraryAndExitThread((HMODULE)module, 0);
}

bool inputPlatformStartThread(void (*body)()) {
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                            (LPCWSTR)(void*)&inputPlatformStartThread, &module))
        return false;
    g_inputWin.body = body;
    // A new thread starts only once the last one has cleared its running flag.
    if (g_inputWin.thread) CloseHandle(g_inputWin.thread);
    g_inputWin.thread = CreateThread(nullptr, 0, inputThreadMain, module, 0, &g_inputWin.threadId);
    if (!g_inputWin.thread) {
        FreeLibrary(module);
        return false;
    }
    return true;
}

bool inputPlatformStopThread(uint32_t waitMs) {
    if (!g_inputWin.thread) return true;
    // Any message ends the thread's wait; it fails only once the queue is gone.
    PostThreadMessageW(g_inputWin.threadId, WM_NULL, 0, 0);
    if (WaitForSingleObject(g_inputWin.thread, waitMs) != WAIT_OBJECT_0) return false;
    CloseHandle(g_inputWin.thread);
    g_inputWin.thread = nullptr;
    return true;
}

// --- Hooks ---------------------------------------------------------------------

static LRESULT CALLBACK keyboardHookProc(int code, WPARAM message, LPARAM data) {
    if (code == HC_ACTION) {
        const KBDLLHOOKSTRUCT* k = (const KBDLLHOOKSTRUCT*)data;
        bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
        bool up = message == WM_KEYUP || message == WM_SYSKEYUP;
        if ((down || up) &&
            inputHookKeyboard(k->vkCode, up, (k->flags & LLKHF_INJECTED) != 0,
                              (k->flags & LLKHF_ALTDOWN) != 0, platformGameHasFocus(),
                              platformTickMs()))
            return 1;
    }
    return CallNextHookEx(nullptr, code, message, data);
}

static MouseEventKind mouseEventKind(WPARAM message, uint32_t* button, DWORD mouseData) {
    *button = 0;
    switch (message) {
    case WM_MOUSEMOVE: return MouseEventKind::Move;
    case WM_MOUSEWHEEL: return MouseEventKind::Wheel;
    case WM_MOUSEHWHEEL: return MouseEventKind::HorizontalWheel;
    case WM_LBUTTONDOWN: *button = 1; return MouseEventKind::ButtonDown;
    case WM_LBUTTONUP: *button = 1; return MouseEventKind::ButtonUp;
    case WM_RBUTTONDOWN: *button = 2; return MouseEventKind::ButtonDown;
    case WM_RBUTTONUP: *button = 2; return MouseEventKind::ButtonUp;
    case WM_MBUTTONDOWN: *button = 4; return MouseEventKind::ButtonDown;
    case WM_MBUTTONUP: *button = 4; return MouseEventKind::ButtonUp;
    case WM_XBUTTONDOWN:
    case WM_XBUTTONUP:
        *button = HIWORD(mouseData) == XBUTTON2 ? 16 : 8;
        return message == WM_XBUTTONDOWN ? MouseEventKind::ButtonDown : MouseEventKind::ButtonUp;
    }
    return MouseEventKind::Other;
}

static LRESULT CALLBACK mouseHookProc(int code, WPARAM message, LPARAM data) {
    if (code == HC_ACTION) {
        const MSLLHOOKSTRUCT* m = (const MSLLHOOKSTRUCT*)data;
        MouseHookEvent e;
        e.kind = mouseEventKind(message, &e.button, m->mouseData);
        e.x = m->pt.x;
        e.y = m->pt.y;
        e.wheelDelta = (short)HIWORD(m->mouseData);
        e.injected = (m->flags & LLMHF_INJECTED) != 0;
        if (inputHookMouse(e, platformGameHasFocus(), platformTickMs())) return 1;
    }
    return CallNextHookEx(nullptr, code, message, data);
}

bool inputPlatformInstallMouseHook() {
    g_inputWin.mouseHook =
        SetWindowsHookExW(WH_MOUSE_LL, mouseHookProc, GetModuleHandleW(L"user32.dll"), 0);
    if (!g_inputWin.mouseHook) g_inputWin.lastError = GetLastError();
    return g_inputWin.mouseHook != nullptr;
}

bool inputPlatformInstallKeyboardHook() {
    g_inputWin.keyboardHook =
        SetWindowsHookExW(WH_KEYBOARD_LL, keyboardHookProc, GetModuleHandleW(L"user32.dll"), 0);
    if (!g_inputWin.keyboardHook) g_inputWin.lastError = GetLastError();
    return g_inputWin.keyboardHook != nullptr;
}

unsigned long inputPlatformLastError() { return g_inputWin.lastError; }

void inputPlatformRemoveHooks() {
    if (g_inputWin.mouseHook) UnhookWindowsHookEx(g_inputWin.mouseHook);
    if (g_inputWin.keyboardHook) UnhookWindowsHookEx(g_inputWin.keyboardHook);
    g_inputWin.mouseHook = nullptr;
    g_inputWin.keyboardHook = nullptr;
}

// The low-level hooks are called while this thread waits for or peeks messages.
void inputPlatformPumpMessages(uint32_t ms) {
    if (MsgWaitForMultipleObjects(0, nullptr, FALSE, ms, QS_ALLINPUT) != WAIT_OBJECT_0) return;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// --- Cursor --------------------------------------------------------------------

bool inputPlatformCursorPos(int* x, int* y) {
    POINT p;
    if (!GetCursorPos(&p)) return false;
    *x = p.x;
    *y = p.y;
    return true;
}

bool inputPlatformForegroundClientCentre(int* x, int* y) {
    HWND window = GetForegroundWindow();
    RECT r;
    if (!window || !GetClientRect(window, &r)) return false;
    POINT p{(r.right - r.left) / 2, (r.bottom - r.top) / 2};
    if (!ClientToScreen(window, &p)) return false;
    *x = p.x;
    *y = p.y;
    return true;
}

void inputPlatformSetCursorPos(int x, int y) { SetCursorPos(x, y); }
