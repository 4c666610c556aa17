// World speed, freezing and the game's full pause, and the per-tick hiding of
// the player character and the game's HUD while a camera is up. Script fiber,
// except worldSpeedLogging, which the input thread reads.
#pragma once

#include <atomic>
#include <cstdint>

// Who holds the world's speed. Each cause sets and releases only its own hold,
// and the speed the game is given is worked out from the holds in force, so
// no cause has to save and put back what another one set.
enum WorldHolder {
    WorldHolderFreezeKey,      // F while a camera is up; let go when the last camera goes
    WorldHolderFreezeRow,      // "Freeze World" on the Time & Weather page
    WorldHolderClipRecording,  // the world runs for the drive: the freezes are set aside
    WorldHolderRender,         // a render's own speed, over every other hold
    WorldHolderIgcsSession,    // a session's freeze or 1%, while it has a camera
    kWorldHolders
};

struct WorldHold {
    bool inForce = false;
    float speed = 0;  // 0 freezes; the freezes and the session's speed cap slowMotion
};

struct WorldSpeedState {
    WorldHold holds[kWorldHolders];
    float slowMotion = 1.0f;  // 0.05..1, not saved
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

void holdWorld(WorldHolder holder, float speed);
void releaseWorld(WorldHolder holder);
bool worldHeldBy(WorldHolder holder);

// The user's freeze, made by F or by the "Freeze World" row. Switching it off
// by either ends both: the user asked for the world to run. A render or a clip
// recording sets it aside while it runs; it still shows on the row.
bool userFreezeOn();
void setUserFreeze(WorldHolder by, bool on);
// The user's freeze is what the world is given now (no render or recording
// sets it aside).
bool userFreezeInForce();
// Any freeze in force: the user's or an IGCS session's.
bool worldFrozenNow();

// The world's speed as the camera and takes see it: the render's while one
// runs; slowMotion while a clip records; else 0 while frozen (by the user or
// an IGCS session); else slowMotion, at most a session's 1%.
float effectiveWorldSpeed();
// Once per script tick after the camera steps, and once per render tick: the
// full pause, the time scale, the clock hold, then the player and HUD hiding.
void worldTick();
// Shutdown: gives the game back whatever the world holds in it (the full pause
// ended, time scale 1, the player and the HUD shown) and forgets every hold and
// the slow motion, so that a later init starts from the game's own world.
void releaseWorldToGame();
// Start-up: time scale 1 once, as a run that could not give it back may have
// left the world slowed.
void releaseWorldSpeedAtStart();
