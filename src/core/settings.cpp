// "Quillow.ini": loading, saving and resetting walk one table of 80 rows.
// Script fiber only.
#include "core/settings.h"

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "camera/camera_settings.h"
#include "core/key_settings.h"
#include "core/log.h"
#include "core/platform.h"
#include "menu/menu_settings.h"
#include "phone/phone_settings.h"
#include "render/render_settings.h"
#include "sequence/sequence_settings.h"
#include "world/world_settings.h"

#define F(section, key, var) {section, key, SettingType::Float, &(var)}
#define I(section, key, var) {section, key, SettingType::Int, &(var)}
#define B(section, key, var) {section, key, SettingType::Bool, &(var)}

static const SettingEntry kSettings[] = {
    F("UI", "MenuPosX", uiSettings.menuPosX),
    F("UI", "MenuPosY", uiSettings.menuPosY),
    F("UI", "MenuScale", uiSettings.menuScale),
    I("UI", "AccentR", uiSettings.accentR),
    I("UI", "AccentG", uiSettings.accentG),
    I("UI", "AccentB", uiSettings.accentB),
    I("UI", "BgR", uiSettings.bgR),
    I("UI", "BgG", uiSettings.bgG),
    I("UI", "BgB", uiSettings.bgB),
    I("UI", "TextR", uiSettings.textR),
    I("UI", "TextG", uiSettings.textG),
    I("UI", "TextB", uiSettings.textB),
    I("UI", "SelR", uiSettings.selR),
    I("UI", "SelG", uiSettings.selG),
    I("UI", "SelB", uiSettings.selB),
    I("UI", "SelTextR", uiSettings.selTextR),
    I("UI", "SelTextG", uiSettings.selTextG),
    I("UI", "SelTextB", uiSettings.selTextB),
    F("Camera", "Speed", cameraSettings.speed),
    F("Camera", "Sensitivity", cameraSettings.sensitivity),
    B("Camera", "InvertMouseY", cameraSettings.invertMouseY),
    F("Camera", "RollSpeed", cameraSettings.rollSpeed),
    F("Camera", "ZoomSpeed", cameraSettings.zoomSpeed),
    B("Camera", "QuaternionEngine", cameraSettings.quaternionEngine),
    B("Camera", "LockHeight", cameraSettings.lockHeight),
    B("Camera", "RememberPosition", cameraSettings.rememberPosition),
    B("Camera", "ShowHud", cameraSettings.showHud),
    B("Camera", "SmoothDrive", cameraSettings.smoothDrive),
    B("Phone", "Enabled", phoneSettings.enabled),
    I("Phone", "Port", phoneSettings.port),
    B("Phone", "AllowNetwork", phoneSettings.allowNetwork),
    F("Phone", "Scale", phoneSettings.scale),
    F("Phone", "Smoothing", phoneSettings.smoothing),
    B("Phone", "LevelHorizon", phoneSettings.levelHorizon),
    I("Phone", "RollTurn", phoneSettings.rollTurn),
    B("Phone", "ZoomFromPhone", phoneSettings.zoomFromPhone),
    F("Phone", "RecordRate", phoneSettings.recordRate),
    F("Phone", "StreamBufferMs", phoneSettings.streamBufferMs),
    I("Phone", "MoveMode", phoneSettings.moveMode),
    F("Phone", "MaxSpeed", phoneSettings.maxSpeed),
    I("AutoDrive", "Destination", autoDriveSettings.destination),
    F("AutoDrive", "Speed", autoDriveSettings.speed),
    B("Drone", "Enabled", droneSettings.enabled),
    F("Drone", "Drag", droneSettings.drag),
    F("Drone", "Acceleration", droneSettings.acceleration),
    F("Drone", "Gravity", droneSettings.gravity),
    F("Drone", "Banking", droneSettings.banking),
    F("Drone", "RotSmoothing", droneSettings.rotSmoothing),
    F("Drone", "FovSmoothing", droneSettings.fovSmoothing),
    I("Follow", "Mode", followSettings.mode),
    B("Follow", "Rigid", followSettings.rigid),
    B("Shake", "Enabled", shakeSettings.enabled),
    I("Shake", "Preset", shakeSettings.preset),
    F("Shake", "Amp", shakeSettings.amp),
    F("Shake", "Freq", shakeSettings.freq),
    F("Shake", "SpeedAmp", shakeSettings.speedAmp),
    F("Shake", "SpeedFreq", shakeSettings.speedFreq),
    F("Shake", "RotWeight", shakeSettings.rotWeight),
    F("Shake", "PosWeight", shakeSettings.posWeight),
    B("Shake", "StopWhenStill", shakeSettings.stopWhenStill),
    B("World", "HidePlayer", worldSettings.hidePlayer),
    I("World", "HideGameHud", worldSettings.hideGameHud),
    B("World", "StreamAroundCamera", worldSettings.streamAroundCamera),
    B("World", "ShowInfoOverlay", worldSettings.showInfoOverlay),
    I("World", "IgcsSessionWorld", worldSettings.igcsSessionWorld),
    I("World", "FreezeMethod", worldSettings.freezeMethod),
    B("Sequence", "ShowMarkers", sequenceSettings.showMarkers),
    I("Sequence", "TimeLabels", sequenceSettings.timeLabels),
    F("Render", "Fps", renderSettings.fps),
    I("Render", "FlushFrames", renderSettings.flushFrames),
    I("Render", "BlurSamples", renderSettings.blurSamples),
    I("Render", "Format", renderSettings.format),
    I("Render", "JpegQuality", renderSettings.jpegQuality),
    F("Render", "HighlightBoost", renderSettings.highlightBoost),
    I("Keys", "MenuKey", keySettings.menuKey),
    I("Keys", "FreezeKey", keySettings.freezeKey),
    I("Keys", "AddKeyframe", keySettings.addKeyframe),
    I("Keys", "PlayPause", keySettings.playPause),
    I("Keys", "Stop", keySettings.stop),
    I("Keys", "NextKeyframe", keySettings.nextKeyframe),
};
static_assert(sizeof kSettings / sizeof kSettings[0] == kSettingCount);

