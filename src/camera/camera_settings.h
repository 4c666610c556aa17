// Free camera, drone, follow and shake settings, bound to [Camera], [Drone],
// [Follow] and [Shake], and the two [World] keys the camera owns.
#pragma once

struct CameraSettings {
    float speed = 1.0f;  // fly speed factor; the wheel changes it
    float sensitivity = 1.0f;
    bool invertMouseY = false;
    float rollSpeed = 1.0f;
    float zoomSpeed = 1.0f;
    bool quaternionEngine = false;  // acrobatic rotation
    bool lockHeight = false;
    bool rememberPosition = false;
    bool showHud = true;  // the camera status line
    bool smoothDrive = true;
    bool streamAroundCamera = true;  // [World] StreamAroundCamera
    int igcsSessionWorld = 0;        // [World] IgcsSessionWorld: 0 freeze, 1 slow to 1 %, 2 leave as is
};
extern CameraSettings cameraSettings;

struct DroneSettings {
    bool enabled = false;
    float drag = 3.0f;
    float acceleration = 15.0f;
    float gravity = 0.0f;
    float banking = 15.0f;
    float rotSmoothing = 8.0f;
    float fovSmoothing = 5.0f;
};
extern DroneSettings droneSettings;

enum FollowMode { FollowNone = 0, FollowPlayer = 1, FollowPlayersVehicle = 2 };

struct FollowSettings {
    int mode = FollowNone;  // FollowMode
    bool rigid = false;
};
extern FollowSettings followSettings;

struct ShakeSettings {
    bool enabled = false;
    int preset = 0;  // 0..4, 5 custom
    float amp = 0.0f;
    float freq = 4.0f;  // Hz
    float speedAmp = 1.0f;
    float speedFreq = 0.5f;
    float rotWeight = 1.0f;
    float posWeight = 1.0f;
    bool stopWhenStill = false;
};
extern ShakeSettings shakeSettings;
