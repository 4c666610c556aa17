// The pad's sources and the runner's import slot on the Windows API.
// Script fiber only (start-up); never frees a library it found or loaded.
#include <windows.h>

#include "core/platform.h"
#include "input/import_slot_win.h"
#include "input/pad_platform.h"

GetPadStateFn padPlatformFindGetPadState() {
    HMODULE runner = GetModuleHandleA("ViceHook.dll");
    return runner ? (GetPadStateFn)(void*)GetProcAddress(runner, "getPadState") : nullptr;
}

XInputGetStateFn padPlatformFindXInput() {
    HMODULE xinput = GetModuleHandleA("xinput1_4.dll");
    if (!xinput) xinput = LoadLibraryA("xinput1_4.dll");
    return xinput ? (XInputGetStateFn)(void*)GetProcAddress(xinput, "XInputGetState") : nullptr;
}

bool padPlatformReadMainModule(void*, uint64_t rva, void* out, size_t n) {
    const uint8_t* base = (const uint8_t*)GetModuleHandleW(nullptr);
    if (!base || rva > 0x7FFFFFFF) return false;
    return platformGuardedCopy(out, base + rva, n);
}

bool padPlatformSwapImportSlot(uint64_t slotRva, void* value, void** previous) {
    uint8_t* base = (uint8_t*)GetModuleHandleW(nullptr);
    if (!base) return false;
    return swapPointerSlot((void**)(base + slotRva), value, previous);
}
