// World speed. Script fiber only; the full pause hands its resume to the input
// thread (the script loop stops while the game is paused) and takes it back here.
#include "world/world_speed.h"

#include "camera/camera.h"
#include "core/key_settings.h"
#include "core/log.h"
#include "game/game_natives.h"
#include "game/natives.h"
#include "input/input.h"
#include "menu/menu.h"
#include "overlay/draw.h"
#include "overlay/hud_client.h"
#include "world/time_scale_probe.h"
#include "world/time_weather.h"
#include "world/world_settings.h"

WorldSpeedState worldSpeed;
std::atomic<bool> worldSpeedLogging{false};

enum : uint64_t {
    kPauseGame = 0xD74E21B50513F772ull,
};

constexpr int kFullPauseTicks = 3;
constexpr double kKeyBlockAfterPause = 0.6;  // s: the resume press must not freeze again
constexpr int kHudResendTicks = 30;

// --- Holds ---------------------------------------------------------------------

void holdWorld(WorldHolder holder, float speed) {
    if (holder < 0 || holder >= kWorldHolders) return;
    worldSpeed.holds[holder] = WorldHold{true, speed};
}

void releaseWorld(WorldHolder holder) {
    if (holder < 0 || holder >= kWorldHolders) return;
    worldSpeed.holds[holder] = WorldHold{};
}

bool worldHeldBy(WorldHolder holder) {
    return holder >= 0 && holder < kWorldHolders && worldSpeed.holds[holder].inForce;
}

bool userFreezeOn() {
    return worldHeldBy(WorldHolderFreezeKey) || worldHeldBy(WorldHolderFreezeRow);
}

void setUserFreeze(WorldHolder by, bool on) {
    if (on) {
        holdWorld(by, 0.0f);
        return;
    }
    releaseWorld(WorldHolderFreezeKey);
    releaseWorld(WorldHolderFreezeRow);
}

// A render or a drive being recorded needs the world to run.
static bool freezesSetAside() {
    return worldHeldBy(WorldHolderRender) || worldHeldBy(WorldHolderClipRecording);
}

bool userFreezeInForce() { return userFreezeOn() && !freezesSetAside(); }

bool worldFrozenNow() { return effectiveWorldSpeed() <= 0.0f; }

float effectiveWorldSpeed() {
    const WorldSpeedState& w = worldSpeed;
    if (worldHeldBy(WorldHolderRender)) return w.holds[WorldHolderRender].speed;
    float speed = w.slowMotion;
    if (worldHeldBy(WorldHolderClipRecording)) return speed;
    for (WorldHolder cap : {WorldHolderFreezeKey, WorldHolderFreezeRow, WorldHolderIgcsSession})
        if (worldHeldBy(cap) && w.holds[cap].speed < speed) speed = w.holds[cap].speed;
    return speed;
}

// --- Natives ------------------------------------------------------------------

static void pauseGame(bool paused) {
    nativeBegin(kPauseGame);
    nativePushBool(paused);
    nativeInvoke();
}

// --- Full pause -------------------------------------------------------------------

static void endFullPause(bool byKey) {
    WorldSpeedState& w = worldSpeed;
    pauseGame(false);
    w.fullPauseActive = false;
    disarmFullPauseWatch();
    setDrawingSuppressed(false);
    if (worldSettings.freezeMethod == FreezeFullPause) setUserFreeze(WorldHolderFreezeRow, false);
    setMenuKeyBlockedUntil(secondsSinceStart() + kKeyBlockAfterPause);
    logLine("freeze: full pause ended%s", byKey ? " (key)" : "");
}

// The menu and the overlay leave the picture first; the game pauses on the
// third tick of the request, with nothing of ours on screen.
static void prepareFullPause() {
    WorldSpeedState& w = worldSpeed;
    if (w.fullPauseCountdown == 0) {
        w.fullPauseCountdown = kFullPauseTicks;
        closeMenu();
        setDrawingSuppressed(true);
    }
    if (--w.fullPauseCountdown > 0) return;
    armFullPauseWatch(keySettings.freezeKey, keySettings.menuKey);
    pauseGame(true);
    w.fullPauseActive = true;
    w.fullPauseFrameAtStart = (uint32_t)gameFrameCount();
    logLine("freeze: full pause (camera holds); freeze key 0x%02X or menu key resumes",
            (unsigned)keySettings.freezeKey);
}

