// The simulated game's window, image and plug-in loading, on the Windows API.
// Everything runs on the thread that called startGame (the game's frame thread).
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "sim_capture.h"
#include "sim_game.h"
#include "sim_connector.h"
#include "sim_host.h"
#include "sim_image.h"
#include "sim_input.h"
#include "sim_reshade.h"
#include "sim_world.h"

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
    bool keyDown[256];  // as the game window's key messages left them
} g_game;

// --- Stand-in game image -----------------------------------------------------
// An address range of the real image's size, reserved, with only the pages the
// plug-in reads or writes committed: the header the image probe checks, and the
// world-speed state of the known build, which the sim writes every frame.

constexpr uint32_t kHeaderBytes = 0x10000;

static bool commitImage(uint8_t* image, uint32_t offset, SIZE_T bytes) {
    return VirtualAlloc(image + offset, bytes, MEM_COMMIT, PAGE_READWRITE) != nullptr;
}

static void* plantGameImage(uint32_t build, uint32_t leftOut, CameraCodeShape cameraCode) {
    uint8_t* image = (uint8_t*)VirtualAlloc(nullptr, kImageSize, MEM_RESERVE, PAGE_NOACCESS);
    if (!image || !commitImage(image, 0, kHeaderBytes)) return nullptr;
    const uint32_t peOffset = 0x80, signature = 0x00004550, imageSize = kImageSize;
    image[0] = 'M';
    image[1] = 'Z';
    memcpy(image + 60, &peOffset, 4);
    memcpy(image + peOffset, &signature, 4);
    memcpy(image + peOffset + 8, &build, 4);
    memcpy(image + peOffset + 0x50, &imageSize, 4);
    bool ok = true;
    if (!(leftOut & ImageFrameCounters))
        for (uint32_t offset : kFrameCounterOffsets) ok = ok && commitImage(image, offset, 4);
    if (!(leftOut & ImageTimeScale))
        ok = ok && commitImage(image, kTimeScalesOffset, 24) &&
             commitImage(image, kEffectiveScaleOffset, 4) && commitImage(image, kGuardOffset, 1) &&
             commitImage(image, kMaxModeOffset, 4) && commitImage(image, kFrameTimeOffset, 4);
    if (!(leftOut & ImageUnpause)) ok = ok && commitImage(image, kPausedOffset, 2);
    ok = ok && plantCameraCode(image, cameraCode);
    return ok ? image : nullptr;
}

// A field is written only where its page is committed.
static void putImage(uint32_t part, uint32_t offset, const void* value, size_t bytes) {
    if (!g_game.image || (g_game.options.imageLeftOut & part)) return;
    memcpy((uint8_t*)g_game.image + offset, value, bytes);
}

// The plug-in writes the resume byte from its input thread.
static uint8_t* pauseByte(uint32_t offset) {
    if (!g_game.image || (g_game.options.imageLeftOut & ImageUnpause)) return nullptr;
    return (uint8_t*)g_game.image + offset;
}

static void writeWorldSpeedState() {
    const SimWorld& w = world();
    uint32_t frames = (uint32_t)w.frameCount;
    for (uint32_t offset : kFrameCounterOffsets) putImage(ImageFrameCounters, offset, &frames, 4);
    float scales[6];
    for (float& scale : scales) scale = w.timeScale;
    float effective = w.gamePaused ? 0.0f : w.timeScale, frameTime = w.frameTime * w.timeScale;
    uint8_t guard = w.gamePaused ? 1 : 0;
    uint32_t maxMode = 0;
    putImage(ImageTimeScale, kTimeScalesOffset, scales, sizeof scales);
    putImage(ImageTimeScale, kEffectiveScaleOffset, &effective, 4);
    putImage(ImageTimeScale, kGuardOffset, &guard, 1);
    putImage(ImageTimeScale, kMaxModeOffset, &maxMode, 4);
    putImage(ImageTimeScale, kFrameTimeOffset, &frameTime, 4);
}

