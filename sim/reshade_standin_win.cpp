// SimReShade.dll: the sim's stand-in for ReShade. It offers ReShade's
// registration exports (add-ons register from their DllMain, under the loader
// lock, so registering only records), loads the HUD add-on beside it, sends the
// game's pipelines, binds, draws and presents through the add-ons' events, and
// offers an ImGui function table of ReShade's real size and layout whose draw
// calls paint into the game's picture; every slot it does not fill is a trap.
// As ReShade does, it keeps its lists in plain vectors walked without a lock.
// A "limited" build, like ReShade's standard download, loads no add-on file
// and refuses the events between destroy_effect_runtime and present. Runs on
// the game's thread, and on its own render thread once that is started.
#include <windows.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "game/reshade_api.h"
#include "sim_reshade.h"
#include "sim_reshade_traps.h"

namespace {

// An API object with private data, as ReShade's command lists have.
struct CommandList {
    ReShadeApiObject object;
    std::map<std::string, uint64_t> data;
};

std::string keyOf(const uint8_t key[16]) { return std::string((const char*)key, 16); }

const ReShadeApiObjectSlots kCommandListSlots = {
    [](const ReShadeApiObject*) -> uint64_t { return 0; },
    [](const ReShadeApiObject* self, const uint8_t key[16], uint64_t* out) {
        const CommandList* list = (const CommandList*)self;
        auto found = list->data.find(keyOf(key));
        *out = found == list->data.end() ? 0 : found->second;
    },
    [](ReShadeApiObject* self, const uint8_t key[16], uint64_t value) {
        ((CommandList*)self)->data[keyOf(key)] = value;
    },
};
const ReShadeApiObjectSlots kPlainSlots = {
    [](const ReShadeApiObject*) -> uint64_t { return 0; },
    [](const ReShadeApiObject*, const uint8_t*, uint64_t* out) { *out = 0; },
    [](ReShadeApiObject*, const uint8_t*, uint64_t) {},
};

struct {
    SimReShadeOptions options{17, true, "", false};
    std::string addonPath;  // loaded again after a reload
    std::vector<void*> addons;                     // registered modules
    std::map<uint32_t, std::vector<void*>> events;  // callbacks by event number
    HMODULE addon;
    CommandList commandList{{&kCommandListSlots}, {}};
    ReShadeApiObject device{&kPlainSlots}, queue{&kPlainSlots}, runtime{&kPlainSlots};
    uint64_t nextPipeline = 0x1000;
    // The frame being painted.
    HDC dc;
    ImGuiIOHead io;
    HDC measureDc;
    std::map<int, HFONT> fonts;  // by pixel height
    SimReShadeFrame frame, lastFrame;
    bool addonSkipped;
    // Its own render thread, walking the overlay list as ReShade's present does.
    HANDLE render;
    std::atomic<bool> rendering, stopRendering;
    std::atomic<DWORD> renderThreadId;
    std::atomic<uint32_t> renderFrames, renderTexts, unsafeListChanges;
} g_rs;

// ReShade's lists are walked by its render thread without a lock: a change from
// any other thread while it runs is what frees memory under that walk.
void noteListChange() {
    if (g_rs.rendering && GetCurrentThreadId() != g_rs.renderThreadId) g_rs.unsafeListChanges++;
}

HMODULE moduleOf(const void* address) {
    HMODULE owner = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       (LPCWSTR)address, &owner);
    return owner;
}

constexpr float kFontSize = 13;  // ImGui's default font

std::vector<void*> callbacksOf(uint32_t event) {
    auto found = g_rs.events.find(event);
    return found == g_rs.events.end() ? std::vector<void*>{} : found->second;  // a copy: one may unregister
}

// --- ImGui, painting into the game's picture -----------------------------------------

int pixel(float v) { return (int)std::lround(std::fmax(-1e6f, std::fmin(1e6f, v))); }

HFONT fontOf(int height) {
    auto found = g_rs.fonts.find(height);
    if (found != g_rs.fonts.end()) return found->second;
    HFONT font = CreateFontW(-height, 0, 0, 0, FW_SEMIBOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0,
                             ANTIALIASED_QUALITY, 0, L"Tahoma");
    g_rs.fonts[height] = font;
    return font;
}

