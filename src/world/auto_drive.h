// AI driving of the player's vehicle, to the map waypoint or anywhere, while the
// user films it. Script fiber only.
#pragma once

#include "core/maths.h"
#include "game/natives.h"

struct AutoDriveState {
    bool enabled = false;  // menu "Enabled"; not saved
    const char* status = "Off";
    bool taskActive = false;
    EntityHandle taskVehicle{};
    uint32_t taskStyle = 0xFFFFFFFF;  // none
    int taskDestination = -1;         // AutoDriveDestination of the task; -1 none
    float lastSpeedSent = -1;
    Vector3 lastWaypoint{};
};
extern AutoDriveState autoDrive;

// Once per tick while no vehicle clip records. A task is given only when the
// vehicle, the destination or the waypoint (by more than 5 m) changed; a new
// speed alone goes as a cruise-speed update.
void autoDriveTick();
// "Enabled" on: the next tick gives the task.
void enableAutoDrive();
// "Enabled" off: the player's tasks are cleared if we gave one.
void disableAutoDrive();
// Enabled and driving: the camera must then leave the player free to move.
bool autoDriveActive();
