// ReShade's module found among those already loaded, and the plug-in's own
// module from an address in it, and its pin. DllMain and the script fiber; loads
// nothing.
#include <windows.h>
#include <psapi.h>

#include "overlay/inframe.h"

constexpr DWORD kMaxModules = 1024;

template <typename Fn>
static Fn exportOf(HMODULE module, const char* name) {
    return (Fn)(void*)GetProcAddress(module, name);
}

bool reshadePlatformFind(ReShadeExports* out) {
    HMODULE modules[kMaxModules];
    DWORD bytes = 0;
    if (!K32EnumProcessModules(GetCurrentProcess(), modules, sizeof modules, &bytes)) return false;
    DWORD count = bytes / sizeof(HMODULE);
    if (count > kMaxModules) count = kMaxModules;
    for (DWORD i = 0; i < count; i++) {
        HMODULE m = modules[i];
        ReShadeExports found{};
        found.registerAddon = exportOf<ReShadeRegisterAddonFn>(m, "ReShadeRegisterAddon");
        found.unregisterAddon = exportOf<ReShadeUnregisterAddonFn>(m, "ReShadeUnregisterAddon");
        if (!found.registerAddon || !found.unregisterAddon) continue;
        found.module = m;
        found.registerEvent = exportOf<ReShadeRegisterEventFn>(m, "ReShadeRegisterEvent");
        found.unregisterEvent = exportOf<ReShadeUnregisterEventFn>(m, "ReShadeUnregisterEvent");
        found.getImGuiFunctionTable =
            exportOf<ReShadeGetImGuiFunctionTableFn>(m, "ReShadeGetImGuiFunctionTable");
        *out = found;
        return true;
    }
    return false;
}

void* reshadePlatformModuleOf(const void* address) {
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            (LPCWSTR)address, &module))
        return nullptr;
    return module;
}

bool reshadePlatformPinModule(const void* address) {
    HMODULE module = nullptr;
    DWORD flags = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN;
    return GetModuleHandleExW(flags, (LPCWSTR)address, &module) != 0;
}