// The game's pause: its flag is set when it begins, and the resume byte ends
// it. A resume byte written while the game runs is no request: it is cleared
// before the script's frame, in which the plug-in arms its resume keys.
static void followPauseBytes() {
    uint8_t* paused = pauseByte(kPausedOffset);
    uint8_t* resume = pauseByte(kResumeOffset);
    if (!paused) return;
    if (!world().gamePaused) {
        __atomic_store_n(paused, (uint8_t)0, __ATOMIC_RELEASE);
        __atomic_store_n(resume, (uint8_t)0, __ATOMIC_RELEASE);
    } else if (__atomic_load_n(resume, __ATOMIC_ACQUIRE) == 1) {
        __atomic_store_n(resume, (uint8_t)0, __ATOMIC_RELEASE);
        world().gamePaused = false;
    } else {
        __atomic_store_n(paused, (uint8_t)1, __ATOMIC_RELEASE);
    }
}

// --- Window ------------------------------------------------------------------

// --- World view ----------------------------------------------------------------
// A plain picture of the simulated world from the camera that renders: ground
// grid, buildings, cars and the player as flat-shaded boxes, painted far to near.

namespace {

using V3 = SimVecD;
using ViewFrame = SimViewFrame;

V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(V3 a, double k) { return {a.x * k, a.y * k, a.z * k}; }
double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 v3(SimVec v) { return {v.x, v.y, v.z}; }
bool finite(V3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Up to 4 corners in, at most one more per clip plane out.
constexpr int kMaxPolygon = 12;
constexpr double kClipMargin = 8;  // pixels beyond the window, so edges never show

struct Face {
    POINT points[kMaxPolygon];
    int count;
    double depth;
    COLORREF colour;
};

struct Box {
    float x, y, width, length, height;
    COLORREF colour;
};

// Buildings around the start, the tallest far off.
const Box kBuildings[] = {
    {-30, 25, 10, 8, 14, RGB(150, 140, 128)},  {30, 30, 12, 12, 22, RGB(128, 136, 150)},
    {0, 42, 16, 6, 10, RGB(160, 120, 100)},    {-26, -30, 8, 8, 9, RGB(140, 150, 130)},
    {28, -22, 6, 14, 12, RGB(150, 150, 150)},  {-45, 0, 6, 20, 18, RGB(120, 120, 135)},
    {46, 6, 8, 8, 30, RGB(170, 160, 140)},     {10, -42, 14, 6, 8, RGB(135, 120, 120)},
};

}  // namespace

// Signed distances of a camera-space point inside the near plane and the four
// sides of the window (with its margin); all >= 0 means it can be drawn.
static double clipDistance(const ViewFrame& v, V3 c, int plane) {
    double w = v.halfWidth + kClipMargin, h = v.halfHeight + kClipMargin;
    switch (plane) {
    case 0: return c.y - kSimNearPlane;
    case 1: return w * c.y + v.focal * c.x;
    case 2: return w * c.y - v.focal * c.x;
    case 3: return h * c.y + v.focal * c.z;
    default: return h * c.y - v.focal * c.z;
    }
}

// Inside the clip volume the projection stays within the window and its margin,
// so the conversion to int is always in range.
static POINT project(const ViewFrame& v, V3 c) {
    double x, y;
    cameraSpaceToPixel(v, c, x, y);
    const double limit = 1e5;
    x = x > -limit ? (x < limit ? x : limit) : -limit;  // also turns NaN into -limit
    y = y > -limit ? (y < limit ? y : limit) : -limit;
    return {(LONG)std::lround(x), (LONG)std::lround(y)};
}

static bool clipLine(const ViewFrame& v, V3& a, V3& b) {
    double t0 = 0, t1 = 1;
    for (int plane = 0; plane < 5; plane++) {
        double da = clipDistance(v, a, plane), db = clipDistance(v, b, plane);
        if (da < 0 && db < 0) return false;
        if (da < 0) t0 = std::max(t0, da / (da - db));
        if (db < 0) t1 = std::min(t1, da / (da - db));
        if (t0 > t1) return false;
    }
    V3 d = b - a;
    b = a + d * t1;
    a = a + d * t0;
    return true;
}

static void drawWorldLine(HDC dc, const ViewFrame& v, V3 from, V3 to) {
    V3 a = toCameraSpace(v, from), b = toCameraSpace(v, to);
    if (!finite(a) || !finite(b) || !clipLine(v, a, b)) return;
    POINT p = project(v, a), q = project(v, b);
    MoveToEx(dc, p.x, p.y, nullptr);
    LineTo(dc, q.x, q.y);
}

// Sutherland-Hodgman against the five planes; false when nothing is left.
static bool clipPolygon(const ViewFrame& v, V3* points, int& count) {
    V3 out[kMaxPolygon];
    for (int plane = 0; plane < 5 && count > 0; plane++) {
        int n = 0;
        for (int i = 0; i < count; i++) {
            V3 a = points[i], b = points[(i + 1) % count];
            double da = clipDistance(v, a, plane), db = clipDistance(v, b, plane);
            if (da >= 0 && n < kMaxPolygon) out[n++] = a;
            if ((da >= 0) != (db >= 0) && n < kMaxPolygon)
                out[n++] = a + (b - a) * (da / (da - db));
        }
        count = n;
        for (int i = 0; i < n; i++) points[i] = out[i];
    }
    return count >= 3;
}

static COLORREF shade(COLORREF c, double light) {
    auto channel = [light](int value) { return (BYTE)std::min(255.0, value * light); };
    return RGB(channel(GetRValue(c)), channel(GetGValue(c)), channel(GetBValue(c)));
}

// The faces of a box in an entity's frame (x across, y along, z up from its base)
// that turn toward the eye, clipped and projected.
static void addBoxFaces(std::vector<Face>& faces, const ViewFrame& v, const SimEntity& frame,
                        float width, float length, float height, COLORREF colour) {
    static const int kCorners[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                       {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    static const SimVec kNormals[6] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0},
                                       {0, 1, 0},  {0, 0, -1}, {0, 0, 1}};
    const V3 light = {0.32, -0.48, 0.82};
    V3 corners[8];
    for (int i = 0; i < 8; i++) {
        SimVec local{i & 4 ? width / 2 : -width / 2, i & 2 ? length / 2 : -length / 2,
                     i & 1 ? height : 0};
        corners[i] = v3(entityToWorld(frame, local));
        if (!finite(corners[i])) return;
    }
    for (int f = 0; f < 6; f++) {
        V3 normal = v3(applyRotation(frame.rotation, kNormals[f]));
        V3 center{0, 0, 0};
        for (int k = 0; k < 4; k++) center = center + corners[kCorners[f][k]] * 0.25;
        if (dot(normal, center - v.eye) >= 0) continue;  // faces away
        V3 points[kMaxPolygon];
        int count = 4;
        for (int k = 0; k < 4; k++) points[k] = toCameraSpace(v, corners[kCorners[f][k]]);
        if (!clipPolygon(v, points, count)) continue;
        Face face{};
        face.count = count;
        for (int k = 0; k < count; k++) face.points[k] = project(v, points[k]);
        V3 toEye = center - v.eye;
        face.depth = dot(toEye, toEye);
        face.colour = shade(colour, 0.55 + 0.45 * std::max(0.0, dot(normal, light)));
        faces.push_back(face);
    }
}

// Sky everywhere, then the part of the window whose rays meet the ground: a
// half-plane, as a ray's height change is linear in the pixel position.
// Daylight from the game clock: full from 8 to 18, night from 21 to 5.
static double daylight() {
    double hour = world().clockHour + world().clockMinute / 60.0;
    if (hour >= 8 && hour <= 18) return 1;
    if (hour <= 5 || hour >= 21) return 0;
    return hour < 8 ? (hour - 5) / 3 : (21 - hour) / 3;
}

static COLORREF mix(COLORREF night, COLORREF day, double k) {
    auto channel = [k](int a, int b) { return (BYTE)std::lround(a + (b - a) * k); };
    return RGB(channel(GetRValue(night), GetRValue(day)), channel(GetGValue(night), GetGValue(day)),
               channel(GetBValue(night), GetBValue(day)));
}

static void paintSkyAndGround(HDC dc, const ViewFrame& v, int width, int height) {
    RECT all{0, 0, width, height};
    SetDCBrushColor(dc, mix(RGB(18, 24, 48), RGB(120, 160, 205), daylight()));
    FillRect(dc, &all, (HBRUSH)GetStockObject(DC_BRUSH));
    bool above = v.eye.z >= 0;
    auto groundSide = [&](double x, double y) {
        double rise = v.forward.z + v.right.z * (x - v.centerX) / v.focal -
                      v.up.z * (y - v.centerY) / v.focal;
        return above ? -rise : rise;
    };
    const double corners[4][2] = {{0, 0}, {(double)width, 0}, {(double)width, (double)height},
                                  {0, (double)height}};
    POINT ground[8];
    int n = 0;
    for (int i = 0; i < 4; i++) {
        const double* a = corners[i];
        const double* b = corners[(i + 1) % 4];
        double ga = groundSide(a[0], a[1]), gb = groundSide(b[0], b[1]);
        if (ga >= 0) ground[n++] = {(LONG)a[0], (LONG)a[1]};
        if ((ga >= 0) != (gb >= 0)) {
            double t = ga / (ga - gb);
            ground[n++] = {(LONG)std::lround(a[0] + (b[0] - a[0]) * t),
                           (LONG)std::lround(a[1] + (b[1] - a[1]) * t)};
        }
    }
    if (n < 3) return;
    SetDCBrushColor(dc, RGB(76, 100, 68));
    SetDCPenColor(dc, RGB(76, 100, 68));
    Polygon(dc, ground, n);
}

static void paintGrid(HDC dc, const ViewFrame& v) {
    const int extent = 100, step = 5;
    for (int i = -extent; i <= extent; i += step) {
        SetDCPenColor(dc, i == 0 ? RGB(190, 200, 170) : RGB(112, 134, 100));
        drawWorldLine(dc, v, {(double)i, -extent, 0}, {(double)i, extent, 0});
        drawWorldLine(dc, v, {-extent, (double)i, 0}, {extent, (double)i, 0});
    }
}

// Draws with the DC brush and pen, which the caller has selected.
static void paintWorld(HDC dc, int width, int height) {
    SimView view = renderingView();
    ViewFrame v = viewFrameOf(view, width, height);
    if (!finite(v.eye) || !finite(v.forward) || !finite(v.right) || !finite(v.up)) {
        RECT all{0, 0, width, height};
        SetDCBrushColor(dc, RGB(40, 40, 40));
        FillRect(dc, &all, (HBRUSH)GetStockObject(DC_BRUSH));
        return;
    }
    paintSkyAndGround(dc, v, width, height);
    paintGrid(dc, v);

    static std::vector<Face> faces;  // reused frame to frame
    faces.clear();
    for (const Box& b : kBuildings) {
        SimEntity frame{};
        frame.position = {b.x, b.y, 0};
        addBoxFaces(faces, v, frame, b.width, b.length, b.height, b.colour);
    }
    const SimWorld& w = world();
    for (const SimEntity& e : w.entities) {
        if (!e.exists || !e.visible) continue;
        if (e.isVehicle)
            addBoxFaces(faces, v, e, 2, 4, 1.5f, RGB(200, 48, 40));
        else if (!(w.playerVehicle && &e == &w.entities.front()))  // hidden inside its car
            addBoxFaces(faces, v, e, 0.5f, 0.5f, 1.8f, RGB(250, 200, 40));
    }
    if (w.waypointSet) {  // a tall marker, seen from afar
        SimEntity frame{};
        frame.position = w.waypoint;
        addBoxFaces(faces, v, frame, 0.6f, 0.6f, 12, RGB(220, 60, 220));
    }
    std::sort(faces.begin(), faces.end(),
              [](const Face& a, const Face& b) { return a.depth > b.depth; });
    for (const Face& f : faces) {
        SetDCBrushColor(dc, f.colour);
        SetDCPenColor(dc, shade(f.colour, 0.7));
        Polygon(dc, f.points, f.count);
    }
}

// The game's own HUD: a minimap at the bottom left with the player's arrow
// while the HUD switch shows it, and the cash at the top right, a prompt the
// switch leaves on screen. Each is one draw with its own pipeline, which an
// add-on of ReShade may cancel.
static void paintHud(HDC dc, int width, int height) {
    if (reshadeDraw(PipelineCash)) {
        SetTextColor(dc, RGB(120, 230, 120));
        const char cash[] = "$ 12,450";
        SIZE extent;
        GetTextExtentPoint32A(dc, cash, (int)strlen(cash), &extent);
        TextOutA(dc, width - extent.cx - 24, 16, cash, (int)strlen(cash));
    }
    if (!world().hudShown || !reshadeDraw(PipelineMinimap)) return;
    const int size = 150, left = 16, top = height - size - 40;
    SetDCBrushColor(dc, RGB(30, 36, 44));
    SetDCPenColor(dc, RGB(230, 230, 230));
    Ellipse(dc, left, top, left + size, top + size);
    POINT arrow[3] = {{left + size / 2, top + size / 2 - 10},
                      {left + size / 2 - 7, top + size / 2 + 8},
                      {left + size / 2 + 7, top + size / 2 + 8}};
    SetDCBrushColor(dc, RGB(250, 200, 40));
    Polygon(dc, arrow, 3);
}

// Painted into a memory bitmap and copied in one go, so a frame never flickers.
static void paintScene(HWND window) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    RECT client;
    GetClientRect(window, &client);
    int width = client.right, height = client.bottom;
    if (width > 0 && height > 0) {
        world().viewWidth = width;  // the picture the world-to-screen native answers for
        world().viewHeight = height;
        HDC memory = CreateCompatibleDC(dc);
        HBITMAP bitmap = CreateCompatibleBitmap(dc, width, height);
        HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
        HGDIOBJ oldBrush = SelectObject(memory, GetStockObject(DC_BRUSH));
        HGDIOBJ oldPen = SelectObject(memory, GetStockObject(DC_PEN));
        reshadeDraw(PipelineWorld);
        paintWorld(memory, width, height);
        SetBkMode(memory, TRANSPARENT);
        paintHud(memory, width, height);
        SimView view = renderingView();
        const SimWorld& w = world();
        char label[128];
        snprintf(label, sizeof label, "simulated game - frame %llu - %s camera at %.1f %.1f %.1f",
                 (unsigned long long)frameNumber(), view.scriptCamera ? "script" : "game",
                 view.position.x, view.position.y, view.position.z);
        SetTextColor(memory, RGB(255, 255, 255));
        TextOutA(memory, 12, height - 24, label, (int)strlen(label));
        // The world's state at the top left, clear of the menu below it.
        char speed[32] = "";
        if (w.gamePaused)
            snprintf(speed, sizeof speed, "   PAUSED");
        else if (w.timeScale != 1)
            snprintf(speed, sizeof speed, "   time scale %.2f", w.timeScale);
        snprintf(label, sizeof label, "%02d:%02d   weather 0x%08X%s", w.clockHour, w.clockMinute,
                 (unsigned)w.weatherCurrent, speed);
        TextOutA(memory, 12, 12, label, (int)strlen(label));
        reshadePresent(memory, width, height);  // ReShade's overlay goes into the picture
        BitBlt(dc, 0, 0, width, height, memory, 0, 0, SRCCOPY);
        SelectObject(memory, oldPen);
        SelectObject(memory, oldBrush);
        SelectObject(memory, oldBitmap);
        DeleteObject(bitmap);
        DeleteDC(memory);
    }
    EndPaint(window, &ps);
}

