// The world-speed step comes later; the state exists so the camera and the
// status line read it through their real call sites.
#include "world/world_speed.h"

WorldSpeedState worldSpeed;
std::atomic<bool> worldSpeedLogging{false};
