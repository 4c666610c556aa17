// The game's side of the stand-in ReShade: loads SimReShade.dll from beside the
// executable (the add-on Quillow.addon64 with it), creates the game's three
// pipelines and routes their draws and each frame's present through it.
// Game thread only.
#include <windows.h>

#include <string>
#include <vector>

#include "sim_reshade.h"
#include "sim_shaders.h"

namespace sim {

static struct {
    HMODULE module;
    SimReShadeDrawFn draw;
    SimReShadePresentFn present;
    SimReShadeSetOverlayOpenFn setOverlayOpen;
    SimReShadeLastFrameFn lastFrame;
    SimReShadeCreatePipelineFn createPipeline;
    SimReShadeReloadAddonsFn reloadAddons;
    SimReShadeRenderThreadFn renderThread;
    uint64_t pipelines[PipelineCount];
} g_reshade;

static std::string besideExecutable(const char* name) {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s(path, n);
    return s.substr(0, s.find_last_of("\\/") + 1) + name;
}

template <typename Fn>
static Fn exportOf(const char* name) {
    return (Fn)(void*)GetProcAddress(g_reshade.module, name);
}

// The game makes its pipelines once ReShade and its add-ons are in.
static void createPipelines() {
    const uint32_t crcs[PipelineCount] = {0x5EED0001, kMinimapShaderCrc, kCashShaderCrc};
    const char* names[PipelineCount] = {"world", "minimap", "cash"};
    for (int i = 0; i < PipelineCount; i++) {
        std::vector<uint8_t> code = shaderBytesWithCrc(names[i], crcs[i]);
        g_reshade.pipelines[i] = g_reshade.createPipeline(code.data(), code.size());
    }
}

bool startReShade(ReShadeMode mode) {
    if (mode == ReShadeAbsent || g_reshade.module) return true;  // once per process
    g_reshade.module = LoadLibraryA(besideExecutable("SimReShade.dll").c_str());
    if (!g_reshade.module) return false;
    auto start = exportOf<SimReShadeStartFn>("SimReShadeStart");
    g_reshade.createPipeline = exportOf<SimReShadeCreatePipelineFn>("SimReShadeCreatePipeline");
    g_reshade.draw = exportOf<SimReShadeDrawFn>("SimReShadeDraw");
    g_reshade.present = exportOf<SimReShadePresentFn>("SimReShadePresent");
    g_reshade.setOverlayOpen = exportOf<SimReShadeSetOverlayOpenFn>("SimReShadeSetOverlayOpen");
    g_reshade.lastFrame = exportOf<SimReShadeLastFrameFn>("SimReShadeLastFrame");
    g_reshade.reloadAddons = exportOf<SimReShadeReloadAddonsFn>("SimReShadeReloadAddons");
    g_reshade.renderThread = exportOf<SimReShadeRenderThreadFn>("SimReShadeRenderThread");
    if (!start || !g_reshade.createPipeline || !g_reshade.draw || !g_reshade.present ||
        !g_reshade.setOverlayOpen || !g_reshade.lastFrame || !g_reshade.reloadAddons ||
        !g_reshade.renderThread) {
        g_reshade.module = nullptr;
        return false;
    }
    std::string addon = besideExecutable("Quillow.addon64");
    SimReShadeOptions options{mode == ReShadeOldApi ? 16u : 17u, true, addon.c_str(),
                              mode == ReShadeLimited};
    start(&options);
    createPipelines();
    return true;
}

bool reshadeLoaded() { return g_reshade.module != nullptr; }

bool reshadeDraw(SimPipeline pipeline) {
    return !g_reshade.module || g_reshade.draw(g_reshade.pipelines[pipeline]);
}

void reshadePresent(void* dc, int width, int height) {
    if (g_reshade.module) g_reshade.present(dc, width, height);
}

void setReShadeOverlayOpen(bool open) {
    if (g_reshade.module) g_reshade.setOverlayOpen(open);
}

SimReShadeFrame reshadeLastFrame() {
    SimReShadeFrame frame{};
    if (g_reshade.module) g_reshade.lastFrame(&frame);
    return frame;
}

}  // namespace sim

namespace sim {

void reloadReShadeAddons() {
    if (!g_reshade.module) return;
    g_reshade.reloadAddons();
    createPipelines();
}

void setReShadeRenderThread(bool run) {
    if (g_reshade.module) g_reshade.renderThread(run);
}

}  // namespace sim
