// World speed, freezing and the full pause: the state the camera reads.
// Script fiber, except worldSpeedLogging, which the input thread reads.
#pragma once

#include <atomic>

struct WorldSpeedState {
    bool worldFrozen = false;      // the freeze key and the menu
    bool igcsWorldFrozen = false;  // an IGCS session froze the world
    float slowMotion = 1.0f;       // 0.05..1, not saved
};
extern WorldSpeedState worldSpeed;
extern std::atomic<bool> worldSpeedLogging;