std::wstring wide(const char* text, const char* end) {
    int length = end ? (int)(end - text) : (int)strlen(text);
    int n = MultiByteToWideChar(CP_UTF8, 0, text, length, nullptr, 0);
    std::wstring out(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, length, out.data(), n);
    return out;
}

ImFont* imFont() { return (ImFont*)&g_rs.fonts; }
ImDrawList* imDrawList() { return (ImDrawList*)&g_rs.dc; }

ImGuiFunctionTable makeImGui() {
    ImGuiFunctionTable t = sim::imguiTableOfTraps();
    t.GetIO = [] { return &g_rs.io; };
    t.GetFont = [] { return imFont(); };
    t.GetFontSize = [] { return kFontSize; };
    t.GetForegroundDrawList = [](ImGuiViewport*) { return imDrawList(); };
    t.CalcTextSize = [](ImVec2* out, const char* text, const char* end, bool, float) {
        if (!g_rs.measureDc) g_rs.measureDc = CreateCompatibleDC(nullptr);
        SelectObject(g_rs.measureDc, fontOf((int)kFontSize));
        std::wstring w = wide(text, end);
        SIZE size{0, 0};
        GetTextExtentPoint32W(g_rs.measureDc, w.c_str(), (int)w.size(), &size);
        *out = ImVec2{(float)size.cx, kFontSize};
        return out;
    };
    t.AddRectFilled = [](ImDrawList*, const ImVec2* min, const ImVec2* max, uint32_t colour, float,
                         int32_t) {
        if (!g_rs.dc) return;
        g_rs.frame.overlayRects++;
        // One premultiplied pixel stretched over the rectangle, blended.
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), 1, 1, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        HBITMAP one = CreateDIBSection(g_rs.dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (!one) return;
        uint32_t a = colour >> 24, r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
        *(uint32_t*)bits = a << 24 | (r * a / 255) << 16 | (g * a / 255) << 8 | (b * a / 255);
        HDC source = CreateCompatibleDC(g_rs.dc);
        HGDIOBJ old = SelectObject(source, one);
        BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        int x = pixel(min->x), y = pixel(min->y);
        AlphaBlend(g_rs.dc, x, y, pixel(max->x) - x, pixel(max->y) - y, source, 0, 0, 1, 1, blend);
        SelectObject(source, old);
        DeleteDC(source);
        DeleteObject(one);
    };
    t.AddText2 = [](ImDrawList*, ImFont*, float size, const ImVec2* at, uint32_t colour,
                    const char* text, const char* end, float, const ImVec4*) {
        if (GetCurrentThreadId() == g_rs.renderThreadId) g_rs.renderTexts++;  // no picture there
        if (!g_rs.dc || (colour >> 24) == 0) return;
        g_rs.frame.overlayTexts++;
        HGDIOBJ old = SelectObject(g_rs.dc, fontOf(pixel(size) > 1 ? pixel(size) : 1));
        SetBkMode(g_rs.dc, TRANSPARENT);
        SetTextColor(g_rs.dc, colour & 0xFFFFFF);
        std::wstring w = wide(text, end);
        TextOutW(g_rs.dc, pixel(at->x), pixel(at->y), w.c_str(), (int)w.size());
        SelectObject(g_rs.dc, old);
    };
    return t;
}
const ImGuiFunctionTable kImGui = makeImGui();

}  // namespace

// --- ReShade's exports ------------------------------------------------------------------

extern "C" __declspec(dllexport) bool ReShadeRegisterAddon(void* module, uint32_t apiVersion) {
    noteListChange();
    if (apiVersion != g_rs.options.apiVersion) return false;
    for (void* known : g_rs.addons)
        if (known == module) return false;  // a module registers once
    g_rs.addons.push_back(module);
    return true;
}

// The add-on's events go with it: each callback belongs to the module holding it.
extern "C" __declspec(dllexport) void ReShadeUnregisterAddon(void* module) {
    noteListChange();
    for (size_t i = 0; i < g_rs.addons.size(); i++)
        if (g_rs.addons[i] == module) g_rs.addons.erase(g_rs.addons.begin() + (ptrdiff_t)i--);
    for (auto& [event, list] : g_rs.events) {
        for (size_t i = 0; i < list.size(); i++)
            if (moduleOf(list[i]) == (HMODULE)module) list.erase(list.begin() + (ptrdiff_t)i--);
    }
}

