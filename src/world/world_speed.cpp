// World speed. Script fiber only; the full pause hands its resume to the input
// thread (the script loop stops while the game is paused) and takes it back here.
#include "world/world_speed.h"

#include "camera/camera.h"
#include "core/key_settings.h"
#include "core/log.h"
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
    kSetTimeScale = 0xAF7AB7A9697D509Full,
    kPauseGame = 0xD74E21B50513F772ull,
    kFrameCounter = 0x030EFF3E882056A7ull,
    kSetEntityVisible = 0x37B27ED0E86B4B03ull,
    kDisplayHud = 0xE51744387071BD00ull,
};

constexpr int kFullPauseTicks = 3;
constexpr double kKeyBlockAfterPause = 0.6;  // s: the resume press must not freeze again
constexpr int kHudResendTicks = 30;

float effectiveWorldSpeed(const RenderSpeed& render) {
    if (render.rendering) return render.timeScale;
    if (worldSpeed.worldFrozen || worldSpeed.igcsWorldFrozen) return 0.0f;
    return worldSpeed.slowMotion;
}

// --- Natives ------------------------------------------------------------------

static void setTimeScale(float scale) {
    nativeBegin(kSetTimeScale);
    nativePushFloat(scale);
    nativeInvoke();
}

static void pauseGame(bool paused) {
    nativeBegin(kPauseGame);
    nativePushBool(paused);
    nativeInvoke();
}

static uint32_t gameFrameCounter() {
    nativeBegin(kFrameCounter);
    return (uint32_t)resultInt(nativeInvoke());
}

static void setEntityVisible(EntityHandle entity, bool visible) {
    nativeBegin(kSetEntityVisible);
    nativePushHandle(entity);
    nativePushBool(visible);
    nativeInvoke();
}

static void displayGameHud(bool shown) {
    nativeBegin(kDisplayHud);
    nativePushBool(shown);
    nativeInvoke();
}

// --- Full pause -------------------------------------------------------------------

static void endFullPause(bool byKey) {
    WorldSpeedState& w = worldSpeed;
    pauseGame(false);
    w.fullPauseActive = false;
    disarmFullPauseWatch();
    setDrawingSuppressed(false);
    if (worldSettings.freezeMethod == FreezeFullPause) w.worldFrozen = false;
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
    w.fullPauseFrameAtStart = gameFrameCounter();
    logLine("freeze: full pause (camera holds); freeze key 0x%02X or menu key resumes",
            (unsigned)keySettings.freezeKey);
}

static void fullPauseStep() {
    WorldSpeedState& w = worldSpeed;
    if (w.fullPauseActive) {
        // Either key resumed it, or the game ran again by other means (its own
        // pause menu): two frames or more since the pause began.
        bool byKey = takeUnpauseRequest();
        uint32_t frames = gameFrameCounter();
        if (byKey || frames - w.fullPauseFrameAtStart > 1) endFullPause(byKey);
    } else if (w.worldFrozen && worldSettings.freezeMethod == FreezeFullPause &&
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
static void timeScaleStep(const RenderSpeed& render) {
    WorldSpeedState& w = worldSpeed;
    float speed = effectiveWorldSpeed(render);
    if (speed < 0.999f) {
        setTimeScale(speed);
        w.timeScaleApplied = true;
    } else if (w.timeScaleApplied) {
        setTimeScale(1.0f);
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

static bool gameHudShouldHide(const RenderSpeed& render) {
    bool cameraUp = (freeCameraActive || cameraMode == CameraModeSequence) && !camera.suspended;
    int setting = worldSettings.hideGameHud;
    return render.rendering || setting == HideGameHudAlways ||
           (setting == HideGameHudWhileCameraUp && cameraUp);
}

// The native goes on the first hidden tick and every 30th after it, as the
// game shows its HUD again on its own.
static void hideGameHudStep(const RenderSpeed& render) {
    WorldSpeedState& w = worldSpeed;
    bool hide = gameHudShouldHide(render);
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

void worldTick(const RenderSpeed& render) {
    fullPauseStep();
    timeScaleStep(render);
    clockHoldStep();
    hidePlayerStep();
    hideGameHudStep(render);
}
