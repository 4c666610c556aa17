// The script: start-up once, then one tick per game frame, each subsystem's
// step in a fixed order. Script fiber only; never blocks except in scriptWait.
#include "core/main_loop.h"

#include <cstdlib>

#include "camera/camera.h"
#include "camera/flight.h"
#include "camera/smooth_driver.h"
#include "camera/status_line.h"
#include "core/key_settings.h"
#include "core/log.h"
#include "core/platform.h"
#include "core/settings.h"
#include "host/image_probe.h"
#include "host/plugin.h"
#include "input/input.h"
#include "input/pad.h"
#include "menu/draw.h"
#include "menu/menu.h"
#include "sequence/playback.h"
#include "world/world_speed.h"

static const char kQuillowVersion[] = "0.5.0";

static void startUp() {
    srand((unsigned)(uint32_t)platformTickMs());
    logLine("Quillow %s on %s %06X, game %u", kQuillowVersion, "VISE", (unsigned)shimVersion(),
            (unsigned)gameBuild());
    padSetUp();
    snapshotSettingDefaults();
    loadSettings();
    menuSetUp();
    freeCameraActive = false;
    cameraMode = CameraModeNone;
    if (readCameraActiveFlag()) {
        // The last run ended while flying: its camera and frozen player are
        // still in the game.
        recoverCameraAfterUnload();
        logLine("recovered the camera after an unload while flying");
    }
}

static void freezeKeyStep() {
    if (!freeCameraActive || menuOpen() || secondsSinceStart() < menuKeyBlockedUntil()) return;
    if (!keyPressed(keySettings.freezeKey)) return;
    worldSpeed.worldFrozen = !worldSpeed.worldFrozen;
    logLine("freeze: %s by key", worldSpeed.worldFrozen ? "on" : "off");
}

// One tick. Each subsystem's step is one line here, in this order: input and
// timing first, the menu before the camera, the camera final before anything
// that reads the pose, the smooth driver's publish last.
void runScriptTick() {
    frameTiming();
    inputTick();
    beginDrawFrame();
    rotationUnitProbe();
    menuTick();
    freezeKeyStep();
    if (cameraMode == CameraModeSequence && isSequenceMode())
        playbackTick();
    else if (freeCameraActive)
        flyCamera();
    cameraStatusLine();
    smoothDriverPublish();
}

void scriptMain() {
    startUp();
    for (;;) {
        runScriptTick();
        scriptWait(0);
    }
}
