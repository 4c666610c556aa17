// The plug-in's settings table, in file order. Only this file knows every
// subsystem's settings; the engine in core/ walks whatever table it is given.
#include "app/settings_table.h"

#include "camera/camera_settings.h"
#include "core/key_settings.h"
#include "core/settings.h"
#include "menu/menu_settings.h"
#include "phone/phone_settings.h"
#include "render/render_settings.h"
#include "sequence/sequence_settings.h"
#include "world/world_settings.h"

#define F(section, key, var) {section, key, SettingType::Float, &(var)}
#define I(section, key, var) {section, key, SettingType::Int, &(var)}
#define B(section, key, var) {section, key, SettingType::Bool, &(var)}

static const SettingEntry kSettingsTable[] = {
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
    B("World", "StreamAroundCamera", cameraSettings.streamAroundCamera),
    B("World", "ShowInfoOverlay", worldSettings.showInfoOverlay),
    I("World", "IgcsSessionWorld", cameraSettings.igcsSessionWorld),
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
    I("Keys", "Undo", keySettings.undo),
    I("Keys", "Redo", keySettings.redo),
};
static_assert(sizeof kSettingsTable / sizeof kSettingsTable[0] == kSettingCount);

#undef F
#undef I
#undef B

const SettingEntry* quillowSettingsTable() { return kSettingsTable; }

void installSettingsTable() { useSettingsTable(kSettingsTable, kSettingCount); }
