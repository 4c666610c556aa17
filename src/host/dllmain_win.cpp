// Library load and unload of Quillow.asi. Runs under the loader lock: no
// thread is started or waited for here, no library loaded.
#include <windows.h>

#include "core/main_loop.h"
#include "host/plugin.h"

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        setScriptMain(scriptMain);
    } else if (reason == DLL_PROCESS_DETACH) {
        clearScriptMain();
    }
    return TRUE;
}
