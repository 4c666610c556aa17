// The overlay window: a layered, click-through, topmost window over the game's
// client area, painted with Direct2D and DirectWrite on the overlay thread.
// The overlay thread never touches the script's lists except through
// takePublishedOverlayList, and never holds the overlay lock while painting.
#include <windows.h>
#include <d2d1.h>
#include <dwrite.h>

#include <atomic>

#include "core/log.h"
#include "core/platform.h"
#include "overlay/overlay_platform.h"
#include "overlay/overlay_state.h"

static const wchar_t kOverlayClass[] = L"QuillowOverlay";
constexpr DWORD kWakeEveryMs = 250;

static struct {
    HANDLE wakeEvent;  // game thread, before the thread starts and after it ended
    HANDLE thread;     // game thread
    std::atomic<bool> stop;
} g_overlayShared;

// Everything below is the overlay thread's own. What to do next is decided by
// overlay_state.cpp; this file asks the system and reports what happened.
struct OverlayThread {
    HINSTANCE instance;
    ID2D1Factory* d2d;
    IDWriteFactory* dwrite;
    ID2D1DCRenderTarget* target;
    HDC memoryDc;
    HBITMAP bitmap;
    HGDIOBJ firstBitmap;  // the memory DC's own 1x1 bitmap, put back before deleting ours
    HWND overlay;
    OverlayState state;
    DrawList list;
};

static HWND gameOf(const OverlayThread& t) { return (HWND)t.state.game; }

// --- Finding the game window -----------------------------------------------------

struct WindowSearch {
    DWORD process;
    HWND inUse;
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
    if (overlayPrefersWindow(area, window == search->inUse, search->bestArea, search->best)) {
        search->best = window;
        search->bestArea = area;
    }
    return TRUE;
}

static HWND findGameWindow(HWND inUse) {
    WindowSearch search{GetCurrentProcessId(), inUse, nullptr, 0};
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

static HRESULT createTarget(OverlayThread& t) {
    D2D1_RENDER_TARGET_PROPERTIES props = D2D1::RenderTargetProperties(
        D2D1_RENDER_TARGET_TYPE_SOFTWARE,
        D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED), 0, 0,
        D2D1_RENDER_TARGET_USAGE_NONE, D2D1_FEATURE_LEVEL_DEFAULT);
    HRESULT hr = t.d2d->CreateDCRenderTarget(&props, &t.target);
    if (FAILED(hr)) {
        props.type = D2D1_RENDER_TARGET_TYPE_DEFAULT;
        hr = t.d2d->CreateDCRenderTarget(&props, &t.target);
    }
    if (SUCCEEDED(hr) && !t.target) hr = t.d2d->CreateDCRenderTarget(&props, &t.target);
    if (!t.target) return FAILED(hr) ? hr : E_POINTER;
    t.target->SetTextAntialiasMode(D2D1_TEXT_ANTIALIAS_MODE_GRAYSCALE);
    return S_OK;
}

// After the target was lost; the memory DC and the bitmap stay.
static bool recreateTarget(OverlayThread& t) {
    if (t.target) t.target->Release();
    t.target = nullptr;
    HRESULT hr = createTarget(t);
    if (overlayTargetCreated(t.state, SUCCEEDED(hr)))
        hostLog("overlay: cannot make the Direct2D target again (0x%08lx)", (unsigned long)hr);
    return SUCCEEDED(hr);
}

// --- The overlay window --------------------------------------------------------------

static void createOverlayWindow(OverlayThread& t) {
    t.overlay = CreateWindowExW(
        WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT | WS_EX_TOPMOST,
        kOverlayClass, L"Quillow", WS_POPUP, 0, 0, 1, 1, gameOf(t), nullptr, t.instance, nullptr);
    DWORD error = GetLastError();
    if (overlayWindowCreated(t.state, t.overlay != nullptr))
        hostLog("overlay: cannot create the overlay window (error %lu)", error);
    if (t.overlay) hostLog("overlay: on window %p", (void*)gameOf(t));
}

