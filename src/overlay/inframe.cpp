// In-frame drawing through ReShade. attachReShadeAtLoad runs in the plug-in's
// DllMain; tryAttachReShade, handOverDrawList, clearRenderList and
// detachReShade on the script fiber (detach also at process detach);
// onReShadeOverlay and onReShadeOpenOverlay on ReShade's render thread. The render list is only
// touched under renderLock, held for one swap, one clear or one replay.
#include "overlay/inframe.h"

#include <atomic>
#include <cmath>
#include <mutex>
#include <string>

#include "core/log.h"
#include "core/platform.h"
#include "input/input.h"

static const char kWidthSample[] = "The quick brown fox jumps over the lazy dog 0123456789";
constexpr float kWidthSampleChars = 54;
constexpr float kSnapTolerance = 0.25f;   // the font's own size is used unless this far off
constexpr float kTextTopFromMiddle = 0.55f;  // of the font size: the given y is the middle

// What the load-time attach found; written under the loader lock, logged by
// the first tick (the log is not open yet at load).
enum AttachOutcome : uint8_t { AttachNotTried, AttachNoReShade, AttachDone, AttachRefused };

static struct {
    std::atomic<bool> attached;
    std::atomic<const ImGuiFunctionTable*> imgui;  // stored before attached is set
    ReShadeExports reshade;  // module is null until found
    void* ownModule;
    AttachOutcome outcome;   // set at load
    bool outcomeLogged;      // script fiber
    uint64_t nextLookMs;     // script fiber: looking for a ReShade that came later
    std::mutex renderLock;
    DrawList renderList;              // under renderLock
    std::string utf8;                 // under renderLock: the text being replayed, for ImGui
    std::atomic<uint64_t> handOverMs;
    std::atomic<float> averageCharWidth{0.52f};  // written by the render thread
} g_inFrame;

// --- Attaching -----------------------------------------------------------------
// ReShade keeps its add-ons and its callbacks in plain vectors that its render
// threads walk every frame without a lock; registering appends to them and
// unregistering erases. The one moment it documents as safe is an add-on's
// DllMain, before the game draws: so the plug-in registers only from its own
// DllMain, and only when ReShade is already in the process. Its module is
// pinned first, so the callbacks stay valid for the life of the process and are
// never unregistered: detaching only stops them drawing.

void attachReShadeAtLoad() {
    if (g_inFrame.outcome != AttachNotTried) return;
    ReShadeExports& r = g_inFrame.reshade;
    g_inFrame.outcome = AttachNoReShade;
    if (!reshadePlatformFind(&r)) return;
    g_inFrame.outcome = AttachRefused;
    g_inFrame.ownModule = reshadePlatformModuleOf((const void*)&onReShadeOverlay);
    if (!g_inFrame.ownModule || !r.registerEvent || !r.getImGuiFunctionTable) return;
    // The table first: without it nothing is registered, so nothing is undone.
    const ImGuiFunctionTable* table = r.getImGuiFunctionTable(kReShadeImGuiVersion);
    if (!table || !reshadePlatformPinModule((const void*)&onReShadeOverlay)) return;
    if (!r.registerAddon(g_inFrame.ownModule, kReShadeApiVersion)) return;
    g_inFrame.imgui = table;
    r.registerEvent(ReShadeEventOpenOverlay, (void*)&onReShadeOpenOverlay);
    r.registerEvent(ReShadeEventOverlay, (void*)&onReShadeOverlay);
    g_inFrame.attached = true;
    g_inFrame.outcome = AttachDone;
}

void tryAttachReShade() {
    if (g_inFrame.outcomeLogged) return;
    switch (g_inFrame.outcome) {
    case AttachDone:
        logLine("ui: drawing the menu through ReShade (inside the game's frame: works in fullscreen)");
        break;
    case AttachRefused:
        logLine("ui: ReShade is here but refused the add-on (API 17 / ImGui 1.91.9b needed): the "
                "menu stays on the hook's window (not visible in exclusive fullscreen)");
        break;
    default: {
        // Registering now could race ReShade's render thread: a ReShade that
        // came after the plug-in is only reported, once.
        uint64_t now = platformTickMs();
        if (now < g_inFrame.nextLookMs) return;
        g_inFrame.nextLookMs = now + kReShadeAttachEveryMs;
        ReShadeExports later{};
        if (!reshadePlatformFind(&later)) return;
        logLine("ui: ReShade was loaded after Quillow: the menu stays on the hook's window (not "
                "visible in exclusive fullscreen)");
        break;
    }
    }
    g_inFrame.outcomeLogged = true;
}

bool isReShadeAttached() { return g_inFrame.attached.load(); }

void detachReShade() { g_inFrame.attached = false; }

// --- The render list -------------------------------------------------------------

void handOverDrawList(DrawList& list) {
    {
        std::lock_guard<std::mutex> hold(g_inFrame.renderLock);
        g_inFrame.renderList.swap(list);
    }
    g_inFrame.handOverMs.exchange(platformTickMs());
}

