// The client of the HUD add-on (Quillow.addon64): asks it to hide or show the
// game's HUD and logs its counters while it hides. The add-on is looked up
// afresh on every call, never loaded and never remembered. Script fiber only.
#pragma once

#include "game/hud_addon_exports.h"

// Sends the request when it differs from the last one asked for; called every
// world tick, so an unchanged request costs one exchange, and while hiding, a
// resend every 0.5 s that survives ReShade reloading the add-on.
void setGameHudHidden(bool hidden);
// True while the add-on is not in the process (looked up at most once a
// second): the game's prompts cannot be hidden then. For the menu.
bool hudAddonMissing();
// The HUD row's help while the add-on is missing.
constexpr const char* kHudAddonMissingHelp =
    "Hide the game's HUD. Its prompts stay: hiding them needs ReShade with full add-on support, "
    "with Quillow.addon64 next to it.";
// While hiding is asked for: a line of the add-on's counters at once, then at
// most every 10 s.
void logHudStats();

// --- Seam ----------------------------------------------------------------------
// The add-on's exports as found in the process now; all null when it is not
// loaded. hud_client_win.cpp looks the module up by name; tests link a stand-in.
struct HudAddonExports {
    QL_HudSetHiddenFn setHidden;
    QL_HudSetShadersFn setShaders;  // resolved, never called: the built-in list is used
    QL_HudStatsFn stats;
};
HudAddonExports hudAddonLookup();

// Back to the state at start (tests only).
void resetHudClientForTest();
