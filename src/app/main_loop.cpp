// The script: start-up once, then one tick per game frame, each subsystem's
// step in a fixed order. Script fiber only; never blocks except in scriptWait.
#include "app/main_loop.h"

#include <cstdlib>

#include "app/plugin.h"
#include "app/root_page.h"
#include "app/settings_table.h"
#include "camera/camera.h"
#include "camera/camera_hooks.h"
#include "camera/camera_pages.h"
#include "camera/flight.h"
#include "camera/frame_timing.h"
#include "camera/igcs.h"
#include "camera/rotation_units.h"
#include "camera/smooth_driver.h"
#include "camera/status_line.h"
#include "clips/clips.h"
#include "core/key_settings.h"
#include "core/log.h"
#include "core/platform.h"
#include "core/settings.h"
#include "core/version.h"
#include "game/image_probe.h"
#include "input/input.h"
#include "input/pad.h"
#include "menu/menu.h"
#include "overlay/draw.h"
#include "phone/phone_drive.h"
#include "phone/phone_take.h"
#include "phone/phone_tick.h"
#include "render/camera_track.h"
#include "render/render.h"
#include "sequence/markers.h"
#include "sequence/playback.h"
#include "sequence/sequence.h"
#include "sequence/sequence_file.h"
#include "sequence/sequence_hooks.h"
#include "world/auto_drive.h"
#include "world/info_overlay.h"
#include "world/time_scale_probe.h"
#include "world/time_weather.h"
#include "world/world_pages.h"
#include "world/world_speed.h"

// A ghost's spawn and a render's own ticks end in the script's wait, as the
// loop's ticks do.
static void waitOneScriptFrame() { scriptWait(0); }

// An IGCS session's hold on the world, which the camera reaches only through these.
static void igcsHoldsWorld(float speed) { holdWorld(WorldHolderIgcsSession, speed); }
static void igcsReleasesWorld() { releaseWorld(WorldHolderIgcsSession); }

// Shutdown, on the script fiber: everything the plug-in holds in the game goes
// back to it. A render ends at its next tick, a recording stops and a phone
// take is saved, the menu closes, the camera modes go as the menu's Off does,
// then the AI's driving, the clock and the weather, and the world's speed, the
// player and the HUD.
static void releaseGame() {
    if (isRendering()) stopRenderForShutdown();
    if (clipRecording) stopClipRecording();
    if (isTakeRecording()) toggleTake();  // saved as it would be on the phone's stop
    igcsEndScreenshotSession();
    igcsSessionStep();
    if (menuOpen()) closeMenu();  // its input blocking would greet a later start
    leaveCameraModes();
    if (autoDrive.enabled) disableAutoDrive();
    releaseTimeWeather();
    releaseWorldToGame();
    logLine("shutdown: the game is given back");
}

// Start-up, before anything else: a run that could not give the game back
// (no natives at its shutdown) may have left it slowed or its clock held.
static void takeBackWhatALastRunLeft() {
    releaseWorldSpeedAtStart();
    releaseGameClock();
}

// Each lower module's hooks, filled here and nowhere else.
void connectSubsystems() {
    installSettingsTable();
    // The input thread runs the probe's diagnostic and writes the full pause's
    // unpause.
    InputThreadHooks input;
    input.threadStep = probeDiagnosticStep;
    input.unpauseWriter = requestGameUnpause;
    setInputThreadHooks(input);

    DrawHooks draw;
    draw.rendering = isRendering;
    setDrawHooks(draw);

    CameraHooks camera;
    camera.isSequenceMode = isSequenceMode;
    camera.enterSequenceMode = enterSequenceMode;
    camera.leaveSequenceMode = leaveSequenceMode;
    camera.holdWorld = igcsHoldsWorld;
    camera.releaseWorld = igcsReleasesWorld;
    camera.phoneDrive = phoneDriveCamera;
    camera.miscDebugRows = worldDebugRows;
    setCameraHooks(camera);

    // The vehicle clips live above the sequences, which replay, time, draw and
    // clear them through these.
    SequenceHooks sequence;
    sequence.anyClipEnabled = anyClipEnabled;
    sequence.replayClipsAt = replayClipsAt;
    sequence.clipTimelineEnd = clipListTimelineEnd;
    sequence.releaseAllClipControls = releaseAllClipControls;
    sequence.removeGhosts = removeGhosts;
    sequence.drawClipPaths = drawClipPaths;
    sequence.releaseClipVehicles = releaseClipVehicles;
    sequence.exportCameraTrack = exportCameraTrack;  // with the rendering, above the sequences
    setSequenceHooks(sequence);

    // Spawning a ghost waits frame by frame in the script.
    ClipsHooks clips;
    clips.waitOneFrame = waitOneScriptFrame;
    setClipsHooks(clips);

    RenderHooks render;
    render.waitFrame = waitOneScriptFrame;
    render.pauseCameraDriver = smoothDriverSetPaused;
    render.frameSteps = runRenderFrameSteps;
    setRenderHooks(render);

    setScriptRelease(releaseGame);
}