// As ReShade: a callback of a module that is not a registered add-on is
// ignored, and a limited build refuses the game's rendering events.
extern "C" __declspec(dllexport) void ReShadeRegisterEvent(uint32_t event, void* callback) {
    noteListChange();
    bool registered = false;
    HMODULE owner = moduleOf(callback);
    for (void* module : g_rs.addons) registered = registered || module == (void*)owner;
    if (!registered) return;
    if (g_rs.options.limited && event >= kReShadeLimitedFirstRefused &&
        event <= kReShadeLimitedLastRefused)
        return;
    g_rs.events[event].push_back(callback);
}

extern "C" __declspec(dllexport) void ReShadeUnregisterEvent(uint32_t event, void* callback) {
    noteListChange();
    std::vector<void*>& list = g_rs.events[event];
    for (size_t i = 0; i < list.size(); i++)
        if (list[i] == callback) list.erase(list.begin() + (ptrdiff_t)i--);
}

extern "C" __declspec(dllexport) const ImGuiFunctionTable* ReShadeGetImGuiFunctionTable(
    uint32_t version) {
    return g_rs.options.offerImGui && version == kReShadeImGuiVersion ? &kImGui : nullptr;
}

// --- The game's way in ----------------------------------------------------------------

static void loadAddon() {
    if (g_rs.addonPath.empty() || g_rs.addon) return;
    if (g_rs.options.limited) {
        // ReShade's log: "Skipped loading add-on ... limited add-on functionality".
        g_rs.addonSkipped = true;
        return;
    }
    g_rs.addon = LoadLibraryA(g_rs.addonPath.c_str());  // refused: its DllMain fails the load
}

// A fresh start: an add-on loaded by an earlier start is unloaded first.
extern "C" __declspec(dllexport) bool SimReShadeStart(const SimReShadeOptions* options) {
    if (g_rs.addon) FreeLibrary(g_rs.addon);
    g_rs.addon = nullptr;
    g_rs.addonSkipped = false;
    g_rs.options = *options;
    g_rs.options.addonPath = "";
    g_rs.addonPath = options->addonPath ? options->addonPath : "";
    loadAddon();
    return g_rs.addon != nullptr;
}

// ReShade with the game's last device gone unloads its add-ons, and loads them
// again for the next device.
extern "C" __declspec(dllexport) void SimReShadeReloadAddons() {
    if (g_rs.addon) FreeLibrary(g_rs.addon);
    g_rs.addon = nullptr;
    g_rs.commandList.data.clear();  // the old device's lists are gone with it
    loadAddon();
}

extern "C" __declspec(dllexport) uint64_t SimReShadeCreatePipeline(const void* pixelCode,
                                                                   size_t size) {
    static const uint8_t vertexCode[] = {0x44, 0x58, 0x42, 0x43};
    ReShadeShaderDesc vertex{vertexCode, sizeof vertexCode, "main", 0, nullptr, nullptr};
    ReShadeShaderDesc pixelShader{pixelCode, size, "main", 0, nullptr, nullptr};
    ReShadePipelineSubobject subobjects[] = {{1, 1, &vertex},
                                             {kReShadeSubobjectPixelShader, 1, &pixelShader}};
    uint64_t pipeline = g_rs.nextPipeline++;
    for (void* callback : callbacksOf(ReShadeEventInitPipeline))
        ((ReShadeInitPipelineFn)callback)(&g_rs.device, 0, 2, subobjects, pipeline);
    return pipeline;
}

extern "C" __declspec(dllexport) bool SimReShadeDraw(uint64_t pipeline) {
    for (void* callback : pipeline ? callbacksOf(ReShadeEventBindPipeline) : std::vector<void*>{})
        ((ReShadeBindPipelineFn)callback)(&g_rs.commandList.object, 0x7FFFFFFF, pipeline);
    bool cancelled = false;
    for (void* callback : callbacksOf(ReShadeEventDraw))
        cancelled = ((ReShadeDrawFn)callback)(&g_rs.commandList.object, 6, 1, 0, 0) || cancelled;
    if (cancelled) g_rs.frame.drawsCancelled++;
    return !cancelled;
}