void clearRenderList() {
    std::lock_guard<std::mutex> hold(g_inFrame.renderLock);
    g_inFrame.renderList.clear();
}

float inFrameAverageCharWidth() { return g_inFrame.averageCharWidth.load(); }

// --- Replay (render thread) ---------------------------------------------------------

// Halves away from zero.
static float nearest(float v) { return std::round(v); }

// 0xRRGGBBAA to ImGui's 0xAABBGGRR.
static uint32_t imguiColour(uint32_t rgba) {
    return (rgba >> 24) | ((rgba >> 8) & 0xFF00) | ((rgba << 8) & 0xFF0000) | (rgba << 24);
}

// The font's own size, or a whole multiple of it, unless that is more than a
// quarter off the size asked for: such text stays crisp.
static float snappedFontSize(float px, float base) {
    float n = nearest(px / base);
    if (!(n >= 1)) n = 1;
    float fs = n * base;
    return std::fabs(px - fs) > kSnapTolerance * px ? px : fs;
}

static void replayText(const ImGuiFunctionTable& imgui, ImDrawList* list, ImFont* font, float base,
                       const DrawCmd& cmd, float width, float height) {
    // ImGui takes UTF-8; the buffer keeps its storage from one text to the next.
    utf16ToUtf8(g_inFrame.renderList.text(cmd), g_inFrame.utf8);
    const char* text = g_inFrame.utf8.c_str();
    float fs = snappedFontSize(cmd.h * height, base);
    ImVec2 size{0, 0};
    imgui.CalcTextSize(&size, text, nullptr, false, -1.0f);
    float tw = size.x * fs / base;
    float x0 = nearest(cmd.x * width);
    if (cmd.align == TextAlignCenter) x0 -= nearest(tw * 0.5f);
    if (cmd.align == TextAlignRight) x0 -= nearest(tw);
    float y0 = nearest(cmd.y * height - kTextTopFromMiddle * fs);
    uint32_t alpha = cmd.colour & 0xFF;
    ImVec2 shadowAt{x0 + 1, y0 + 1}, at{x0, y0};
    imgui.AddText2(list, font, fs, &shadowAt, (3 * alpha / 4) << 24, text, nullptr, 0, nullptr);
    imgui.AddText2(list, font, fs, &at, imguiColour(cmd.colour), text, nullptr, 0, nullptr);
}

void replayRenderList(const ImGuiFunctionTable& imgui, uint64_t nowMs) {
    const ImGuiIOHead* io = imgui.GetIO();
    if (!io) return;
    float width = io->displaySize.x, height = io->displaySize.y;
    if (!(width >= 64) || !(height >= 64)) return;
    ImFont* font = imgui.GetFont();
    ImDrawList* list = imgui.GetForegroundDrawList(nullptr);
    if (!font || !list) return;
    float base = imgui.GetFontSize();
    if (!(base > 0)) return;
    ImVec2 sample{0, 0};
    imgui.CalcTextSize(&sample, kWidthSample, nullptr, false, -1.0f);
    if (sample.x > 0) g_inFrame.averageCharWidth = sample.x / base / kWidthSampleChars;
    uint64_t handOver = g_inFrame.handOverMs.load();
    if (nowMs > handOver && nowMs - handOver > kInFrameStaleMs) return;
    std::lock_guard<std::mutex> hold(g_inFrame.renderLock);
    for (const DrawCmd& cmd : g_inFrame.renderList) {
        if (cmd.kind == DrawKindRect) {
            ImVec2 min{cmd.x * width, cmd.y * height};
            ImVec2 max{(cmd.x + cmd.w) * width, (cmd.y + cmd.h) * height};
            imgui.AddRectFilled(list, &min, &max, imguiColour(cmd.colour), 0, 0);
        } else {
            replayText(imgui, list, font, base, cmd, width, height);
        }
    }
}

void onReShadeOverlay(ReShadeApiObject*) {
    if (!g_inFrame.attached.load()) return;
    const ImGuiFunctionTable* imgui = g_inFrame.imgui.load();
    if (imgui) replayRenderList(*imgui, platformTickMs());
}

// ReShade's overlay takes the keyboard and mouse while it is open.
bool onReShadeOpenOverlay(ReShadeApiObject*, bool open, uint32_t) {
    setInputBlockingSuspended(open);
    return false;
}

void resetInFrameForTest() {
    g_inFrame.attached = false;
    g_inFrame.imgui = nullptr;
    g_inFrame.reshade = ReShadeExports{};
    g_inFrame.ownModule = nullptr;
    g_inFrame.outcome = AttachNotTried;
    g_inFrame.outcomeLogged = false;
    g_inFrame.nextLookMs = 0;
    clearRenderList();
    g_inFrame.handOverMs = 0;
    g_inFrame.averageCharWidth = 0.52f;
}
