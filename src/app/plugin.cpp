// Plug-in entry and script scheduler. Runs on the host's frame thread: the
// exports, onHostFrame and the script fiber never run at the same time. Other
// threads reach the host record only through the host log (game/vise_host),
// which shutdown waits for before it returns.
#include "app/plugin.h"

#include <cstring>
#include <exception>

#include "camera/smooth_driver.h"
#include "core/log.h"
#include "core/platform.h"
#include "game/image_probe.h"
#include "game/vise_host.h"
#include "input/input.h"
#include "overlay/draw.h"
#include "phone/phone_server.h"

static const char kPluginName[] = "Quillow";
static const char kPluginVersionText[] = "0.1.0";
static const char kPluginAuthor[] = "The Quillow team";
constexpr size_t kScriptStackBytes = 0x100000;
// How long shutdown waits for each thread: a few of its own waits (the phone
// server's sends give up after 2 s; the overlay thread may still be loading
// Direct2D and DirectWrite, which takes seconds under Wine on a busy machine).
constexpr int kDriverStopMs = 300, kPhoneStopMs = 2500;
constexpr unsigned kInputStopMs = 1000, kOverlayStopMs = 5000;

static struct {
    uint64_t frameCallbackHandle;
    ScriptFunction scriptMain;
    void* hostFiber;    // the host thread's fiber during the current frame
    void* scriptFiber;  // created once, lives for the process
    uint64_t wakeTime;  // tick-counter ms; 0 = next frame
    KeyboardHandler keyboardHandlers[kKeyboardHandlerSlots];
    bool keyScanDown[256];
    bool scriptStopped;  // an exception left the script: it runs no more
    ScriptFunction release;  // the script's release step at shutdown; null until set
    bool releasing;          // shutdown switched into the fiber for the release step
} g_sched;

static void runReleaseStep();

// --- Exports ---------------------------------------------------------------

static bool hostRecordUsable(const ViseHostApi* api) {
    return api && api->size >= 88 && api->abiMajor == 1 && api->abiMinor >= 1;
}

static void fillPluginInfo(VisePluginInfo* info) {
    info->size = sizeof(VisePluginInfo);
    info->version = 0x00010001;
    info->name = kPluginName;
    info->nameLength = sizeof kPluginName - 1;
    info->versionText = kPluginVersionText;
    info->versionTextLength = sizeof kPluginVersionText - 1;
    info->author = kPluginAuthor;
    info->authorLength = sizeof kPluginAuthor - 1;
}

extern "C" int32_t vise_plugin_init(const ViseHostApi* api, VisePluginInfo* info) noexcept {
    if (!hostRecordUsable(api)) return kViseAbiMismatch;
    if (!info || !api->registerFrameCallback || !api->unregisterFrameCallback ||
        !api->invokeNative || !api->queryCapability)
        return kViseNotSupported;
    if (storedHostApi()) return kViseAlreadyRegistered;

    uint64_t handle = 0;
    int32_t status = api->registerFrameCallback(api->userData, onHostFrame, 0, &handle);
    if (status != kViseOk) return status;
    g_sched.frameCallbackHandle = handle;
    storeHostApi(api);
    setHostLogSink(hostLogThroughRecord);
    fillPluginInfo(info);
    // Unmapped under running hooks or threads, the game would crash; a failed
    // pin is only reported, as the plug-in still works while the host keeps it.
    if (!platformPinModule()) hostLog("could not pin the plug-in in memory");
    try {
        startOverlayThread();
    } catch (const std::exception& e) {
        hostLog("overlay: thread not started (%s)", e.what());
    }
    hostLog("loaded on VISE (ABI %u.%u)", (unsigned)api->abiMajor, (unsigned)api->abiMinor);
    return kViseOk;
}

// Every thread the plug-in started that calls into the game, the host or the
// window system ends here, the last started first, so that nothing of the
// plug-in runs once the host goes on (it may unload the plug-in); a later init
// starts them again. A thread that does not end in time is named in the log.
static void stopPluginThreads() {
    if (!smoothDriverStopAndWait(kDriverStopMs))
        hostLog("camdrive: the driver thread did not stop in time");
    if (!phoneServerStopAndWait(kPhoneStopMs))
        hostLog("phone: the server thread did not stop in time");
    if (!inputStopThread(kInputStopMs))
        hostLog("input: the input thread did not stop in time");
    if (!stopOverlayThread(kOverlayStopMs))
        hostLog("overlay: the overlay thread did not stop in time");
}

extern "C" void vise_plugin_shutdown(const ViseHostApi* api) noexcept {
    if (!api || api != storedHostApi()) return;
    runReleaseStep();
    api->unregisterFrameCallback(api->userData, g_sched.frameCallbackHandle);
    // No tick comes any more; the threads may still log to the host until they end.
    stopPluginThreads();
    clearHostApi();
}

// --- Keyboard handlers -----------------------------------------------------

void addKeyboardHandler(KeyboardHandler handler) {
    for (KeyboardHandler& slot : g_sched.keyboardHandlers) {
        if (!slot || slot == handler) {
            slot = handler;
            return;
        }
    }
}

