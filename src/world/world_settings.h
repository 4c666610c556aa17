// World and auto drive settings, bound to [World] and [AutoDrive].
#pragma once

struct AutoDriveSettings {
    int destination = 1;  // 0 the waypoint, 1 anywhere
    float speed = 15.0f;  // m/s
};
extern AutoDriveSettings autoDriveSettings;

enum HideGameHud { HideGameHudOff = 0, HideGameHudWhileCameraUp = 1, HideGameHudAlways = 2 };

struct WorldSettings {
    bool hidePlayer = true;
    int hideGameHud = HideGameHudWhileCameraUp;
    bool showInfoOverlay = false;
    int freezeMethod = 0;  // 0 time scale 0, 1 full pause
};
extern WorldSettings worldSettings;
