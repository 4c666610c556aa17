// System services of the portable code, on the Windows API.
// The clock, debug output and the guarded memory access may be called from any
// thread; the rest from the frame thread.
// The fiber intrinsics in MinGW's headers trip -Warray-bounds; they are fine.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#include <windows.h>
#pragma GCC diagnostic pop

#include "core/platform.h"

// --- Clock -----------------------------------------------------------------

uint64_t platformTickMs() { return GetTickCount64(); }

int64_t platformPerfCounter() {
    LARGE_INTEGER v;
    QueryPerformanceCounter(&v);
    return v.QuadPart;
}

int64_t platformPerfFrequency() {
    LARGE_INTEGER v;
    QueryPerformanceFrequency(&v);
    return v.QuadPart;
}

LocalTime platformLocalTime() {
    SYSTEMTIME t;
    GetLocalTime(&t);
    return LocalTime{t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
}

// --- Keyboard --------------------------------------------------------------

bool platformGameHasFocus() {
    HWND window = GetForegroundWindow();
    if (!window) return false;
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    return process == GetCurrentProcessId();
}

bool platformAsyncKeyDown(int vk) { return (GetAsyncKeyState(vk) & 0x8000) != 0; }

uint8_t platformScanCode(int vk) { return (uint8_t)(MapVirtualKeyW((UINT)vk, MAPVK_VK_TO_VSC) & 0xFF); }

// --- Fibers ----------------------------------------------------------------

void* platformCurrentFiber() { return IsThreadAFiber() ? GetCurrentFiber() : nullptr; }

void* platformConvertThreadToFiber() { return ConvertThreadToFiber(nullptr); }

void platformConvertFiberToThread() { ConvertFiberToThread(); }

static struct {
    FiberEntry entry;
    void* arg;
} g_fiberStart;

static VOID CALLBACK fiberTrampoline(LPVOID) { g_fiberStart.entry(g_fiberStart.arg); }

// The plug-in creates one fiber, so one start record serves.
void* platformCreateFiber(size_t stackBytes, FiberEntry entry, void* arg) {
    g_fiberStart.entry = entry;
    g_fiberStart.arg = arg;
    return CreateFiber(stackBytes, fiberTrampoline, nullptr);
}

void platformSwitchToFiber(void* fiber) { SwitchToFiber(fiber); }

// --- Module ----------------------------------------------------------------

bool platformPinModule() {
    HMODULE module = nullptr;
    return GetModuleHandleExW(
               GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
               (LPCWSTR)(void*)&platformPinModule, &module) != 0;
}

size_t platformModuleFileName(char* out, size_t size) {
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            (LPCSTR)(void*)&platformModuleFileName, &module))
        return 0;
    DWORD capacity = size < MAXDWORD ? (DWORD)size : MAXDWORD;
    DWORD n = GetModuleFileNameA(module, out, capacity);
    // A cut path fills the whole buffer (ERROR_INSUFFICIENT_BUFFER): say so, so
    // that the caller asks again with more room.
    if (n >= capacity) return size;
    return n;
}

void platformDebugOutput(const char* text) { OutputDebugStringA(text); }

// --- Memory map ------------------------------------------------------------

bool platformQueryRegion(uintptr_t addr, MemoryRegion* out) {
    MEMORY_BASIC_INFORMATION info;
    if (VirtualQuery((LPCVOID)addr, &info, sizeof info) != sizeof info) return false;
    out->base = (uintptr_t)info.BaseAddress;
    out->allocationBase = (uintptr_t)info.AllocationBase;
    out->size = info.RegionSize;
    out->committed = info.State == MEM_COMMIT;
    out->accessible = (info.Protect & (PAGE_GUARD | PAGE_NOACCESS)) == 0;
    out->imageOrPrivate = info.Type == MEM_IMAGE || info.Type == MEM_PRIVATE;
    return true;
}

// Every page of [address, address + n) committed and neither guard nor no-access.
// Windows' ReadProcessMemory fails on reserved pages by itself; Wine's answers
// them with zeros (and its WriteProcessMemory writes them), so both ask first.
static bool committedRange(const void* address, size_t n) {
    uintptr_t at = (uintptr_t)address, end = at + n;
    if (end < at) return false;
    while (at < end) {
        MEMORY_BASIC_INFORMATION info;
        if (VirtualQuery((LPCVOID)at, &info, sizeof info) != sizeof info) return false;
        if (info.State != MEM_COMMIT || info.Protect == 0 ||
            (info.Protect & (PAGE_GUARD | PAGE_NOACCESS)) != 0)
            return false;
        uintptr_t next = (uintptr_t)info.BaseAddress + info.RegionSize;
        if (next <= at) return false;
        at = next;
    }
    return true;
}

// ReadProcessMemory on our own process fails cleanly where a plain copy would fault.
bool platformGuardedCopy(void* dst, const void* src, size_t n) {
    SIZE_T read = 0;
    return committedRange(src, n) && ReadProcessMemory(GetCurrentProcess(), src, dst, n, &read) &&
           read == n;
}

bool platformGuardedWrite(void* dst, const void* src, size_t n) {
    SIZE_T written = 0;
    return committedRange(dst, n) &&
           WriteProcessMemory(GetCurrentProcess(), dst, src, n, &written) && written == n;
}

