// World and auto drive settings, bound to [World] and [AutoDrive].
#pragma once

enum AutoDriveDestination { AutoDriveToWaypoint = 0, AutoDriveAnywhere = 1 };

struct AutoDriveSettings {
    int destination = AutoDriveAnywhere;  // AutoDriveDestination
    float speed = 15.0f;                  // m/s
};
extern AutoDriveSettings autoDriveSettings;

enum HideGameHud { HideGameHudOff = 0, HideGameHudWhileCameraUp = 1, HideGameHudAlways = 2 };
enum FreezeMethod { FreezeTimeScaleZero = 0, FreezeFullPause = 1 };

struct WorldSettings {
    bool hidePlayer = true;
    int hideGameHud = HideGameHudWhileCameraUp;
    bool showInfoOverlay = false;
    int freezeMethod = FreezeTimeScaleZero;
};
extern WorldSettings worldSettings;
