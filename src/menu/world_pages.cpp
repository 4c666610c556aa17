// World & Scene (HUD, player and streaming options, the settings-file actions)
// and Appearance (menu layout, colours, sequence markers). Script fiber only.
// Changes apply at once; only the save buttons write the file.
#include "menu/world_pages.h"

#include "core/settings.h"
#include "menu/menu.h"
#include "menu/menu_settings.h"
#include "sequence/sequence_settings.h"
#include "world/world_settings.h"

static struct {
    double resetDeadline = 0;  // "Reset to Defaults" is armed until this time
} g_worldPages;

// --- World & Scene ---------------------------------------------------------------

static const char* const kHideGameHudNames[] = {"Off", "While Camera Up", "Always"};

void worldScenePage(MenuFrame& f) {
    f.subtitle = "World & Scene";
    // The "Time & Weather" and "Auto Drive" links come first once those pages exist.
    f.choice("Hide Game HUD", worldSettings.hideGameHud, kHideGameHudNames, 3,
             "Hide the game's HUD (minimap, prompts, notifications). Renders always hide it.");
    f.toggle("Hide Player Character", worldSettings.hidePlayer,
             "Hide your character while a camera is active.");
    f.toggle("Stream Around Camera", worldSettings.streamAroundCamera,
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

// --- Appearance ------------------------------------------------------------------

void appearancePage(MenuFrame& f) {
    f.subtitle = "Appearance";
    f.link("Menu Layout", menuLayoutPage, "Where the menu sits and how big it is.");
    f.link("Menu Colours", menuColoursPage, "Accent, panel, text and selected-row colours.");
    f.link("Sequence Markers", sequenceMarkersPage, "Keyframe markers and the path line.");
    f.header("");
    // Writes every setting, not only [UI]: the file has one save.
    if (f.button("Save Appearance to INI", "Writes Quillow.ini ([UI]).")) {
        bool saved = saveSettings();
        menuToast("%s", saved ? "Appearance saved" : saveSettingsOutcome(false));
    }
}

// The drawing reads these every frame, so a change shows on the next one.
void menuLayoutPage(MenuFrame& f) {
    f.subtitle = "Menu Layout";
    f.sliderFloat("Menu Position X", uiSettings.menuPosX, 0.0f, 0.8f, 0.005f, "%.3f");
    f.sliderFloat("Menu Position Y", uiSettings.menuPosY, 0.0f, 0.6f, 0.005f, "%.3f");
    f.sliderFloat("Menu Scale", uiSettings.menuScale, 0.5f, 2.0f, 0.05f, "%.2f");
}

void menuColoursPage(MenuFrame& f) {
    f.subtitle = "Menu Colours";
    UiSettings& u = uiSettings;
    f.colourRgb("Accent (bars, outline, checkboxes)", "Accent", u.accentR, u.accentG, u.accentB);
    f.colourRgb("Background (panel)", "Bg", u.bgR, u.bgG, u.bgB);
    f.colourRgb("Text", "Text", u.textR, u.textG, u.textB);
    f.colourRgb("Selected Row", "Selected Bg", u.selR, u.selG, u.selB);
    f.colourRgb("Selected Text", "Selected Text", u.selTextR, u.selTextG, u.selTextB);
}

static const char* const kTimeLabelNames[] = {"Off", "0.5 s", "1 s", "2 s", "5 s"};

void sequenceMarkersPage(MenuFrame& f) {
    f.subtitle = "Sequence Markers";
    f.toggle("Show Markers & Path", sequenceSettings.showMarkers, "Overlay only: never captured.");
    f.choice("Path Timestamps", sequenceSettings.timeLabels, kTimeLabelNames, 5);
}
