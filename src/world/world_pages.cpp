// World & Scene (HUD, player and streaming options, the settings-file actions)
// and the world's rows on the Misc page. Script fiber only. Changes apply at
// once; only the save buttons write the file.
#include "world/world_pages.h"

#include "camera/camera_settings.h"
#include "core/log.h"
#include "core/settings.h"
#include "input/input.h"
#include "menu/menu.h"
#include "world/world_settings.h"
#include "world/world_speed.h"

static struct {
    double resetDeadline = 0;  // "Reset to Defaults" is armed until this time
} g_worldPages;

// --- World & Scene ---------------------------------------------------------------

static const char* const kHideGameHudNames[] = {"Off", "While Camera Up", "Always"};

void worldScenePage(MenuFrame& f) {
    f.subtitle = "World & Scene";
    f.choice("Hide Game HUD", worldSettings.hideGameHud, kHideGameHudNames, 3,
             "Hide the game's HUD (minimap, prompts, notifications). Renders always hide it.");
    f.toggle("Hide Player Character", worldSettings.hidePlayer,
             "Hide your character while a camera is active.");
    f.toggle("Stream Around Camera", cameraSettings.streamAroundCamera,
             "Load the world (LODs, textures) around the camera instead of the player.");
    f.toggle("Show Info Overlay", worldSettings.showInfoOverlay,
             "Position, rotation, FOV, time and weather, top right (overlay; not captured).");
    f.header("");
    if (f.button("Save Settings to INI", "Writes Quillow.ini next to the .asi.")) {
        bool saved = saveSettings();
        menuToast("%s", saveSettingsOutcome(saved));
    }
    // With no file there is nothing to read; the message still confirms the press.
    if (f.button("Reload Settings")) {
        loadSettings();
        menuToast("Settings reloaded");
    }
    if (f.confirmButton("Reset to Defaults", g_worldPages.resetDeadline,
                        "Every setting back to its built-in value (Save Settings to keep it).")) {
        resetSettingsToDefaults();
        menuToast("Settings reset to defaults");
    }
}

// --- Misc page's Debug rows ---------------------------------------------------------

void worldDebugRows(MenuFrame& f) {
    // The input thread reads the flag, so the row edits a copy and stores it whole.
    bool logging = worldSpeedLogging.load();
    if (f.toggle("Log World-Speed State", logging,
                 "Writes the game's time-scale entries, flags and frame time to Quillow.log "
                 "twice a second.")) {
        worldSpeedLogging.store(logging);
        // The probe runs on the input thread, which must outlive a paused game's ticks.
        setInputThreadLongLife(logging);
        logLine("probe: %s", logging ? "on" : "off");
    }
}
