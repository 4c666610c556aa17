// World & Scene (links, HUD, player and streaming options, the settings-file
// actions), Time & Weather, Auto Drive, and the world's rows on the Misc page.
// Script fiber only. Changes apply at once; only the save buttons write the file.
#include "world/world_pages.h"

#include <cstdio>

#include "camera/camera_settings.h"
#include "core/log.h"
#include "core/settings.h"
#include "input/input.h"
#include "menu/menu.h"
#include "overlay/hud_client.h"
#include "world/auto_drive.h"
#include "world/time_weather.h"
#include "world/world_settings.h"
#include "world/world_speed.h"

static struct {
    double resetDeadline = 0;  // "Reset to Defaults" is armed until this time
    // The weather names, copied once when Time & Weather is first shown.
    char weatherNames[46][64];
    const char* weatherNameList[46];
    bool weatherNamesReady = false;
} g_worldPages;

// --- World & Scene ---------------------------------------------------------------

static const char* const kHideGameHudNames[] = {"Off", "While Camera Up", "Always"};

void worldScenePage(MenuFrame& f) {
    f.subtitle = "World & Scene";
    f.link("Time & Weather", timeWeatherPage, "Clock, time-lapse, weather, freeze and slow motion.");
    f.link("Auto Drive", autoDrivePage,
           "The AI drives your vehicle (to the waypoint or anywhere) while you film.");
    f.choice("Hide Game HUD", worldSettings.hideGameHud, kHideGameHudNames, 3,
             hudAddonMissing() ? kHudAddonMissingHelp
                               : "Hide the game's HUD (minimap, prompts, notifications). Renders "
                                 "always hide it.");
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

// --- Time & Weather ---------------------------------------------------------------

static const char* const kTimeLapseNames[] = {"Off", "Slow", "Medium", "Fast"};
static const char* const kWeatherModeNames[] = {"Game Decides", "Set Weather", "Blend Two (EXP)"};
static const char* const kFreezeMethodNames[] = {"Time Scale 0 (camera flies)",
                                                 "Full Pause (camera holds)"};

static const char* const* weatherNames() {
    if (!g_worldPages.weatherNamesReady) {
        for (int i = 0; i < weatherCount(); i++) {
            snprintf(g_worldPages.weatherNames[i], sizeof g_worldPages.weatherNames[i], "%s",
                     weatherDisplayName(i));
            g_worldPages.weatherNameList[i] = g_worldPages.weatherNames[i];
        }
        g_worldPages.weatherNamesReady = true;
    }
    return g_worldPages.weatherNameList;
}

static void clockRows(MenuFrame& f) {
    TimeWeatherState& s = timeWeather;
    if (f.toggle("Pause Time of Day", s.pauseTimeOfDay, "Freeze the clock at the time below.") &&
        s.pauseTimeOfDay)
        readGameClockForHold();
    bool hour = f.sliderInt("Hour", s.clockHour, 0, 23, 1, "%02d");
    bool minute = f.sliderInt("Minute", s.clockMinute, 0, 59, 1, "%02d");
    if (hour || minute) setGameClock();
    f.choice("Time-lapse Speed", s.timeLapseSpeed, kTimeLapseNames, 4,
             "Runs the clock fast: one game minute every 100 / 25 / 5 ms.");
    char clock[16];
    int gameHour = gameClockHour(), gameMinute = gameClockMinute();
    snprintf(clock, sizeof clock, "%02d:%02d", gameHour, gameMinute);
    f.info("Game Clock", clock);
}

static void weatherRows(MenuFrame& f) {
    TimeWeatherState& s = timeWeather;
    const char* const* names = weatherNames();
    f.header("Weather");
    if (f.choice("Weather Mode", s.weatherMode, kWeatherModeNames, 3,
                 "Set Weather forces one weather and stops the weather cycle. Game Decides "
                 "hands it back."))
        applyWeatherMode();
    if (f.choice("Primary Weather", s.primaryWeather, names, weatherCount()) &&
        s.weatherMode != WeatherGameDecides)
        applyWeatherMode();
    // The per-tick blend applies these two; changing them calls nothing.
    if (s.weatherMode == WeatherBlendTwo) {
        f.choice("Secondary Weather", s.secondaryWeather, names, weatherCount());
        f.sliderFloat("Weather Blend", s.weatherBlend, 0.0f, 1.0f, 0.05f, "%.2f",
                      "0 = all primary, 1 = all secondary. EXP: SET_CURR_WEATHER_STATE is "
                      "unverified.");
    }
    char weather[kMenuValueMax + 1];
    formatGameWeather(weather, sizeof weather);
    f.info("Game Weather", weather);
}

static void worldSpeedRows(MenuFrame& f) {
    f.header("World Speed");
    // The row shows the user's freeze whichever made it; F's ends with the camera.
    bool frozen = userFreezeOn();
    if (f.toggle("Freeze World", frozen,
                 "Freeze the world (method below). F toggles it while a camera is up (Quillow.ini "
                 "FreezeKey)."))
        setUserFreeze(WorldHolderFreezeRow, frozen);
    f.choice("Freeze Method", worldSettings.freezeMethod, kFreezeMethodNames, 2,
             "Time Scale 0: the camera keeps flying; some things still crawl. Full Pause: the "
             "game's own pause: everything stops, but so do all scripts, so the camera holds "
             "its shot. F or the menu key resumes.");
    f.sliderFloat("Slow Motion", worldSpeed.slowMotion, 0.05f, 1.0f, 0.05f, "%.2fx",
                  "World speed; the camera keeps flying at full speed. Freeze World overrides "
                  "it.");
}

void timeWeatherPage(MenuFrame& f) {
    f.subtitle = "Time & Weather";
    clockRows(f);
    weatherRows(f);
    worldSpeedRows(f);
}

// --- Auto Drive ----------------------------------------------------------------------

static const char* const kDestinationNames[] = {"Go To Waypoint", "Drive Anywhere"};

void autoDrivePage(MenuFrame& f) {
    f.subtitle = "Auto Drive";
    bool enabled = autoDrive.enabled;
    if (f.toggle("Enabled", enabled, "The AI drives your current vehicle, so the camera can film it.")) {
        if (enabled)
            enableAutoDrive();
        else
            disableAutoDrive();
    }
    f.choice("Destination", autoDriveSettings.destination, kDestinationNames, 2,
             "Drive to your map waypoint, or wander the roads.");
    f.sliderFloat("Speed (m/s)", autoDriveSettings.speed, 1.0f, 60.0f, 1.0f, "%.0f",
                  "Target speed for the AI.");
    f.info("Status", autoDrive.enabled ? autoDrive.status : "Off");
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