// What the game window looks like, in one query: a window that is gone reads as hidden.
static void lookAtGame(const OverlayThread& t, bool* visible, bool* minimised) {
    LONG_PTR style = t.state.game ? GetWindowLongPtrW(gameOf(t), GWL_STYLE) : 0;
    *visible = (style & WS_VISIBLE) != 0;
    *minimised = (style & WS_MINIMIZE) != 0;
}

// Keeps the overlay window over the best game window; false when there is none.
static bool followGameWindow(OverlayThread& t, uint64_t now, bool* minimised) {
    bool visible;
    lookAtGame(t, &visible, minimised);
    if (overlayShouldSearch(t.state, visible, *minimised, !t.list.empty(), now)) {
        HWND before = gameOf(t);
        // The overlay window is still there: the search skips it by its class.
        if (overlayGameFound(t.state, (uintptr_t)findGameWindow(before), now)) {
            DestroyWindow(t.overlay);
            t.overlay = nullptr;
        }
        if (gameOf(t) != before) lookAtGame(t, &visible, minimised);
    }
    if (overlayNeedsWindow(t.state)) createOverlayWindow(t);
    return t.state.haveWindow;
}

static bool replaceBitmap(OverlayThread& t, int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(t.memoryDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    DWORD error = GetLastError();
    HGDIOBJ previous = bitmap ? SelectObject(t.memoryDc, bitmap) : nullptr;
    if (bitmap && !previous) {
        DeleteObject(bitmap);
        bitmap = nullptr;
    }
    if (overlayBitmapMade(t.state, bitmap != nullptr, width, height))
        hostLog("overlay: cannot make a %dx%d bitmap (error %lu)", width, height, error);
    if (!bitmap) return false;
    if (!t.firstBitmap) t.firstBitmap = previous;
    if (t.bitmap) DeleteObject(t.bitmap);
    t.bitmap = bitmap;
    return true;
}

// --- Painting ------------------------------------------------------------------------

static void drawTextCommand(OverlayThread& t, const DrawCmd& cmd, ID2D1SolidColorBrush* brush,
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
    std::u16string_view text = t.list.text(cmd);
    t.target->DrawText((const WCHAR*)text.data(), (UINT32)text.size(), format, box, brush,
                       D2D1_DRAW_TEXT_OPTIONS_NONE, DWRITE_MEASURING_MODE_NATURAL);
    format->Release();
}

static HRESULT drawCommands(OverlayThread& t, int cx, int cy) {
    RECT whole{0, 0, cx, cy};
    HRESULT hr = t.target->BindDC(t.memoryDc, &whole);
    if (FAILED(hr)) return hr;
    t.target->BeginDraw();
    t.target->Clear(D2D1::ColorF(0, 0, 0, 0));
    ID2D1SolidColorBrush* brush = nullptr;
    if (SUCCEEDED(t.target->CreateSolidColorBrush(D2D1::ColorF(0, 0, 0, 0), &brush)) && brush) {
        for (const DrawCmd& cmd : t.list) {
            uint32_t c = cmd.colour;
            brush->SetColor(D2D1::ColorF((c >> 24) / 255.0f, ((c >> 16) & 0xFF) / 255.0f,
                                         ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f));
            if (cmd.kind == DrawKindRect) {
                t.target->FillRectangle(D2D1::RectF(cmd.x * cx, cmd.y * cy, (cmd.x + cmd.w) * cx,
                                                    (cmd.y + cmd.h) * cy),
                                        brush);
            } else {
                drawTextCommand(t, cmd, brush, cx, cy);
            }
        }
    }
    hr = t.target->EndDraw();
    if (brush) brush->Release();
    return hr;
}

static bool paintList(OverlayThread& t, int cx, int cy) {
    HRESULT hr = drawCommands(t, cx, cy);
    OverlayDrawResult result = SUCCEEDED(hr)                           ? OverlayDrawOk
                               : hr == (HRESULT)D2DERR_RECREATE_TARGET ? OverlayDrawTargetLost
                                                                       : OverlayDrawFailed;
    if (overlayDrawn(t.state, result))
        hostLog("overlay: drawing failed (0x%08lx)", (unsigned long)hr);
    return result == OverlayDrawOk;
}

static void presentOverlay(OverlayThread& t, POINT origin, int cx, int cy) {
    SIZE size{cx, cy};
    POINT source{0, 0};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    bool wasShown = t.state.shown;
    bool ok = UpdateLayeredWindow(t.overlay, nullptr, &origin, &size, t.memoryDc, &source, 0,
                                  &blend, ULW_ALPHA) != 0;
    DWORD error = GetLastError();
    if (overlayPresented(t.state, ok, origin.x, origin.y, cx, cy))
        hostLog("overlay: cannot update the overlay window (error %lu)", error);
    if (ok && !wasShown) ShowWindow(t.overlay, SW_SHOWNOACTIVATE);
}

// One wake of the thread. A step that fails leaves the state dirty, so the
// next wake (at most kWakeEveryMs later) tries again.
static void overlayPass(OverlayThread& t, uint64_t now) {
    if (takePublishedOverlayList(t.list)) overlayListTaken(t.state);
    bool minimised = false;
    if (!followGameWindow(t, now, &minimised)) return;
    HWND game = gameOf(t);
    if (t.list.empty() || minimised || GetForegroundWindow() != game) {
        if (overlayHide(t.state)) ShowWindow(t.overlay, SW_HIDE);
        return;
    }
    RECT client;
    if (!GetClientRect(game, &client)) return;
    int cx = client.right, cy = client.bottom;
    POINT origin{0, 0};
    ClientToScreen(game, &origin);
    if (!overlayNeedsPaint(t.state, origin.x, origin.y, cx, cy)) return;
    if (!t.state.haveTarget && !recreateTarget(t)) return;
    if (overlayNeedsBitmap(t.state, cx, cy) && !replaceBitmap(t, cx, cy)) return;
    if (!paintList(t, cx, cy)) return;
    presentOverlay(t, origin, cx, cy);
}

// Everything the thread made, given back before it ends: a host may unload the
// plug-in once it is gone.
static void releaseOverlayThread(OverlayThread* t) {
    if (t->overlay) DestroyWindow(t->overlay);
    if (t->target) t->target->Release();
    if (t->memoryDc && t->firstBitmap) SelectObject(t->memoryDc, t->firstBitmap);
    if (t->bitmap) DeleteObject(t->bitmap);
    if (t->memoryDc) DeleteDC(t->memoryDc);
    if (t->dwrite) t->dwrite->Release();
    if (t->d2d) t->d2d->Release();
    UnregisterClassW(kOverlayClass, t->instance);
    delete t;
}

static DWORD WINAPI overlayThreadMain(void*) {
    OverlayThread* t = new OverlayThread{};
    t->instance = GetModuleHandleW(nullptr);
    if (!createFactories(*t)) {
        hostLog("overlay: Direct2D unavailable, drawing is off");
        releaseOverlayThread(t);
        return 0;
    }
    if (FAILED(createTarget(*t))) {
        hostLog("overlay: no Direct2D DC target, drawing is off");
        releaseOverlayThread(t);
        return 0;
    }
    t->state.haveTarget = true;
    t->memoryDc = CreateCompatibleDC(nullptr);
    while (!g_overlayShared.stop) {
        if (g_overlayShared.wakeEvent)
            WaitForSingleObject(g_overlayShared.wakeEvent, kWakeEveryMs);
        else
            Sleep(kWakeEveryMs);
        if (g_overlayShared.stop) break;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        overlayPass(*t, platformTickMs());
    }
    releaseOverlayThread(t);
    return 0;
}

// --- Seam ----------------------------------------------------------------------------

void overlayPlatformStart() {
    g_overlayShared.stop = false;
    g_overlayShared.wakeEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    g_overlayShared.thread = CreateThread(nullptr, 0, overlayThreadMain, nullptr, 0, nullptr);
}

bool overlayPlatformStop(unsigned waitMs) {
    if (!g_overlayShared.thread) return true;
    g_overlayShared.stop = true;
    overlayPlatformWake();
    if (WaitForSingleObject(g_overlayShared.thread, waitMs) != WAIT_OBJECT_0) return false;
    CloseHandle(g_overlayShared.thread);
    g_overlayShared.thread = nullptr;
    if (g_overlayShared.wakeEvent) CloseHandle(g_overlayShared.wakeEvent);
    g_overlayShared.wakeEvent = nullptr;
    return true;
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
