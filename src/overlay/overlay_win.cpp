// The overlay window: a layered, click-through, topmost window over the game's
// client area, painted with Direct2D and DirectWrite on the overlay thread.
// The overlay thread never touches the script's lists except through
// takePublishedOverlayList, and never holds the overlay lock while painting.
#include <windows.h>
#include <d2d1.h>
#include <dwrite.h>

#include "core/log.h"
#include "overlay/overlay_platform.h"

static const wchar_t kOverlayClass[] = L"QuillowOverlay";
constexpr DWORD kWakeEveryMs = 250;

static struct {
    HANDLE wakeEvent;  // written once before the thread starts
} g_overlayShared;

// Everything below is the overlay thread's own.
struct OverlayThread {
    HINSTANCE instance;
    ID2D1Factory* d2d;
    IDWriteFactory* dwrite;
    ID2D1DCRenderTarget* target;
    HDC memoryDc;
    HBITMAP bitmap;
    HGDIOBJ firstBitmap;  // the memory DC's own 1x1 bitmap, put back before deleting ours
    int bitmapWidth, bitmapHeight;
    HWND game;
    HWND overlay;
    bool shown;
    POINT paintedOrigin;
    int paintedWidth, paintedHeight;
    std::vector<OverlayCmd> list;
};

// --- Finding the game window -----------------------------------------------------

struct WindowSearch {
    DWORD process;
    HWND best;
    LONGLONG bestArea;
};

static BOOL CALLBACK considerWindow(HWND window, LPARAM param) {
    WindowSearch* search = (WindowSearch*)param;
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != search->process || !IsWindowVisible(window)) return TRUE;
    wchar_t className[64];
    if (GetClassNameW(window, className, 64) > 0 &&
        (!wcscmp(className, L"ConsoleWindowClass") || !wcscmp(className, kOverlayClass)))
        return TRUE;
    RECT client;
    if (!GetClientRect(window, &client)) return TRUE;
    LONGLONG area = (LONGLONG)(client.right - client.left) * (client.bottom - client.top);
    if (!search->best || area > search->bestArea) {
        search->best = window;
        search->bestArea = area;
    }
    return TRUE;
}

static HWND findGameWindow() {
    WindowSearch search{GetCurrentProcessId(), nullptr, 0};
    EnumWindows(considerWindow, (LPARAM)&search);
    return search.best;
}

// --- Set-up ------------------------------------------------------------------------

static bool createFactories(OverlayThread& t) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = t.instance;
    wc.lpszClassName = kOverlayClass;
    RegisterClassExW(&wc);
    if (FAILED(D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, &t.d2d))) return false;
    return SUCCEEDED(DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                                         (IUnknown**)&t.dwrite));
}

static bool createTarget(OverlayThread& t) {
    D2D1_RENDER_TARGET_PROPERTIES props = D2D1::RenderTargetProperties(
        D2D1_RENDER_TARGET_TYPE_SOFTWARE,
        D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED), 0, 0,
        D2D1_RENDER_TARGET_USAGE_NONE, D2D1_FEATURE_LEVEL_DEFAULT);
    HRESULT hr = t.d2d->CreateDCRenderTarget(&props, &t.target);
    if (FAILED(hr)) {
        props.type = D2D1_RENDER_TARGET_TYPE_DEFAULT;
        hr = t.d2d->CreateDCRenderTarget(&props, &t.target);
    }
    if (SUCCEEDED(hr) && !t.target) t.d2d->CreateDCRenderTarget(&props, &t.target);
    if (!t.target) return false;
    t.target->SetTextAntialiasMode(D2D1_TEXT_ANTIALIAS_MODE_GRAYSCALE);
    t.memoryDc = CreateCompatibleDC(nullptr);
    return true;
}

// --- The overlay window --------------------------------------------------------------

static void createOverlayWindow(OverlayThread& t) {
    t.overlay = CreateWindowExW(
        WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT | WS_EX_TOPMOST,
        kOverlayClass, L"Quillow", WS_POPUP, 0, 0, 1, 1, t.game, nullptr, t.instance, nullptr);
    t.shown = false;
    hostLog("overlay: on window %p", (void*)t.game);
}

// Keeps the game window found and the overlay window over it; false when there
// is no game window to draw on.
static bool followGameWindow(OverlayThread& t) {
    if (t.game && IsWindow(t.game)) return t.overlay != nullptr;
    t.game = findGameWindow();  // the old overlay is still there: the search skips it
    if (t.overlay) DestroyWindow(t.overlay);
    t.overlay = nullptr;
    if (!t.game) return false;
    createOverlayWindow(t);
    return t.overlay != nullptr;
}

static void hideOverlay(OverlayThread& t) {
    if (!t.shown) return;
    ShowWindow(t.overlay, SW_HIDE);
    t.shown = false;
}

static void replaceBitmap(OverlayThread& t, int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(t.memoryDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap) return;
    HGDIOBJ previous = SelectObject(t.memoryDc, bitmap);
    if (!t.firstBitmap) t.firstBitmap = previous;
    if (t.bitmap) DeleteObject(t.bitmap);
    t.bitmap = bitmap;
    t.bitmapWidth = width;
    t.bitmapHeight = height;
}

// --- Painting ------------------------------------------------------------------------

