// The plug-in's settings table: every section and key of "Quillow.ini", bound
// to the variables of the subsystems that own them. Script fiber only.
#pragma once

struct SettingEntry;

constexpr int kSettingCount = 82;
// Hands the table to the settings engine (core/settings); once at start-up.
void installSettingsTable();
// The table itself, kSettingCount rows in file order.
const SettingEntry* quillowSettingsTable();
