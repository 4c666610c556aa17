// Finding the IGCS Connector: the modules of the own process, each asked for
// the Connector's two exports. Script fiber.
#include <windows.h>
// after windows.h, which it needs
#include <psapi.h>

#include "camera/igcs_platform.h"

constexpr DWORD kMaxModules = 512;

bool platformFindConnector(ConnectorCalls* out) {
    *out = ConnectorCalls{};
    HANDLE process =
        OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, GetCurrentProcessId());
    if (!process) return false;
    HMODULE modules[kMaxModules];
    DWORD needed = 0;
    bool found = false;
    if (EnumProcessModules(process, modules, sizeof modules, &needed)) {
        DWORD count = needed / sizeof(HMODULE);
        if (count > kMaxModules) count = kMaxModules;
        for (DWORD i = 0; i < count && !found; i++) {
            FARPROC connect = GetProcAddress(modules[i], "connectFromCameraTools");
            FARPROC buffer = GetProcAddress(modules[i], "getDataFromCameraToolsBuffer");
            if (!connect || !buffer) continue;
            out->connect = (bool (*)())(void*)connect;
            out->getBuffer = (uint8_t * (*)())(void*)buffer;
            found = true;
        }
    }
    CloseHandle(process);
    return found;
}
