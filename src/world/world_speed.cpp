// World speed. Script fiber, except worldSpeedLogging. Only the freeze key and
// the menu write the state yet; the main loop hands it to the camera.
#include "world/world_speed.h"

WorldSpeedState worldSpeed;
std::atomic<bool> worldSpeedLogging{false};
