// QuillowSimWindow.exe: a top-level window of another process that takes the
// foreground, so tests can take focus away from the game. Runs until closed.
#include <windows.h>

static LRESULT CALLBACK otherWindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcA(window, message, w, l);
}

int main() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = otherWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "QuillowSimOther";
    RegisterClassA(&wc);
    HWND window = CreateWindowA("QuillowSimOther", "another program", WS_OVERLAPPEDWINDOW, 200, 200,
                                400, 300, nullptr, nullptr, wc.hInstance, nullptr);
    if (!window) return 1;
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}
