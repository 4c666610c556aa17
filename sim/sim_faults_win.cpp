// Fault injection into the loaded plug-in through its import address table.
// The slots are written on the test thread; the stand-ins run on whatever
// thread of the plug-in calls them, so their counters are atomics.
#include <windows.h>

#include <atomic>
#include <cstring>

#include "sim_faults.h"
#include "sim_game.h"

namespace sim {

static struct Fault {
    const char* dll;
    const char* function;
    void* standIn;
    void* system;  // what the slot held before; 0 until first installed
    std::atomic<int> failuresLeft;
    std::atomic<int> calls;
} g_faults[FaultCount];

// True when this call is to fail; a failed call counts at once.
static bool callFails(PluginFault fault) {
    Fault& f = g_faults[fault];
    int left = f.failuresLeft.load();
    while (left > 0 && !f.failuresLeft.compare_exchange_weak(left, left - 1)) {
    }
    if (left > 0) f.calls++;
    return left > 0;
}

// The system's function, counted once it returned.
template <typename Function, typename... Args>
static auto callSystem(PluginFault fault, Function*, Args... args) {
    auto result = ((Function*)g_faults[fault].system)(args...);
    g_faults[fault].calls++;
    return result;
}

static HWND WINAPI failingCreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR title,
                                          DWORD style, int x, int y, int width, int height,
                                          HWND parent, HMENU menu, HINSTANCE instance,
                                          LPVOID param) {
    if (callFails(FaultCreateWindow)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return callSystem(FaultCreateWindow, &CreateWindowExW, exStyle, className, title, style, x, y,
                      width, height, parent, menu, instance, param);
}

static HBITMAP WINAPI failingCreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage,
                                              void** bits, HANDLE section, DWORD offset) {
    if (callFails(FaultCreateBitmap)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return callSystem(FaultCreateBitmap, &CreateDIBSection, dc, info, usage, bits, section, offset);
}

static BOOL WINAPI failingUpdateLayeredWindow(HWND window, HDC screen, POINT* origin, SIZE* size,
                                              HDC source, POINT* sourceOrigin, COLORREF key,
                                              BLENDFUNCTION* blend, DWORD flags) {
    if (callFails(FaultUpdateLayeredWindow)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return callSystem(FaultUpdateLayeredWindow, &UpdateLayeredWindow, window, screen, origin, size,
                      source, sourceOrigin, key, blend, flags);
}

static void describeFaults() {
    g_faults[FaultCreateWindow].dll = "user32.dll";
    g_faults[FaultCreateWindow].function = "CreateWindowExW";
    g_faults[FaultCreateWindow].standIn = (void*)&failingCreateWindowExW;
    g_faults[FaultCreateBitmap].dll = "gdi32.dll";
    g_faults[FaultCreateBitmap].function = "CreateDIBSection";
    g_faults[FaultCreateBitmap].standIn = (void*)&failingCreateDIBSection;
    g_faults[FaultUpdateLayeredWindow].dll = "user32.dll";
    g_faults[FaultUpdateLayeredWindow].function = "UpdateLayeredWindow";
    g_faults[FaultUpdateLayeredWindow].standIn = (void*)&failingUpdateLayeredWindow;
}

// The import slot of dll!function in a loaded module (our own build: trusted headers).
static void** importSlot(HMODULE module, const char* dll, const char* function) {
    uint8_t* base = (uint8_t*)module;
    IMAGE_NT_HEADERS* nt = (IMAGE_NT_HEADERS*)(base + ((IMAGE_DOS_HEADER*)base)->e_lfanew);
    IMAGE_DATA_DIRECTORY dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!dir.VirtualAddress) return nullptr;
    for (IMAGE_IMPORT_DESCRIPTOR* d = (IMAGE_IMPORT_DESCRIPTOR*)(base + dir.VirtualAddress); d->Name;
         d++) {
        if (_stricmp((const char*)(base + d->Name), dll) != 0) continue;
        IMAGE_THUNK_DATA* names = (IMAGE_THUNK_DATA*)(base + d->OriginalFirstThunk);
        IMAGE_THUNK_DATA* slots = (IMAGE_THUNK_DATA*)(base + d->FirstThunk);
        for (; names->u1.AddressOfData; names++, slots++) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            IMAGE_IMPORT_BY_NAME* byName = (IMAGE_IMPORT_BY_NAME*)(base + names->u1.AddressOfData);
            if (!strcmp((const char*)byName->Name, function)) return (void**)&slots->u1.Function;
        }
    }
    return nullptr;
}

bool failPluginCalls(PluginFault fault, int failures) {
    if (!g_faults[0].dll) describeFaults();
    Fault& f = g_faults[fault];
    HMODULE plugin = (HMODULE)pluginModule();
    void** slot = plugin ? importSlot(plugin, f.dll, f.function) : nullptr;
    if (!slot) return false;
    f.failuresLeft = failures;
    f.calls = 0;
    if (*slot == f.standIn) return true;
    f.system = *slot;
    DWORD old = 0;
    if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old)) return false;
    *slot = f.standIn;
    VirtualProtect(slot, sizeof *slot, old, &old);
    return true;
}

int pluginCalls(PluginFault fault) { return g_faults[fault].calls; }

}  // namespace sim
