// SimReShade.dll: the sim's stand-in for ReShade. It offers ReShade's
// registration exports (add-ons register from their DllMain, under the loader
// lock, so registering only records), loads the HUD add-on beside it, sends the
// game's pipelines, binds, draws and presents through the add-ons' events, and
// offers an ImGui function table whose draw calls paint into the game's
// picture. Everything runs on the game's thread.
#include <windows.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "game/reshade_api.h"
#include "sim_reshade.h"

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
    SimReShadeOptions options{17, true, ""};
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
} g_rs;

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

const ImGuiFunctionTable kImGui = {
    [] { return &g_rs.io; },
    [] { return imFont(); },
    [] { return kFontSize; },
    [](ImGuiViewport*) { return imDrawList(); },
    [](ImVec2* out, const char* text, const char* end, bool, float) {
        if (!g_rs.measureDc) g_rs.measureDc = CreateCompatibleDC(nullptr);
        SelectObject(g_rs.measureDc, fontOf((int)kFontSize));
        std::wstring w = wide(text, end);
        SIZE size{0, 0};
        GetTextExtentPoint32W(g_rs.measureDc, w.c_str(), (int)w.size(), &size);
        *out = ImVec2{(float)size.cx, kFontSize};
        return out;
    },
    [](ImDrawList*, const ImVec2* min, const ImVec2* max, uint32_t colour, float, int32_t) {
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
    },
    [](ImDrawList*, ImFont*, float size, const ImVec2* at, uint32_t colour, const char* text,
       const char* end, float, const ImVec4*) {
        if (!g_rs.dc || (colour >> 24) == 0) return;
        g_rs.frame.overlayTexts++;
        HGDIOBJ old = SelectObject(g_rs.dc, fontOf(pixel(size) > 1 ? pixel(size) : 1));
        SetBkMode(g_rs.dc, TRANSPARENT);
        SetTextColor(g_rs.dc, colour & 0xFFFFFF);
        std::wstring w = wide(text, end);
        TextOutW(g_rs.dc, pixel(at->x), pixel(at->y), w.c_str(), (int)w.size());
        SelectObject(g_rs.dc, old);
    },
};

}  // namespace

// --- ReShade's exports ------------------------------------------------------------------

extern "C" __declspec(dllexport) bool ReShadeRegisterAddon(void* module, uint32_t apiVersion) {
    if (apiVersion != g_rs.options.apiVersion) return false;
    g_rs.addons.push_back(module);
    return true;
}

// The add-on's events go with it: each callback belongs to the module holding it.
extern "C" __declspec(dllexport) void ReShadeUnregisterAddon(void* module) {
    for (size_t i = 0; i < g_rs.addons.size(); i++)
        if (g_rs.addons[i] == module) g_rs.addons.erase(g_rs.addons.begin() + (ptrdiff_t)i--);
    for (auto& [event, list] : g_rs.events) {
        for (size_t i = 0; i < list.size(); i++) {
            HMODULE owner = nullptr;
            GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                   GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                               (LPCWSTR)list[i], &owner);
            if (owner == (HMODULE)module) list.erase(list.begin() + (ptrdiff_t)i--);
        }
    }
}

extern "C" __declspec(dllexport) void ReShadeRegisterEvent(uint32_t event, void* callback) {
    g_rs.events[event].push_back(callback);
}

extern "C" __declspec(dllexport) void ReShadeUnregisterEvent(uint32_t event, void* callback) {
    std::vector<void*>& list = g_rs.events[event];
    for (size_t i = 0; i < list.size(); i++)
        if (list[i] == callback) list.erase(list.begin() + (ptrdiff_t)i--);
}

extern "C" __declspec(dllexport) const ImGuiFunctionTable* ReShadeGetImGuiFunctionTable(
    uint32_t version) {
    return g_rs.options.offerImGui && version == kReShadeImGuiVersion ? &kImGui : nullptr;
}

// --- The game's way in ----------------------------------------------------------------

extern "C" __declspec(dllexport) bool SimReShadeStart(const SimReShadeOptions* options) {
    g_rs.options = *options;
    g_rs.options.addonPath = "";
    if (options->addonPath && options->addonPath[0] && !g_rs.addon)
        g_rs.addon = LoadLibraryA(options->addonPath);  // refused: its DllMain fails the load
    return g_rs.addon != nullptr;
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
    for (void* callback : callbacksOf(ReShadeEventBindPipeline))
        ((ReShadeBindPipelineFn)callback)(&g_rs.commandList.object, 0x7FFFFFFF, pipeline);
    bool cancelled = false;
    for (void* callback : callbacksOf(ReShadeEventDraw))
        cancelled = ((ReShadeDrawFn)callback)(&g_rs.commandList.object, 6, 1, 0, 0) || cancelled;
    if (cancelled) g_rs.frame.drawsCancelled++;
    return !cancelled;
}

extern "C" __declspec(dllexport) void SimReShadePresent(void* dc, int width, int height) {
    g_rs.dc = (HDC)dc;
    g_rs.io.displaySize = ImVec2{(float)width, (float)height};
    for (void* callback : callbacksOf(ReShadeEventOverlay))
        ((ReShadeOverlayFn)callback)(&g_rs.runtime);
    g_rs.dc = nullptr;
    for (void* callback : callbacksOf(ReShadeEventPresent))
        ((ReShadePresentFn)callback)(&g_rs.queue, nullptr, nullptr, nullptr, 0, nullptr);
    g_rs.frame.addonLoaded = g_rs.addon != nullptr;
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
