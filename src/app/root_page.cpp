// The root page, at the bottom of the page stack: the camera mode and the
// layout that goes with it, and the Appearance pages every layout links to.
// Script fiber only; called by the menu driver.
#include "app/root_page.h"

#include <cmath>

#include "camera/camera.h"
#include "camera/camera_pages.h"
#include "clips/clip_pages.h"
#include "core/key_settings.h"
#include "core/settings.h"
#include "menu/menu.h"
#include "menu/menu_settings.h"
#include "phone/phone_pages.h"
#include "render/render_page.h"
#include "sequence/keyframe_edit.h"
#include "sequence/playback.h"
#include "sequence/sequence.h"
#include "sequence/sequence_pages.h"
#include "world/world_pages.h"

// --- Root page ----------------------------------------------------------------

enum RootMode { RootOff = 0, RootFreeCamera = 1, RootSequence = 2 };
static const char* const kModeNames[] = {"Off", "Free Camera", "Camera Sequence"};

static int currentRootMode() {
    if (sequenceModeOn()) return RootSequence;
    if (freeCameraActive) return RootFreeCamera;
    return RootOff;
}

// The toast names the mode asked for even when the game refused the camera:
// the root page's next layout shows what really happened.
static struct {
    int goToKeyframe = 1;  // the "Go to Keyframe" row's index, from 1
} g_rootPage;

static void switchCameraMode(int mode) {
    static const CameraMode kModes[] = {CameraModeNone, CameraModeFree, CameraModeSequence};
    static const char* const kStatus[] = {"Camera off", "Free Camera", "Camera Sequence"};
    setCameraMode(kModes[mode]);
    menuToast("%s", kStatus[mode]);
}

static void sceneLinks(MenuFrame& f) {
    f.link("World & Scene", worldScenePage, "Time, weather, auto drive, HUD, player visibility.");
    f.link("Appearance", appearancePage, "Menu position, size and colours.");
}

static void freeCameraRows(MenuFrame& f) {
    f.header("");
    f.link("Movement", movementPage, "Speed, sensitivity, locks, drone and follow.");
    f.link("Lens", lensPage, "Field of view and roll.");
    f.link("Camera Effects", cameraEffectsPage, "Procedural handheld shake.");
    f.link("Misc", miscPage, "Player linkage and quick actions.");
    f.link("Phone Camera", phoneCameraPage,
           "Use your phone as a handheld camera (Chrome + AR) and record takes.");
    sceneLinks(f);
    f.header("");
    if (f.button("Save Settings", "Writes Quillow.ini next to the .asi.")) {
        bool saved = saveSettings();
        menuToast("%s", saveSettingsOutcome(saved));
    }
}

// Capture, transport, scrub and jump, then the sequence pages.
static void sequenceRows(MenuFrame& f) {
    f.header("");
    if (f.button("Capture Pose",
                 "Adds a keyframe from the camera at the playhead (or 2 s after the last one).",
                 keyName(keySettings.addKeyframe))) {
        int index = capturePose();
        menuToast("Keyframe %d added", index);
    }
    if (f.button(isPlaying() ? "Pause" : "Play", "Play / pause the sequence.",
                 keyName(keySettings.playPause)))
        togglePlayback();
    if (f.button("Stop", "Stop and go back to the start.", keyName(keySettings.stop))) {
        stopPlayback();
        menuToast("Stopped");
    }
    Sequence* s = activeSequence();
    float playhead = getPlayhead();
    float end = std::fmax(0.1f, s ? sequenceDuration(*s, clipTimelineEnd()) : 0.0f);
    if (f.sliderFloat("Scrub Time (s)", playhead, 0.0f, end, 0.05f, "%.2f",
                      "Move the playhead (Shift = 0.5 s steps)."))
        seekPlayhead(playhead);
    int count = s ? (int)s->poses.size() : 0;
    if (count > 0) {
        int& index = g_rootPage.goToKeyframe;
        if (index > count) index = count;
        if (f.sliderInt("Go to Keyframe", index, 1, count, 1, "%d",
                        "Jump the playhead to a keyframe."))
            seekPlayhead(s->poses[(size_t)(index - 1)].t);
    }
    f.header("");
    f.link("Pose Keyframes", poseKeyframesPage, "Add, edit, re-time and move the camera keyframes.");
    f.link("Effect Events", effectEventsPage, "Shake changes that fire (or ramp) at set times.");
    f.link("Playback Settings", playbackSettingsPage, "Loop, speed, close loop, markers.");
    f.link("Entity Lock (Follow)", entityLockPage,
           "Anchor the camera path to a moving ped or vehicle.");
    f.link("Vehicle Clip", vehicleClipPage, "Record cars you drive and replay them on this timeline.");
    f.link("Phone Camera", phoneCameraPage,
           "Use your phone as a handheld camera (Chrome + AR); takes become sequences.");
    f.link("Sequences", sequencesPage, "New, save, switch, delete.");
    f.link("Render to Images", renderToImagesPage,
           "Play the sequence in slow motion and save every frame through ReShade.");
    sceneLinks(f);
}

static void offRows(MenuFrame& f) {
    f.header("");
    sceneLinks(f);
}

void rootPage(MenuFrame& f) {
    // The layout follows the mode as it stood when the page began: a switch made
    // on this tick shows from the next one.
    int mode = currentRootMode();
    f.subtitle = kModeNames[mode];
    int picked = mode;
    if (f.choice("Camera Mode", picked, kModeNames, 3, "Switch the active camera mode."))
        switchCameraMode(picked);
    switch (mode) {
    case RootFreeCamera: freeCameraRows(f); break;
    case RootSequence: sequenceRows(f); break;
    default: offRows(f); break;
    }
}

// --- Appearance ------------------------------------------------------------------

void appearancePage(MenuFrame& f) {
    f.subtitle = "Appearance";
    f.link("Menu Layout", menuLayoutPage, "Where the menu sits and how big it is.");
    f.link("Menu Colours", menuColoursPage, "Accent, panel, text and selected-row colours.");
    f.link("Sequence Markers", sequenceMarkersPage, "Keyframe markers and the path line.");
    f.header("");
    // Writes every setting, not only [UI]: the file has one save.
    if (f.button("Save Appearance to INI", "Writes Quillow.ini ([UI]).")) {
        bool saved = saveSettings();
        menuToast("%s", saved ? "Appearance saved" : saveSettingsOutcome(false));
    }
}

// The drawing reads these every frame, so a change shows on the next one.
void menuLayoutPage(MenuFrame& f) {
    f.subtitle = "Menu Layout";
    f.sliderFloat("Menu Position X", uiSettings.menuPosX, 0.0f, 0.8f, 0.005f, "%.3f");
    f.sliderFloat("Menu Position Y", uiSettings.menuPosY, 0.0f, 0.6f, 0.005f, "%.3f");
    f.sliderFloat("Menu Scale", uiSettings.menuScale, 0.5f, 2.0f, 0.05f, "%.2f");
}

void menuColoursPage(MenuFrame& f) {
    f.subtitle = "Menu Colours";
    UiSettings& u = uiSettings;
    f.colourRgb("Accent (bars, outline, checkboxes)", "Accent", u.accentR, u.accentG, u.accentB);
    f.colourRgb("Background (panel)", "Bg", u.bgR, u.bgG, u.bgB);
    f.colourRgb("Text", "Text", u.textR, u.textG, u.textB);
    f.colourRgb("Selected Row", "Selected Bg", u.selR, u.selG, u.selB);
    f.colourRgb("Selected Text", "Selected Text", u.selTextR, u.selTextG, u.selTextB);
}
