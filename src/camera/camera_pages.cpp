// The camera pages: Movement, Drone Settings, Follow Target, Lens, Camera
// Effects and Misc. Script fiber only. The pages keep no state of their own;
// every row edits the setting or camera state it names.
#include "camera/camera_pages.h"

#include "camera/camera.h"
#include "camera/camera_hooks.h"
#include "camera/camera_settings.h"
#include "camera/igcs.h"
#include "camera/shake.h"
#include "game/game_natives.h"
#include "input/input.h"
#include "menu/menu.h"


// --- Movement, Drone Settings, Follow Target ------------------------------------

void movementPage(MenuFrame& f) {
    f.subtitle = "Movement";
    CameraSettings& c = cameraSettings;
    f.sliderFloat("Camera Speed", c.speed, 0.1f, 20.0f, 0.1f, "%.1f",
                  "Fly speed. The mouse wheel changes it while flying.");
    f.sliderFloat("Look Sensitivity", c.sensitivity, 0.1f, 5.0f, 0.1f, "%.1f");
    f.toggle("Invert Mouse Y", c.invertMouseY);
    f.sliderFloat("Zoom Speed", c.zoomSpeed, 0.1f, 5.0f, 0.1f, "%.1f",
                  "+/- (or D-pad up/down) while flying.");
    f.sliderFloat("Roll Speed", c.rollSpeed, 0.1f, 5.0f, 0.1f, "%.1f", "Q / E (pad LB / RB).");
    f.toggle("Lock Altitude", c.lockHeight, "Move only horizontally (WASD keeps the altitude).");
    f.toggle("Acrobatic Rotation", c.quaternionEngine,
             "Quaternion rotation: loops and barrel rolls through the zenith.");
    f.link("Drone Settings", droneSettingsPage,
           "Momentum: the camera accelerates, drifts and banks into turns.");
    f.link("Follow Target", followTargetPage,
           "Ride along with the player or the player's vehicle.");
}

void droneSettingsPage(MenuFrame& f) {
    f.subtitle = "Drone Settings";
    DroneSettings& d = droneSettings;
    f.toggle("Drone Mode", d.enabled,
             "Momentum: the camera accelerates, drifts and banks into turns.");
    f.sliderFloat("Drag", d.drag, 0.1f, 15.0f, 0.1f, "%.1f");
    f.sliderFloat("Acceleration", d.acceleration, 1.0f, 60.0f, 0.5f, "%.1f");
    f.sliderFloat("Gravity", d.gravity, 0.0f, 20.0f, 0.5f, "%.1f");
    f.sliderFloat("Banking", d.banking, 0.0f, 60.0f, 1.0f, "%.0f");
    f.sliderFloat("Rotation Smoothing", d.rotSmoothing, 0.5f, 30.0f, 0.5f, "%.1f",
                  "Higher = snappier.");
    f.sliderFloat("FOV Smoothing", d.fovSmoothing, 0.0f, 20.0f, 0.5f, "%.1f");
}

static const char* const kFollowModeNames[] = {"None", "Player", "Player's Vehicle"};

void followTargetPage(MenuFrame& f) {
    f.subtitle = "Follow Target";
    f.choice("Follow Mode", followSettings.mode, kFollowModeNames, 3,
             "The camera moves with this target. Keyframes captured while following ride "
             "along with it.");
    f.toggle("Rigid Mode", followSettings.rigid,
             "Bolted on: the camera also orbits and turns with the target, like a hood cam.");
    const char* target = "-";
    if (followSettings.mode != FollowNone) target = entityExists(followTarget()) ? "found" : "none";
    f.info("Target", target);
}

// --- Lens, Camera Effects ----------------------------------------------------------

void lensPage(MenuFrame& f) {
    f.subtitle = "Lens";
    bool changed = f.sliderFloat("Field of View", cameraPose.fov, 5.0f, 130.0f, 1.0f, "%.0f",
                                 "+/- (or D-pad up/down) while flying.");
    changed |= f.sliderFloat("Lens Roll", cameraPose.roll, -180.0f, 180.0f, 1.0f, "%.0f",
                             "Q / E while flying.");
    // The acrobatic rotation works from the orientation, not from the angles.
    if (changed) rebuildCameraOrientation();
}

static constexpr int kShakeCustom = kShakePresetCount;

void cameraEffectsPage(MenuFrame& f) {
    f.subtitle = "Camera Effects";
    ShakeSettings& s = shakeSettings;
    f.toggle("Enabled", s.enabled);
    // "Custom" has no values of its own; picking it only marks the current ones.
    int preset = s.preset;
    if (f.choice("Preset", preset, kShakePresetNames, kShakePresetCount + 1)) {
        if (preset == kShakeCustom) {
            s.preset = kShakeCustom;
        } else {
            applyShakePreset(preset);
            if (preset > 0) s.enabled = true;
        }
    }
    // Every slider is appended, whichever changed, so the rows never jump.
    bool edited = f.sliderFloat("Base Amplitude", s.amp, 0.0f, 3.0f, 0.05f, "%.2f");
    edited |= f.sliderFloat("Base Frequency (Hz)", s.freq, 0.1f, 20.0f, 0.1f, "%.1f");
    edited |= f.sliderFloat("Speed -> Amplitude", s.speedAmp, 0.0f, 2.0f, 0.05f, "%.2f");
    edited |= f.sliderFloat("Speed -> Frequency", s.speedFreq, 0.0f, 2.0f, 0.05f, "%.2f");
    edited |= f.sliderFloat("Rotation Weight", s.rotWeight, 0.0f, 2.0f, 0.05f, "%.2f");
    edited |= f.sliderFloat("Position Weight", s.posWeight, 0.0f, 2.0f, 0.05f, "%.2f");
    if (edited) s.preset = kShakeCustom;
    f.toggle("Stop When Still", s.stopWhenStill,
             "Fade the shake out while the camera isn't moving.");
    if (f.button("Randomize Pattern")) randomizeShakePattern();
}

// --- Misc ------------------------------------------------------------------------

static const char* const kIgcsWorldNames[] = {"Freeze World", "Slow to 1%", "Leave As Is"};

static const char* igcsConnectorText() {
    if (igcs.connected && igcs.sessionActive) return "session active";
    if (igcs.connected) return "connected";
    return "not found";
}

void miscPage(MenuFrame& f) {
    f.subtitle = "Misc";
    f.toggle("Save Position on Exit", cameraSettings.rememberPosition,
             "Reopen the free camera where you left it.");
    f.toggle("Lock Camera Position", camera.lockPosition,
             "Freeze the camera where it is (input ignored).");
    f.toggle("Allow Player to Move", camera.allowPlayerMove,
             "Let the game keep keyboard input and the player move.");
    if (f.button("Snap Camera to Player")) snapCameraToPlayer();
    if (f.button("Level Horizon (reset roll)")) levelHorizon();
    if (f.button("Move Player to Camera", "Teleport your character to the camera."))
        movePlayerToCamera();

    f.header("IGCS");
    f.info("IGCS Connector", igcsConnectorText());
    f.choice("IGCS Session World", cameraSettings.igcsSessionWorld, kIgcsWorldNames, 3,
             "What the world does during an IGCS screenshot / DOF session. Freeze stops it "
             "completely; the camera stays live.");

    f.header("Overlay");
    f.toggle("Camera HUD Line", cameraSettings.showHud,
             "Status line at the bottom while flying (overlay; not captured).");
    f.info("Mouse", mouseHookInstalled() ? "low-level hook" : "gameplay camera fallback");

    if (PageFn rows = cameraHooks().miscDebugRows) {
        f.header("Debug");
        rows(f);
    }
}
