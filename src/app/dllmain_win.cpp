// Library load and unload of Quillow.asi. Runs under the loader lock: no
// thread is started or waited for here, no library loaded.
#include <windows.h>

#include "app/main_loop.h"
#include "app/plugin.h"
#include "camera/smooth_driver.h"
#include "input/input.h"
#include "overlay/inframe.h"
#include "phone/phone_server.h"

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        setScriptMain(scriptMain);
        addKeyboardHandler(hostKeyboardHandler);
        // ReShade's safe moment to register: before the game draws.
        attachReShadeAtLoad();
    } else if (reason == DLL_PROCESS_DETACH) {
        // Only a flag: the server thread sees it within one 50 ms wait.
        phoneServerStop();
        // Only stops the in-frame callbacks drawing: the module is pinned while
        // ReShade holds them, and ReShade is never called from here.
        detachReShade();
        smoothDriverStop();  // a flag as well: the thread ends within one 4 ms pass
        removeKeyboardHandler(hostKeyboardHandler);
        clearScriptMain();
    }
    return TRUE;
}
