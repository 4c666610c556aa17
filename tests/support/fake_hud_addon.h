// Test stand-ins for the modules the plug-in finds in the process: the HUD
// add-on's exports and ReShade's. Nothing is found until a test says so.
#pragma once

#include "overlay/hud_client.h"
#include "overlay/inframe.h"

// What hudAddonLookup answers from now on; {} for "not loaded".
void fakeSetHudAddon(const HudAddonExports& exports);
int fakeHudAddonLookups();
// What reshadePlatformFind answers ({} module null: no ReShade), and the own
// module reshadePlatformModuleOf answers.
void fakeSetReShade(const ReShadeExports& exports);
void fakeSetOwnModule(void* module);