#undef F
#undef I
#undef B

struct SettingDefault {
    float f;
    int i;
    bool b;
};
static_assert(sizeof(SettingDefault) == 12);

static struct {
    std::vector<SettingDefault> defaults;
} g_settings;

const SettingEntry* settingsTable() { return kSettings; }

static bool settingsPath(char* out, size_t size) {
    int n = snprintf(out, size, "%sQuillow.ini", pluginFolder());
    return n > 0 && (size_t)n < size;
}

// --- Conversions -----------------------------------------------------------

float parseSettingFloat(const char* text) {
    double v = strtod(text, nullptr);
    // Out of float range would be undefined to convert; such a text counts as
    // one that does not convert, like NaN and infinity.
    if (!std::isfinite(v) || std::fabs(v) > FLT_MAX) return 0.0f;
    return (float)v;
}

static int clampToInt(long v) {
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return (int)v;
}

int parseSettingInt(const char* text) { return clampToInt(strtol(text, nullptr, 0)); }

bool parseSettingBool(const char* text) { return strtol(text, nullptr, 10) != 0; }

void formatSetting(const SettingEntry& entry, char* out, size_t size) {
    switch (entry.type) {
    case SettingType::Float:
        snprintf(out, size, "%.4g", (double)*(const float*)entry.variable);
        break;
    case SettingType::Int:
        snprintf(out, size, entry.section[0] == 'K' ? "0x%02X" : "%d",
                 *(const int*)entry.variable);
        break;
    case SettingType::Bool:
        snprintf(out, size, "%d", *(const bool*)entry.variable ? 1 : 0);
        break;
    }
}

// --- Load, save, reset -----------------------------------------------------

static void applySettingText(const SettingEntry& entry, const char* text) {
    switch (entry.type) {
    case SettingType::Float: *(float*)entry.variable = parseSettingFloat(text); break;
    case SettingType::Int: *(int*)entry.variable = parseSettingInt(text); break;
    case SettingType::Bool: *(bool*)entry.variable = parseSettingBool(text); break;
    }
}

void loadSettings() {
    char path[260];
    if (!settingsPath(path, sizeof path) || !platformFileExists(path)) return;
    for (const SettingEntry& entry : kSettings) {
        char text[64];
        size_t n = platformProfileRead(path, entry.section, entry.key, text, sizeof text);
        if (n == 0 || text[0] == 0) continue;
        applySettingText(entry, text);
    }
    logLine("settings: loaded %s", path);
}

bool saveSettings() {
    char path[260];
    if (!settingsPath(path, sizeof path)) return false;
    bool saved = true;
    for (const SettingEntry& entry : kSettings) {
        char text[64];
        formatSetting(entry, text, sizeof text);
        if (!platformProfileWrite(path, entry.section, entry.key, text)) saved = false;
    }
    return saved;
}

const char* saveSettingsOutcome(bool saved) {
    return saved ? "Settings saved" : "Settings not saved: the file is read-only or locked";
}

void snapshotSettingDefaults() {
    g_settings.defaults.clear();
    for (const SettingEntry& entry : kSettings) {
        SettingDefault d{};
        switch (entry.type) {
        case SettingType::Float: d.f = *(const float*)entry.variable; break;
        case SettingType::Int: d.i = *(const int*)entry.variable; break;
        case SettingType::Bool: d.b = *(const bool*)entry.variable; break;
        }
        g_settings.defaults.push_back(d);
    }
}

void resetSettingsToDefaults() {
    if (g_settings.defaults.size() != (size_t)kSettingCount) return;
    for (int i = 0; i < kSettingCount; i++) {
        const SettingEntry& entry = kSettings[i];
        const SettingDefault& d = g_settings.defaults[i];
        switch (entry.type) {
        case SettingType::Float: *(float*)entry.variable = d.f; break;
        case SettingType::Int: *(int*)entry.variable = d.i; break;
        case SettingType::Bool: *(bool*)entry.variable = d.b; break;
        }
    }
}

// --- Camera state entry ----------------------------------------------------

bool readCameraActiveFlag() {
    char path[260];
    if (!settingsPath(path, sizeof path)) return false;
    return platformProfileReadInt(path, "State", "CameraActive", 0) != 0;
}

void writeCameraActiveFlag(bool active) {
    char path[260];
    if (!settingsPath(path, sizeof path)) return;
    platformProfileWrite(path, "State", "CameraActive", active ? "1" : "0");
}
