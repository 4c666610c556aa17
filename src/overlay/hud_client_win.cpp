// The HUD add-on looked up among the modules already loaded, by name: never
// loaded here, and the reference count is left alone. Script fiber.
#include <windows.h>

#include "overlay/hud_client.h"

HudAddonExports hudAddonLookup() {
    HudAddonExports exports{};
    HMODULE addon = GetModuleHandleA(QL_HUD_ADDON_MODULE);
    if (!addon) return exports;
    exports.setHidden = (QL_HudSetHiddenFn)(void*)GetProcAddress(addon, "QL_HudSetHidden");
    exports.setShaders = (QL_HudSetShadersFn)(void*)GetProcAddress(addon, "QL_HudSetShaders");
    exports.stats = (QL_HudStatsFn)(void*)GetProcAddress(addon, "QL_HudStats");
    return exports;
}