static void startUp() {
    srand((unsigned)(uint32_t)platformTickMs());
    logLine("Quillow %s on %s %06X, game %u", QUILLOW_VERSION_TEXT, "VISE", (unsigned)shimVersion(),
            (unsigned)gameBuild());
    takeBackWhatALastRunLeft();
    padSetUp();
    setUpTimeScaleProbe(gameBuild(), gameImageBase());
    setUpSmoothDriver(gameImageBase());
    connectSubsystems();
    snapshotSettingDefaults();
    loadSettings();
    loadSequencesFromDisk();
    openCaptureChannel();
    menuSetUpWithRoot(rootPage);
    freeCameraActive = false;
    cameraMode = CameraModeNone;
    if (readCameraActiveFlag()) {
        // The last run ended while flying: its camera and frozen player are
        // still in the game.
        recoverCameraAfterUnload();
        logLine("recovered the camera after an unload while flying");
    }
}

static void menuStep() {
    MenuTickResult result = menuTick(MenuModes{freeCameraActive, isSequenceMode()});
    if (result.padExit) leaveCameraModes();
    if (result.clearHighlight) highlightKeyframe(-1);
}

// F freezes while a camera is up, and its freeze goes with the last camera:
// after LB+B or Camera Mode Off the world runs again. A freeze made on the
// "Freeze World" row stays until the row (or F) ends it.
static void freezeKeyStep() {
    if (!freeCameraActive) {
        if (worldHeldBy(WorldHolderFreezeKey)) {
            releaseWorld(WorldHolderFreezeKey);
            logLine("freeze: off, the camera is off");
        }
        return;
    }
    if (menuOpen() || secondsSinceStart() < menuKeyBlockedUntil()) return;
    if (!keyPressed(keySettings.freezeKey)) return;
    bool frozen = !userFreezeOn();
    setUserFreeze(WorldHolderFreezeKey, frozen);
    logLine("freeze: %s by key", frozen ? "on" : "off");
}

CameraContext cameraContextNow() {
    CameraContext c;
    c.menuOpen = menuOpen();
    c.worldFrozen = worldFrozenNow();
    c.worldSpeed = effectiveWorldSpeed();
    c.rendering = isRendering();
    c.phoneWalks = phoneMoveModeWalk();
    return c;
}

// Sequence playback in Sequence mode, else the free camera's flight.
static void cameraStep(const CameraContext& context) {
    if (cameraMode == CameraModeSequence && isSequenceMode()) {
        playbackTick(context);
        drawSequenceOverlay(context);
    } else if (freeCameraActive) {
        flyCamera(context);
    }
}

// One tick. Each subsystem's step is one line here, in this order: input and
// timing first, the menu before the camera, the camera final before anything
// that reads the pose, the smooth driver's publish last.
void runScriptTick() {
    frameTiming();
    inputTick();
    beginDrawFrame();
    rotationUnitProbe();
    // While a vehicle clip records, the recording owns the menu key and the
    // camera: no menu, freeze key, render start, playback or flight.
    const bool recording = clipRecording;
    if (recording) {
        clipRecordTick();
        clipRecordBanner();
        if (clipStopKeysPressed()) stopClipRecording();
    } else {
        menuStep();
        freezeKeyStep();
        renderIfRequested();
    }
    igcsSessionStep();
    const CameraContext context = cameraContextNow();
    if (!recording) cameraStep(context);
    worldTick();
    timeWeatherTick();
    if (!clipRecording) autoDriveTick();
    drawInfoOverlay();
    cameraStatusLine(context);
    igcsTick(platformTickMs());
    phoneTick(context);
    smoothDriverPublish();
}

// A render's tick: the steps of runScriptTick a rendered frame needs, in the
// same order, with the render's camera context and time-lapse clock.
void runRenderFrameSteps() {
    frameTiming();
    inputTick();
    beginDrawFrame();
    playbackTick(renderCameraContext());
    worldTick();
    timeWeatherTickAt(renderClockAfterFrame());
    drawRenderPanel();
}

void scriptMain() {
    startUp();
    for (;;) {
        runScriptTick();
        scriptWait(0);
    }
}