static void drawTextCommand(OverlayThread& t, const OverlayCmd& cmd, ID2D1SolidColorBrush* brush,
                            int cx, int cy) {
    float fontSize = cy * cmd.h;
    if (fontSize < 6) fontSize = 6;
    IDWriteTextFormat* format = nullptr;
    if (FAILED(t.dwrite->CreateTextFormat(L"Segoe UI", nullptr, DWRITE_FONT_WEIGHT_SEMI_BOLD,
                                          DWRITE_FONT_STYLE_NORMAL, DWRITE_FONT_STRETCH_NORMAL,
                                          fontSize, L"en-us", &format)) ||
        !format)
        return;  // this text only
    format->SetWordWrapping(DWRITE_WORD_WRAPPING_NO_WRAP);
    float x = cmd.x * cx, top = cmd.y * cy;
    D2D1_RECT_F box{x, top, x + cx, top + 2 * fontSize};
    if (cmd.align == TextAlignRight) {
        format->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_TRAILING);
        box.left = x - cx;
        box.right = x;
    } else if (cmd.align == TextAlignCenter) {
        format->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_CENTER);
        box.left = x - cx;
        box.right = x + cx;
    } else {
        format->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_LEADING);
    }
    t.target->DrawText((const WCHAR*)cmd.text.data(), (UINT32)cmd.text.size(), format, box, brush,
                       D2D1_DRAW_TEXT_OPTIONS_NONE, DWRITE_MEASURING_MODE_NATURAL);
    format->Release();
}

static void paintList(OverlayThread& t, int cx, int cy) {
    RECT whole{0, 0, cx, cy};
    if (FAILED(t.target->BindDC(t.memoryDc, &whole))) return;
    t.target->BeginDraw();
    t.target->Clear(D2D1::ColorF(0, 0, 0, 0));
    ID2D1SolidColorBrush* brush = nullptr;
    if (SUCCEEDED(t.target->CreateSolidColorBrush(D2D1::ColorF(0, 0, 0, 0), &brush)) && brush) {
        for (const OverlayCmd& cmd : t.list) {
            uint32_t c = cmd.colour;
            brush->SetColor(D2D1::ColorF((c >> 24) / 255.0f, ((c >> 16) & 0xFF) / 255.0f,
                                         ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f));
            if (cmd.kind == 0) {
                t.target->FillRectangle(D2D1::RectF(cmd.x * cx, cmd.y * cy, (cmd.x + cmd.w) * cx,
                                                    (cmd.y + cmd.h) * cy),
                                        brush);
            } else {
                drawTextCommand(t, cmd, brush, cx, cy);
            }
        }
    }
    t.target->EndDraw();
    if (brush) brush->Release();
}

static void presentOverlay(OverlayThread& t, POINT origin, int cx, int cy) {
    SIZE size{cx, cy};
    POINT source{0, 0};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    UpdateLayeredWindow(t.overlay, nullptr, &origin, &size, t.memoryDc, &source, 0, &blend,
                        ULW_ALPHA);
    if (!t.shown) {
        ShowWindow(t.overlay, SW_SHOWNOACTIVATE);
        t.shown = true;
    }
    t.paintedOrigin = origin;
    t.paintedWidth = cx;
    t.paintedHeight = cy;
}

static void overlayPass(OverlayThread& t) {
    bool taken = takePublishedOverlayList(t.list);
    if (!followGameWindow(t)) return;
    if (t.list.empty() || IsIconic(t.game) || GetForegroundWindow() != t.game) {
        hideOverlay(t);
        return;
    }
    RECT client;
    if (!GetClientRect(t.game, &client)) return;
    int cx = client.right, cy = client.bottom;
    POINT origin{0, 0};
    ClientToScreen(t.game, &origin);
    if (cx <= 0 || cy <= 0) return;
    if (!taken && t.shown && origin.x == t.paintedOrigin.x && origin.y == t.paintedOrigin.y &&
        cx == t.paintedWidth && cy == t.paintedHeight)
        return;
    if (cx != t.bitmapWidth || cy != t.bitmapHeight) replaceBitmap(t, cx, cy);
    if (!t.bitmap) return;
    paintList(t, cx, cy);
    presentOverlay(t, origin, cx, cy);
}

static DWORD WINAPI overlayThreadMain(void*) {
    OverlayThread& t = *new OverlayThread{};  // lives as long as the thread: for the process
    t.instance = GetModuleHandleW(nullptr);
    if (!createFactories(t)) {
        hostLog("overlay: Direct2D unavailable, drawing is off");
        return 0;
    }
    if (!createTarget(t)) {
        hostLog("overlay: no Direct2D DC target, drawing is off");
        return 0;
    }
    for (;;) {
        if (g_overlayShared.wakeEvent)
            WaitForSingleObject(g_overlayShared.wakeEvent, kWakeEveryMs);
        else
            Sleep(kWakeEveryMs);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        overlayPass(t);
    }
}

// --- Seam ----------------------------------------------------------------------------

void overlayPlatformStart() {
    g_overlayShared.wakeEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE thread = CreateThread(nullptr, 0, overlayThreadMain, nullptr, 0, nullptr);
    if (thread) CloseHandle(thread);
}

void overlayPlatformWake() {
    if (g_overlayShared.wakeEvent) SetEvent(g_overlayShared.wakeEvent);
}

bool overlayPlatformForegroundClient(int* width, int* height) {
    HWND window = GetForegroundWindow();
    if (!window) return false;
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != GetCurrentProcessId()) return false;
    RECT client;
    if (!GetClientRect(window, &client)) return false;
    *width = client.right - client.left;
    *height = client.bottom - client.top;
    return true;
}