void removeKeyboardHandler(KeyboardHandler handler) {
    for (KeyboardHandler& slot : g_sched.keyboardHandlers)
        if (slot == handler) slot = nullptr;
}

// Keys 195..218 are the pad's virtual keys; they never reach the handlers.
static bool scannedKey(int vk) { return vk < 0xC3 || vk > 0xDA; }

static void scanKeys() {
    bool focus = platformGameHasFocus();
    bool alt = platformAsyncKeyDown(0x12);
    for (int vk = 1; vk <= 255; vk++) {
        if (!scannedKey(vk)) continue;
        bool down = focus && platformAsyncKeyDown(vk);
        bool before = g_sched.keyScanDown[vk];
        if (down == before) continue;
        g_sched.keyScanDown[vk] = down;
        uint8_t scanCode = platformScanCode(vk);
        for (KeyboardHandler handler : g_sched.keyboardHandlers)
            if (handler) handler((uint32_t)vk, 1, scanCode, false, alt, before, !down);
    }
}

// --- Script fiber ----------------------------------------------------------

void setScriptMain(ScriptFunction script) { g_sched.scriptMain = script; }
void clearScriptMain() { g_sched.scriptMain = nullptr; }
void setScriptRelease(ScriptFunction release) { g_sched.release = release; }

static void runRelease() {
    try {
        g_sched.release();
    } catch (const std::exception& e) {
        logLine("shutdown: the release step stopped by an exception (%s)", e.what());
    } catch (...) {
        logLine("shutdown: the release step stopped by an exception");
    }
}

// Back to the host. The shutdown's switch into the fiber finds the script
// here, wherever it waits: the release step runs, and the script goes back to
// waiting for its next frame, which comes only after a new init.
static void switchToHostIfInScript() {
    if (!g_sched.hostFiber || platformCurrentFiber() != g_sched.scriptFiber) return;
    platformSwitchToFiber(g_sched.hostFiber);
    while (g_sched.releasing) {
        g_sched.releasing = false;
        if (g_sched.release) runRelease();
        platformSwitchToFiber(g_sched.hostFiber);
    }
}

// An exception must not unwind off the fiber's stack into the game: it is
// caught here, on the fiber that threw it, and the script stops for good.
static void scriptFiberLoop(void*) {
    for (;;) {
        if (g_sched.scriptMain && !g_sched.scriptStopped) {
            try {
                g_sched.scriptMain();
            } catch (const std::exception& e) {
                g_sched.scriptStopped = true;
                logLine("script: stopped by an exception (%s)", e.what());
            } catch (...) {
                g_sched.scriptStopped = true;
                logLine("script: stopped by an exception");
            }
        }
        g_sched.wakeTime = 0;
        switchToHostIfInScript();
    }
}

void scriptWait(uint32_t ms) {
    g_sched.wakeTime = ms == 0 ? 0 : platformTickMs() + ms;
    switchToHostIfInScript();
}

static bool nativesAvailable(const ViseHostApi* api) {
    static const char kNatives[] = "natives";
    NameView name{kNatives, sizeof kNatives - 1};
    uint32_t available = 0;
    int32_t status = api->queryCapability(api->userData, &name, &available);
    return status == kViseOk && available != 0;
}

// The frame's draw list is started before the switch and handed over after
// it; the release step at shutdown draws nothing.
static void runScriptFiber(bool frame = true) {
    bool converted = false;
    void* fiber = platformCurrentFiber();
    if (!fiber) {
        fiber = platformConvertThreadToFiber();
        converted = fiber != nullptr;
    }
    if (!fiber) return;
    g_sched.hostFiber = fiber;
    if (!g_sched.scriptFiber)
        g_sched.scriptFiber = platformCreateFiber(kScriptStackBytes, scriptFiberLoop, nullptr);
    if (g_sched.scriptFiber) {
        if (frame) clearOverlayList();
        platformSwitchToFiber(g_sched.scriptFiber);
        if (frame) {
            drawOverlayNotifications();
            publishOverlayList();
        }
    }
    if (converted) {
        platformConvertFiberToThread();
        g_sched.hostFiber = nullptr;
    }
}

// Shutdown while the host still runs natives: one more switch into the script
// fiber, whose release step gives the game back what the plug-in holds in it.
// Without natives nothing can be given back now; the script's next start does it.
static void runReleaseStep() {
    const ViseHostApi* api = storedHostApi();
    if (!api || !g_sched.release || !g_sched.scriptFiber) return;
    if (!nativesAvailable(api)) {
        hostLog("shutdown without natives: the game is given back at the next start");
        return;
    }
    g_sched.releasing = true;
    runScriptFiber(false);
    g_sched.releasing = false;
}

static void runFrame() {
    const ViseHostApi* api = storedHostApi();
    if (!api || !g_sched.scriptMain) return;
    if (!nativesAvailable(api)) return;
    if (platformTickMs() < g_sched.wakeTime) return;
    findGameImage();
    scanKeys();
    runScriptFiber();
}

// The host calls this from the game's frame: nothing may escape into it.
void onHostFrame(void*) {
    try {
        runFrame();
    } catch (const std::exception& e) {
        logLine("frame: an exception was caught (%s)", e.what());
    } catch (...) {
        logLine("frame: an exception was caught");
    }
}
