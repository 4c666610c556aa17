// The simulated game's window, image and plug-in loading, on the Windows API.
// Everything runs on the thread that called startGame (the game's frame thread).
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "sim_game.h"
#include "sim_host.h"
#include "sim_input.h"

namespace sim {

static struct {
    GameOptions options;
    std::string pluginFolder;
    HWND window;
    bool closed;
    HMODULE plugin;
    int32_t (*init)(const ViseHostApi*, VisePluginInfo*);
    void (*shutdown)(const ViseHostApi*);
    VisePluginInfo info;
    void* image;
} g_game;

// --- Stand-in game image -----------------------------------------------------

// A private region that starts with the PE header fields of the known game build.
static void* plantGameImage() {
    const SIZE_T size = 0x10000;
    uint8_t* image = (uint8_t*)VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!image) return nullptr;
    const uint32_t peOffset = 0x80, signature = 0x00004550, stamp = 0x6AF783D4,
                   imageSize = 0x0B06D000;
    image[0] = 'M';
    image[1] = 'Z';
    memcpy(image + 60, &peOffset, 4);
    memcpy(image + peOffset, &signature, 4);
    memcpy(image + peOffset + 8, &stamp, 4);
    memcpy(image + peOffset + 0x50, &imageSize, 4);
    return image;
}

// --- Window ------------------------------------------------------------------

static void paintScene(HWND window) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    RECT client;
    GetClientRect(window, &client);
    RECT sky = client, ground = client;
    sky.bottom = ground.top = client.bottom / 2;
    HBRUSH skyBrush = CreateSolidBrush(RGB(96, 140, 190));
    HBRUSH groundBrush = CreateSolidBrush(RGB(70, 92, 64));
    FillRect(dc, &sky, skyBrush);
    FillRect(dc, &ground, groundBrush);
    DeleteObject(skyBrush);
    DeleteObject(groundBrush);
    HPEN grid = CreatePen(PS_SOLID, 1, RGB(110, 130, 100));
    HGDIOBJ old = SelectObject(dc, grid);
    int horizon = client.bottom / 2, cx = client.right / 2;
    for (int i = -12; i <= 12; i++) {  // ground lines running to the horizon
        MoveToEx(dc, cx + i * 12, horizon, nullptr);
        LineTo(dc, cx + i * 160, client.bottom);
    }
    for (int k = 1; k <= 8; k++) {
        int y = horizon + (client.bottom - horizon) * k * k / 64;
        MoveToEx(dc, 0, y, nullptr);
        LineTo(dc, client.right, y);
    }
    SelectObject(dc, old);
    DeleteObject(grid);
    char label[64];
    snprintf(label, sizeof label, "simulated game - frame %llu",
             (unsigned long long)frameNumber());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    TextOutA(dc, 12, client.bottom - 24, label, (int)strlen(label));
    EndPaint(window, &ps);
}

static LRESULT CALLBACK gameWindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if ((message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
        (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST))
        recordGameInputMessage(message, w);  // what the game saw of the keyboard and mouse
    switch (message) {
    case WM_PAINT: paintScene(window); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_CLOSE:
        g_game.closed = true;
        DestroyWindow(window);
        return 0;
    }
    return DefWindowProcA(window, message, w, l);
}

static HWND createGameWindow(int width, int height) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = gameWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = "QuillowSimGame";
    RegisterClassA(&wc);
    RECT r{0, 0, width, height};
    DWORD style = WS_OVERLAPPEDWINDOW;
    AdjustWindowRect(&r, style, FALSE);
    HWND window = CreateWindowA("QuillowSimGame", "Quillow sandbox", style, 0, 0, r.right - r.left,
                                r.bottom - r.top, nullptr, nullptr, wc.hInstance, nullptr);
    if (!window) return nullptr;
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    SetForegroundWindow(window);
    return window;
}

static std::string executableFolder() {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s(path, n);
    return s.substr(0, s.find_last_of("\\/") + 1);
}

// --- Game --------------------------------------------------------------------

