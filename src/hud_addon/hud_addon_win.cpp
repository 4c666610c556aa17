// Quillow.addon64's entry: registration with ReShade at load, its seven event
// handlers, the exports Quillow.asi binds by name. DllMain runs under the
// loader lock: it only looks up modules already loaded and calls ReShade's
// registration, which ReShade expects there. Writes no log, shows nothing.
#include <windows.h>
#include <psapi.h>

#include "game/reshade_api.h"
#include "hud_addon/hud_addon.h"
#include "game/hud_addon_exports.h"

constexpr DWORD kMaxModules = 1024;

static struct {
    HMODULE self;
    HMODULE reshade;  // cached once found
    bool registered;  // ReShade accepted the add-on
} g_addon;

// Read by ReShade to list the add-on.
extern "C" {
__declspec(dllexport) const char* NAME = "Quillow HUD";
__declspec(dllexport) const char* DESCRIPTION =
    "Lets Quillow hide the game's HUD (skips the draws that put the interface on screen).";
}

// The first loaded module that exports both registration functions.
static HMODULE findReShade() {
    if (g_addon.reshade) return g_addon.reshade;
    HMODULE modules[kMaxModules];
    DWORD bytes = 0;
    if (!K32EnumProcessModules(GetCurrentProcess(), modules, sizeof modules, &bytes)) return nullptr;
    DWORD count = bytes / sizeof(HMODULE);
    if (count > kMaxModules) count = kMaxModules;
    for (DWORD i = 0; i < count; i++) {
        if (GetProcAddress(modules[i], "ReShadeRegisterAddon") &&
            GetProcAddress(modules[i], "ReShadeUnregisterAddon")) {
            g_addon.reshade = modules[i];
            break;
        }
    }
    return g_addon.reshade;
}

template <typename Fn>
static Fn reshadeExport(const char* name) {
    return (Fn)(void*)GetProcAddress(g_addon.reshade, name);
}

static bool attachToReShade(HMODULE self) {
    g_addon.self = self;
    if (!findReShade()) return false;
    auto registerAddon = reshadeExport<ReShadeRegisterAddonFn>("ReShadeRegisterAddon");
    if (!registerAddon || !registerAddon(self, kReShadeApiVersion)) return false;
    g_addon.registered = true;
    auto registerEvent = reshadeExport<ReShadeRegisterEventFn>("ReShadeRegisterEvent");
    if (!registerEvent) return true;  // registered, but nothing will call us
    registerEvent(ReShadeEventInitPipeline, (void*)&hudOnInitPipeline);
    registerEvent(ReShadeEventDestroyPipeline, (void*)&hudOnDestroyPipeline);
    registerEvent(ReShadeEventBindPipeline, (void*)&hudOnBindPipeline);
    registerEvent(ReShadeEventDraw, (void*)&hudOnDraw);
    registerEvent(ReShadeEventDrawIndexed, (void*)&hudOnDrawIndexed);
    registerEvent(ReShadeEventDrawOrDispatchIndirect, (void*)&hudOnDrawOrDispatchIndirect);
    registerEvent(ReShadeEventResetCommandList, (void*)&hudOnResetCommandList);
    registerEvent(ReShadeEventPresent, (void*)&hudOnPresent);
    return true;
}

// Only an add-on ReShade accepted is unregistered: after a refused load the
// detach that follows has nothing to undo.
static void detachFromReShade() {
    if (!g_addon.registered) return;
    g_addon.registered = false;
    auto unregisterAddon = reshadeExport<ReShadeUnregisterAddonFn>("ReShadeUnregisterAddon");
    if (unregisterAddon) unregisterAddon(g_addon.self);
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH)
        return attachToReShade(instance) ? TRUE : FALSE;  // no ReShade, or refused: not loaded
    // At process exit ReShade may be gone already; only a FreeLibrary unregisters.
    if (reason == DLL_PROCESS_DETACH && !reserved) detachFromReShade();
    return TRUE;
}

// --- Exports ---------------------------------------------------------------------

extern "C" __declspec(dllexport) uint8_t QL_HudSetHidden(int hidden) noexcept {
    return hudSetHidden(hidden);
}

extern "C" __declspec(dllexport) void QL_HudSetShaders(const uint32_t* hashes,
                                                       uint32_t count) noexcept {
    hudSetShaders(hashes, count);
}

extern "C" __declspec(dllexport) void QL_HudStats(uint32_t* pipelinesKnown, uint32_t* hudPipelines,
                                                  uint32_t* hudDrawsLastFrame,
                                                  uint32_t* skippedSoFar) noexcept {
    hudStats(pipelinesKnown, hudPipelines, hudDrawsLastFrame, skippedSoFar);
}

// The exports have the types Quillow.asi binds them with.
[[maybe_unused]] static const QL_HudSetHiddenFn kSetHiddenType = &QL_HudSetHidden;
[[maybe_unused]] static const QL_HudSetShadersFn kSetShadersType = &QL_HudSetShaders;
[[maybe_unused]] static const QL_HudStatsFn kStatsType = &QL_HudStats;
