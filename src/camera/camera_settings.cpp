#include "camera/camera_settings.h"

CameraSettings cameraSettings;
DroneSettings droneSettings;
FollowSettings followSettings;
ShakeSettings shakeSettings;
