// "Quillow.ini": loading, saving and resetting walk the table the plug-in
// hands in at start-up. Script fiber only.
#include "core/settings.h"

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/platform.h"

struct SettingDefault {
    float f;
    int i;
    bool b;
};
static_assert(sizeof(SettingDefault) == 12);

static struct {
    const SettingEntry* table = nullptr;
    int count = 0;
    std::vector<SettingDefault> defaults;
} g_settings;

void useSettingsTable(const SettingEntry* table, int count) {
    g_settings.table = table;
    g_settings.count = table ? count : 0;
    g_settings.defaults.clear();
}

const SettingEntry* settingsTable() { return g_settings.table; }
int settingsCount() { return g_settings.count; }

// The installed rows, for range-for.
struct TableRows {
    const SettingEntry* begin() const { return g_settings.table; }
    const SettingEntry* end() const { return g_settings.table + g_settings.count; }
};
static TableRows tableRows() { return TableRows{}; }

// "Quillow.ini" in the plug-in folder; "" when that folder is unknown: a bare
// name would land in the Windows folder, so then nothing is read or written.
static std::string settingsPath() {
    const char* folder = pluginFolder();
    if (!folder[0]) return "";
    return std::string(folder) + "Quillow.ini";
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
    std::string path = settingsPath();
    if (path.empty() || !platformFileExists(path.c_str())) return;
    for (const SettingEntry& entry : tableRows()) {
        char text[64];
        size_t n = platformProfileRead(path.c_str(), entry.section, entry.key, text, sizeof text);
        if (n == 0 || text[0] == 0) continue;
        applySettingText(entry, text);
    }
    logLine("settings: loaded %s", path.c_str());
}

bool saveSettings() {
    std::string path = settingsPath();
    if (path.empty()) return false;
    bool saved = true;
    for (const SettingEntry& entry : tableRows()) {
        char text[64];
        formatSetting(entry, text, sizeof text);
        if (!platformProfileWrite(path.c_str(), entry.section, entry.key, text)) saved = false;
    }
    return saved;
}

const char* saveSettingsOutcome(bool saved) {
    if (saved) return "Settings saved";
    if (!pluginFolder()[0]) return "Settings not saved: the plug-in folder is unknown";
    return "Settings not saved: the file is read-only or locked";
}

void snapshotSettingDefaults() {
    g_settings.defaults.clear();
    for (const SettingEntry& entry : tableRows()) {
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
    if (g_settings.count == 0 || g_settings.defaults.size() != (size_t)g_settings.count) return;
    for (int i = 0; i < g_settings.count; i++) {
        const SettingEntry& entry = g_settings.table[i];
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
    std::string path = settingsPath();
    if (path.empty()) return false;
    return platformProfileReadInt(path.c_str(), "State", "CameraActive", 0) != 0;
}

void writeCameraActiveFlag(bool active) {
    std::string path = settingsPath();
    if (path.empty()) return;
    platformProfileWrite(path.c_str(), "State", "CameraActive", active ? "1" : "0");
}
