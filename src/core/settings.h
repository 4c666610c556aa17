// "Quillow.ini": one table binds every section and key to a program variable.
// This is the engine; the plug-in hands it the table at start-up.
// Script fiber only; other threads may read the bound variables between ticks.
#pragma once

#include <cstddef>

enum class SettingType { Float = 0, Int = 1, Bool = 2 };

struct SettingEntry {
    const char* section;
    const char* key;
    SettingType type;
    void* variable;  // float, int or bool, by type
};

// The rows that loading, saving and resetting walk, in file order. A new table
// drops the defaults taken of the old one.
void useSettingsTable(const SettingEntry* table, int count);
const SettingEntry* settingsTable();
int settingsCount();

// Takes the current values as the defaults that resetSettingsToDefaults restores.
void snapshotSettingDefaults();
// Without a known plug-in folder the file is neither read nor written: loading
// keeps the values, saving fails and the camera flag reads as off.
void loadSettings();
// Writes all entries; false when any write failed (read-only or locked file)
// or the plug-in folder is unknown.
bool saveSettings();
// What the save rows show for a save's result.
const char* saveSettingsOutcome(bool saved);
void resetSettingsToDefaults();

bool readCameraActiveFlag();
void writeCameraActiveFlag(bool active);

// Text to value as the file is read. A text that does not convert, or converts
// to a value the type cannot hold (NaN, infinity, beyond float), gives 0.
float parseSettingFloat(const char* text);
int parseSettingInt(const char* text);  // automatic base: "0x70", "112", "0160"
bool parseSettingBool(const char* text);
// Value to text as the file is written ("%.4g"; "0x%02X" in [Keys]; "%d").
void formatSetting(const SettingEntry& entry, char* out, size_t size);
