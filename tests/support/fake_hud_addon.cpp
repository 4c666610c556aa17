// Stand-ins for the module lookups of the HUD client and the in-frame renderer.
#include "support/fake_hud_addon.h"

static HudAddonExports g_addon;
static int g_lookups;
static ReShadeExports g_reshade;
static void* g_ownModule;

void fakeSetHudAddon(const HudAddonExports& exports) {
    g_addon = exports;
    g_lookups = 0;
}
int fakeHudAddonLookups() { return g_lookups; }

HudAddonExports hudAddonLookup() {
    g_lookups++;
    return g_addon;
}

void fakeSetReShade(const ReShadeExports& exports) { g_reshade = exports; }
void fakeSetOwnModule(void* module) { g_ownModule = module; }

bool reshadePlatformFind(ReShadeExports* out) {
    if (!g_reshade.module) return false;
    *out = g_reshade;
    return true;
}

void* reshadePlatformModuleOf(const void*) { return g_ownModule; }
bool reshadePlatformPinModule(const void*) { return g_ownModule != nullptr; }
