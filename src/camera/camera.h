// The one camera pose every camera feature reads or writes, the camera mode,
// and the script camera's life: on, off, suspended for driving, recovered
// after an unload. Also the entity operations the camera features share.
// Script fiber only.
#pragma once

#include "camera/shake.h"
#include "game/game_natives.h"

struct CameraPose {
    float x, y, z;           // world metres
    float pitch, yaw, roll;  // degrees
    float fov;               // vertical degrees
};

enum CameraMode : int { CameraModeNone = -1, CameraModeFree = 0, CameraModeSequence = 1 };

// What the camera steps learn each tick from the layers above the camera. The
// main loop fills it; the camera includes none of those layers.
struct CameraContext {
    bool menuOpen = false;     // the menu owns the arrows, shoulders and D-pad; no status line
    bool worldFrozen = false;  // frozen by the user or by an IGCS session
    // The world's speed: the render's while one runs, 0 while frozen, else the
    // slow motion (1 at normal speed).
    float worldSpeed = 1.0f;
    bool rendering = false;
    bool phoneWalks = false;  // the phone moves the camera 1:1 as well as turning it
};

extern CameraPose cameraPose;
// qz(yaw) * qx(pitch) * qy(roll); only the acrobatic rotation reads it.
extern Quaternion cameraOrientation;
extern int cameraMode;  // CameraMode
extern bool freeCameraActive;

struct CameraState {
    int handle = -1;
    bool suspended = false;
    bool rememberedPose = false;
    bool focusSet = false;
    bool playerFrozen = false;
    EntityHandle startPlayer{};
    double renderCheckTime = 0;  // 0: no check pending
    bool lockPosition = false;   // menu "Lock Camera Position"
    bool allowPlayerMove = false;
    bool playerDrivenByAi = false;  // auto drive has the player's car: never freeze the player
    // Follow (flight)
    bool attached = false;
    EntityHandle attachedEntity{};
    Vector3 attachOffset{};
    Vector3 lastTargetPosition{};
    Vector3 lastTargetRotation{};  // pitch, roll, yaw
    bool previousValid = false;
    // Sequence lock
    bool lockActive = false;
    EntityHandle lockEntity{};
    Vector3 lockOffset{};
};
extern CameraState camera;

// --- Camera modes -------------------------------------------------------------
// Sequence mode lives above the camera: its switches are the camera hooks'
// (camera_hooks.h). Without them there is no Sequence mode.
bool sequenceModeOn();
// The "Camera Mode" switch: whatever runs is wound down first, so each mode
// starts clean; a mode the game refused a camera for ends as None.
void setCameraMode(int mode);  // CameraMode
// Sequence mode and the free camera off, whichever is on (the pad's LB + B).
void leaveCameraModes();

void cameraOn();
void cameraOff();
void recoverCameraAfterUnload();
void suspendCameraForDriving();
void resumeCameraAfterDriving();

void getCameraPose(float& x, float& y, float& z, float& pitch, float& yaw, float& roll);
void setCameraPose(float x, float y, float z, float pitch, float yaw, float roll, float fov);
void setSequencePose(float x, float y, float z, float pitch, float yaw, float roll, float fov);
void setSequencePoseAttached(EntityHandle entity, float lx, float ly, float lz, float pitch,
                             float yaw, float roll, float fov);
void releaseSequenceAttachment();
// Pushes the pose (plus the sequence shake of this step) to the script camera.
void applyCameraPose(const ShakeOffsets& shakeStep);
// The shake last pushed to the game on top of the pose: the game renders the
// pose plus these.
const ShakeOffsets& shownShakeOffsets();
void rebuildCameraOrientation();

// Talk to the game (with a handle) and hand the same values to the smooth driver.
void setCameraPosition(float x, float y, float z);
void setCameraRotation(float pitch, float roll, float yaw);
void setCameraFov(float fov);
void attachCamera(EntityHandle entity, Vector3 offset);
void detachCamera();

// Steps of every push: the streaming focus, then the player control.
void cameraStreamingFocus();
void cameraPlayerControl();
// The render check half a second after cameraOn; first step of each flight.
void cameraRenderCheck();

// Quick actions of the Misc page.
void snapCameraToPlayer();
void levelHorizon();
void movePlayerToCamera();

// --- Entities -----------------------------------------------------------------
// The plain entity natives are in game/game_natives.h; these need the
// camera's settings or the rotation unit.
EntityHandle followTarget();  // by [Follow] Mode
Vector3 entityRotation(EntityHandle entity);  // (pitch, roll, yaw) in degrees
// Degrees to the unit the rotation natives take (radians until the probe says degrees).
Vector3 rotationToGameUnits(float pitch, float roll, float yaw);
Vector3 rotationFromGameUnits(Vector3 raw);


