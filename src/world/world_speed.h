// World speed, freezing and the game's full pause, and the per-tick hiding of
// the player character and the game's HUD while a camera is up. Script fiber,
// except worldSpeedLogging, which the input thread reads.
#pragma once

#include <atomic>
#include <cstdint>

struct WorldSpeedState {
    bool worldFrozen = false;      // "Freeze World", and the freeze key
    bool igcsWorldFrozen = false;  // an IGCS session froze the world
    float slowMotion = 1.0f;       // 0.05..1, not saved
    // Full pause.
    bool fullPauseActive = false;  // the game is paused by us
    int fullPauseCountdown = 0;    // ticks left before a requested pause is applied
    uint32_t fullPauseFrameAtStart = 0;
    bool timeScaleApplied = false;  // a time scale below 1 was set and must be put back
    bool playerHiddenByUs = false;
    bool hudHiddenByUs = false;
    int hudResendCounter = 0;  // ticks since the HUD native was last sent while hidden
};
extern WorldSpeedState worldSpeed;
extern std::atomic<bool> worldSpeedLogging;  // "Log World-Speed State"

// What the world needs to know of a render to images, which lives above it.
struct RenderSpeed {
    bool rendering = false;
    float timeScale = 1.0f;  // the render's world speed while it runs
};

// The world's speed as the camera and takes see it: the render's while one
// runs, else 0 while frozen (by the user or an IGCS session), else slowMotion.
float effectiveWorldSpeed(const RenderSpeed& render);
// Once per script tick after the camera steps, and once per render tick: the
// full pause, the time scale, the clock hold, then the player and HUD hiding.
void worldTick(const RenderSpeed& render);