extern "C" __declspec(dllexport) bool SimReShadeDrawIndirect(uint64_t pipeline, uint32_t type) {
    for (void* callback : callbacksOf(ReShadeEventBindPipeline))
        ((ReShadeBindPipelineFn)callback)(&g_rs.commandList.object, 0x7FFFFFFF, pipeline);
    bool cancelled = false;
    for (void* callback : callbacksOf(ReShadeEventDrawOrDispatchIndirect))
        cancelled =
            ((ReShadeDrawIndirectFn)callback)(&g_rs.commandList.object, type, 0, 0, 1, 16) || cancelled;
    if (cancelled) g_rs.frame.drawsCancelled++;
    return !cancelled;
}

extern "C" __declspec(dllexport) void SimReShadeResetCommandList() {
    for (void* callback : callbacksOf(ReShadeEventResetCommandList))
        ((ReShadeResetCommandListFn)callback)(&g_rs.commandList.object);
}

extern "C" __declspec(dllexport) void SimReShadePresent(void* dc, int width, int height) {
    // While its own render thread runs, that thread draws the overlay.
    if (!g_rs.rendering) {
        g_rs.dc = (HDC)dc;
        g_rs.io.displaySize = ImVec2{(float)width, (float)height};
        for (void* callback : callbacksOf(ReShadeEventOverlay))
            ((ReShadeOverlayFn)callback)(&g_rs.runtime);
        g_rs.dc = nullptr;
    }
    for (void* callback : callbacksOf(ReShadeEventPresent))
        ((ReShadePresentFn)callback)(&g_rs.queue, nullptr, nullptr, nullptr, 0, nullptr);
    g_rs.frame.addonLoaded = g_rs.addon != nullptr;
    g_rs.frame.addonSkipped = g_rs.addonSkipped;
    g_rs.frame.imguiTrapHits = sim::g_imguiTraps.hits;
    g_rs.frame.imguiFirstTrap = sim::g_imguiTraps.firstSlot;
    g_rs.frame.renderThreadFrames = g_rs.renderFrames;
    g_rs.frame.renderThreadTexts = g_rs.renderTexts;
    g_rs.frame.unsafeListChanges = g_rs.unsafeListChanges;
    g_rs.frame.addonsRegistered = (uint32_t)g_rs.addons.size();
    g_rs.lastFrame = g_rs.frame;
    g_rs.frame = SimReShadeFrame{};
}

extern "C" __declspec(dllexport) void SimReShadeSetOverlayOpen(bool open) {
    for (void* callback : callbacksOf(ReShadeEventOpenOverlay))
        ((ReShadeOpenOverlayFn)callback)(&g_rs.runtime, open, 0);
}

extern "C" __declspec(dllexport) void SimReShadeLastFrame(SimReShadeFrame* out) {
    *out = g_rs.lastFrame;
}

// The overlay list walked on a thread of its own, unlocked, as ReShade's present
// walks it; no picture is painted there.
static DWORD WINAPI renderLoop(void*) {
    while (!g_rs.stopRendering) {
        for (void* callback : g_rs.events[ReShadeEventOverlay])
            ((ReShadeOverlayFn)callback)(&g_rs.runtime);
        g_rs.renderFrames++;
        Sleep(2);
    }
    return 0;
}

extern "C" __declspec(dllexport) void SimReShadeRenderThread(bool run) {
    if (run == g_rs.rendering) return;
    if (run) {
        g_rs.io.displaySize = ImVec2{1280, 720};
        g_rs.events[ReShadeEventOverlay];  // the list exists before the walk
        g_rs.stopRendering = false;
        DWORD id = 0;
        g_rs.render = CreateThread(nullptr, 0, renderLoop, nullptr, CREATE_SUSPENDED, &id);
        if (!g_rs.render) return;
        g_rs.renderThreadId = id;
        g_rs.rendering = true;
        ResumeThread(g_rs.render);
        return;
    }
    g_rs.stopRendering = true;
    WaitForSingleObject(g_rs.render, INFINITE);
    CloseHandle(g_rs.render);
    g_rs.render = nullptr;
    g_rs.rendering = false;
    g_rs.renderThreadId = 0;
}