static void fullPauseStep() {
    WorldSpeedState& w = worldSpeed;
    if (w.fullPauseActive) {
        // Either key resumed it, or the game ran again by other means (its own
        // pause menu): two frames or more since the pause began.
        bool byKey = takeUnpauseRequest();
        uint32_t frames = (uint32_t)gameFrameCount();
        if (byKey || frames - w.fullPauseFrameAtStart > 1) endFullPause(byKey);
    } else if (userFreezeInForce() && worldSettings.freezeMethod == FreezeFullPause &&
               timeScaleProbeOn()) {
        prepareFullPause();
    } else if (w.fullPauseCountdown != 0) {  // withdrawn during the countdown
        w.fullPauseCountdown = 0;
        setDrawingSuppressed(false);
    }
}

// --- Time scale ------------------------------------------------------------------

// Below 1 it is sent every tick (the game may put its own back); 1 is sent once.
// With Full Pause chosen the world is at scale 0 as well, while the pause is
// prepared and where the game build has no probe.
static void timeScaleStep() {
    WorldSpeedState& w = worldSpeed;
    float speed = effectiveWorldSpeed();
    if (speed < 0.999f) {
        setGameTimeScale(speed);
        w.timeScaleApplied = true;
    } else if (w.timeScaleApplied) {
        setGameTimeScale(1.0f);
        w.timeScaleApplied = false;
    }
}

// --- Hiding ------------------------------------------------------------------------

// An all-zero player (none yet, or a failed native) skips the step and keeps
// what we remember.
static void hidePlayerStep() {
    WorldSpeedState& w = worldSpeed;
    EntityHandle player = playerCharacter();
    if (player.isNone()) return;
    if (worldSettings.hidePlayer && freeCameraActive && !camera.suspended) {
        setEntityVisible(player, false);
        w.playerHiddenByUs = true;
    } else if (w.playerHiddenByUs) {
        setEntityVisible(player, true);
        w.playerHiddenByUs = false;
    }
}

static bool gameHudShouldHide() {
    bool cameraUp = (freeCameraActive || cameraMode == CameraModeSequence) && !camera.suspended;
    int setting = worldSettings.hideGameHud;
    return worldHeldBy(WorldHolderRender) || setting == HideGameHudAlways ||
           (setting == HideGameHudWhileCameraUp && cameraUp);
}

// The native goes on the first hidden tick and every 30th after it, as the
// game shows its HUD again on its own.
static void hideGameHudStep() {
    WorldSpeedState& w = worldSpeed;
    bool hide = gameHudShouldHide();
    setGameHudHidden(hide);
    logHudStats();
    if (!hide) {
        if (w.hudHiddenByUs) displayGameHud(true);
        w.hudHiddenByUs = false;
        return;
    }
    if (!w.hudHiddenByUs || ++w.hudResendCounter >= kHudResendTicks) {
        displayGameHud(false);
        w.hudResendCounter = 0;
    }
    w.hudHiddenByUs = true;
}

// --- Tick ---------------------------------------------------------------------------

void worldTick() {
    fullPauseStep();
    timeScaleStep();
    clockHoldStep();
    hidePlayerStep();
    hideGameHudStep();
}

void releaseWorldSpeedAtStart() { setGameTimeScale(1.0f); }

void releaseWorldToGame() {
    WorldSpeedState& w = worldSpeed;
    if (w.fullPauseActive) {
        pauseGame(false);
        disarmFullPauseWatch();
        logLine("freeze: full pause ended (shutdown)");
    }
    if (w.fullPauseCountdown != 0 || w.fullPauseActive) setDrawingSuppressed(false);
    // Sent whether or not we think we set it: the game must run when we go.
    setGameTimeScale(1.0f);
    EntityHandle player = playerCharacter();
    if (w.playerHiddenByUs && !player.isNone()) setEntityVisible(player, true);
    setGameHudHidden(false);
    if (w.hudHiddenByUs) displayGameHud(true);
    w = WorldSpeedState{};
}