bool startGame(const GameOptions& options) {
    g_game.options = options;
    g_game.pluginFolder = options.pluginFolder.empty() ? executableFolder() + "sandbox\\"
                                                       : options.pluginFolder;
    if (g_game.pluginFolder.back() != '\\' && g_game.pluginFolder.back() != '/')
        g_game.pluginFolder += '\\';
    CreateDirectoryA(g_game.pluginFolder.c_str(), nullptr);
    resetHost();
    if (options.plantImage) g_game.image = plantGameImage();
    if (options.standInPad && !installStandInPadDriver()) return false;
    g_game.window = createGameWindow(options.width, options.height);
    return g_game.window != nullptr;
}

bool loadPlugin() {
    std::string source = executableFolder() + "Quillow.asi";
    std::string target = g_game.pluginFolder + "Quillow.asi";
    if (!CopyFileA(source.c_str(), target.c_str(), FALSE)) {
        fprintf(stderr, "sim: cannot copy %s to %s (%lu)\n", source.c_str(), target.c_str(),
                GetLastError());
        return false;
    }
    g_game.plugin = LoadLibraryA(target.c_str());
    if (!g_game.plugin) {
        fprintf(stderr, "sim: cannot load %s (%lu)\n", target.c_str(), GetLastError());
        return false;
    }
    g_game.init = (int32_t(*)(const ViseHostApi*, VisePluginInfo*))(void*)GetProcAddress(
        g_game.plugin, "vise_plugin_init");
    g_game.shutdown =
        (void (*)(const ViseHostApi*))(void*)GetProcAddress(g_game.plugin, "vise_plugin_shutdown");
    return g_game.init && g_game.shutdown;
}

// Under Wine, a process that ends while the plug-in's overlay thread is still
// loading Direct2D and DirectWrite trips the Linux loader ("Inconsistency
// detected by ld.so"). The thread's first host-log line says it is past that.
static bool overlayThreadSettled() {
    for (const std::string& line : hostLogLines())
        if (line.rfind("[Quillow] overlay: ", 0) == 0) return true;
    return false;
}

int32_t pluginInit(const ViseHostApi* api, VisePluginInfo* info) {
    int32_t status = g_game.init ? g_game.init(api, info) : -1;
    if (status == 0 && g_game.window)
        for (int waited = 0; waited < 5000 && !overlayThreadSettled(); waited += 10) Sleep(10);
    return status;
}

void pluginShutdown(const ViseHostApi* api) {
    if (g_game.shutdown) g_game.shutdown(api);
}

int32_t loadAndInitPlugin() {
    if (!loadPlugin()) return -1;
    return pluginInit(hostApi(), &g_game.info);
}

bool stepFrame() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    if (g_game.closed) return false;
    readGamePadThroughImport();
    runFrame();
    if (g_game.window) InvalidateRect(g_game.window, nullptr, FALSE);
    return true;
}

void runRealTime(int frames, int fps) {
    LARGE_INTEGER frequency, start, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    for (int n = 1; frames <= 0 || n <= frames; n++) {
        if (!stepFrame()) return;
        LONGLONG due = start.QuadPart + frequency.QuadPart * n / fps;
        for (;;) {
            QueryPerformanceCounter(&now);
            LONGLONG left = due - now.QuadPart;
            if (left <= 0) break;
            DWORD ms = (DWORD)(left * 1000 / frequency.QuadPart);
            Sleep(ms > 1 ? ms - 1 : 0);
        }
    }
}

const std::string& pluginFolder() { return g_game.pluginFolder; }

std::string makeFreshFolder() {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("quillow-" + std::to_string(std::random_device{}()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir.string() + "\\";
}

std::string readPluginFile(const char* name) {
    std::ifstream in(g_game.pluginFolder + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    std::string text = s.str(), lf;
    for (size_t i = 0; i < text.size(); i++)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) lf += text[i];
    return lf;
}

void* gameWindow() { return g_game.window; }
const void* plantedImage() { return g_game.image; }

}  // namespace sim
