// The script: start-up once, then one tick per game frame, each subsystem's
// step in a fixed order. Script fiber only; never blocks except in scriptWait.
#include "core/main_loop.h"

#include <cstdlib>

#include "core/log.h"
#include "core/platform.h"
#include "core/settings.h"
#include "host/image_probe.h"
#include "host/plugin.h"
#include "input/input.h"
#include "input/pad.h"
#include "menu/draw.h"
#include "menu/menu.h"

static const char kQuillowVersion[] = "0.5.0";

static void startUp() {
    srand((unsigned)(uint32_t)platformTickMs());
    logLine("Quillow %s on %s %06X, game %u", kQuillowVersion, "VISE", (unsigned)shimVersion(),
            (unsigned)gameBuild());
    padSetUp();
    snapshotSettingDefaults();
    loadSettings();
    menuSetUp();
}

// One tick. Each subsystem's step is one line here, in this order: input and
// timing first, the menu before the camera, the camera final before anything
// that reads the pose, the smooth driver's publish last.
static void runTick() {
    inputTick();
    beginDrawFrame();
    menuTick();
}

void scriptMain() {
    startUp();
    for (;;) {
        runTick();
        scriptWait(0);
    }
}