static LRESULT CALLBACK gameWindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if ((message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
        (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST))
        recordGameInputMessage(message, w);  // what the game saw of the keyboard and mouse
    if ((message == WM_KEYDOWN || message == WM_KEYUP) && w < 256)
        g_game.keyDown[w] = message == WM_KEYDOWN;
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

static bool startFailed(const char* step) {
    fprintf(stderr, "sim: the game did not start: %s failed (%lu)\n", step, GetLastError());
    return false;
}

bool startGame(const GameOptions& options) {
    g_game.options = options;
    memset(g_game.keyDown, 0, sizeof g_game.keyDown);
    g_game.pluginFolder = options.pluginFolder.empty() ? executableFolder() + "sandbox\\"
                                                       : options.pluginFolder;
    if (g_game.pluginFolder.back() != '\\' && g_game.pluginFolder.back() != '/')
        g_game.pluginFolder += '\\';
    CreateDirectoryA(g_game.pluginFolder.c_str(), nullptr);
    resetHost();
    resetWorld();
    g_game.image = nullptr;
    // Each step that fails says so: a test that cannot start the game shows why.
    if (options.plantImage) {
        g_game.image = plantGameImage(options.imageBuild, options.imageLeftOut, options.cameraCode);
        if (!g_game.image) return startFailed("planting the game image");
    }
    if (options.standInPad && !installStandInPadDriver())
        return startFailed("installing the stand-in pad driver");
    if (!startReShade(options.reshade)) return startFailed("starting the stand-in ReShade");
    if (!options.captureAddon) unloadCaptureAddon();
    if (options.captureAddon && !loadCaptureAddon())
        return startFailed("loading the capture add-on");
    if (options.loadConnector && !loadConnector()) return startFailed("loading the IGCS Connector");
    g_game.window = createGameWindow(options.width, options.height);
    if (!g_game.window) return startFailed("creating the game window");
    RECT client;
    if (GetClientRect(g_game.window, &client) && client.right > 0 && client.bottom > 0) {
        world().viewWidth = client.right;
        world().viewHeight = client.bottom;
    }
    return true;
}

bool loadPlugin() {
    std::string source = executableFolder() + "Quillow.asi";
    std::string target = g_game.pluginFolder + "Quillow.asi";
    // A plug-in once loaded stays mapped (it pins itself): loaded again, it is
    // the same file, which cannot be written over meanwhile.
    if (!CopyFileA(source.c_str(), target.c_str(), FALSE) && !GetModuleHandleA(target.c_str())) {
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

int32_t pluginInit(const ViseHostApi* api, VisePluginInfo* info) {
    return g_game.init ? g_game.init(api, info) : -1;
}

void pluginShutdown(const ViseHostApi* api) {
    if (g_game.shutdown) g_game.shutdown(api);
}

int32_t loadAndInitPlugin() {
    if (!loadPlugin()) return -1;
    return pluginInit(hostApi(), &g_game.info);
}

void unloadPlugin() {
    if (!g_game.plugin) return;
    if (g_game.shutdown) g_game.shutdown(hostApi());
    FreeLibrary(g_game.plugin);
    g_game.plugin = nullptr;
    g_game.init = nullptr;
    g_game.shutdown = nullptr;
}

void stopGame() {
    unloadPlugin();
    if (g_game.window && !g_game.closed) DestroyWindow(g_game.window);
    g_game.window = nullptr;
    g_game.closed = false;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

// The user at the wheel: W and S throttle and brake (reverse), A and D steer.
// The keys count only while the game window gets them (not while the plug-in
// keeps the keyboard for its camera or menu).
static void steerWithKeys() {
    const bool* k = g_game.keyDown;
    world().driverThrottle = (k['W'] ? 1.0f : 0.0f) - (k['S'] ? 1.0f : 0.0f);
    world().driverSteer = (k['D'] ? 1.0f : 0.0f) - (k['A'] ? 1.0f : 0.0f);
}

bool stepFrame() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    if (g_game.closed) return false;
    readGamePadThroughImport();
    followPauseBytes();
    if (g_game.options.keyboardDrives) steerWithKeys();
    if (!world().gamePaused) {
        stepWorld(world().frameTime);  // 1/60 s unless a test set the frame time
        runFrame();
    }
    writeWorldSpeedState();
    if (g_game.window) {
        InvalidateRect(g_game.window, nullptr, FALSE);
        UpdateWindow(g_game.window);  // this frame's picture, before the next one runs
        presentToCaptureAddon();
    }
    return true;
}

void runRealTime(int frames, int fps, const char* stopFile, void (*eachFrame)(int frame)) {
    LARGE_INTEGER frequency, start, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    for (int n = 1; frames <= 0 || n <= frames; n++) {
        if (!stepFrame()) return;
        if (eachFrame) eachFrame(n);
        if (stopFile && n % 10 == 0 && GetFileAttributesA(stopFile) != INVALID_FILE_ATTRIBUTES)
            return;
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
void* pluginModule() { return g_game.plugin; }
const void* plantedImage() { return g_game.image; }

}  // namespace sim
