// The one camera pose every camera feature reads or writes, the camera mode,
// and the script camera's life: on, off, suspended for driving, recovered
// after an unload. Also the entity operations the camera features share.
// Script fiber only.
#pragma once

#include "host/natives.h"

struct CameraPose {
    float x, y, z;           // world metres
    float pitch, yaw, roll;  // degrees
    float fov;               // vertical degrees
};

struct Quaternion {
    float w, x, y, z;
};

enum CameraMode : int { CameraModeNone = -1, CameraModeFree = 0, CameraModeSequence = 1 };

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
void applyCameraPose();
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
EntityHandle playerCharacter();
EntityHandle playerVehicle();
EntityHandle followTarget();  // by [Follow] Mode
bool entityExists(EntityHandle entity);
bool sameEntity(EntityHandle a, EntityHandle b);
Vector3 entityPosition(EntityHandle entity);
Vector3 entityRotation(EntityHandle entity);  // (pitch, roll, yaw) in degrees
Vector3 entityOffsetToWorld(EntityHandle entity, Vector3 offset);
Vector3 worldToEntityOffset(EntityHandle entity, Vector3 position);
// Degrees to the unit the rotation natives take (radians until the probe says degrees).
Vector3 rotationToGameUnits(float pitch, float roll, float yaw);
Vector3 rotationFromGameUnits(Vector3 raw);

// The game's own camera: position, and rotation (pitch, roll, yaw) as the game gives it.
Vector3 gameCameraPosition();
Vector3 gameCameraRotationRaw();

// Angle into (-180, 180] by whole turns; non-finite values give 0.
float wrapDegrees(float angle);

constexpr float kDegToRad = 0.017453292f;
constexpr float kRadToDeg = 57.2957763671875f;
// Hamilton product, and the turn by degrees about the camera's x (0), y (1) or z (2) axis.
Quaternion quaternionProduct(Quaternion a, Quaternion b);
Quaternion axisTurn(int axis, float degrees);
