// What the camera features learn of the layers above them: one set of calls
// the main loop hands in once at start-up (tests hand in their own). Each may
// be null: then there is no Sequence mode, an IGCS session leaves the world
// alone, no phone drives the camera and Misc shows no debug rows.
#pragma once

struct MenuFrame;

struct CameraHooks {
    // Sequence mode lives above the camera.
    bool (*isSequenceMode)() = nullptr;
    void (*enterSequenceMode)() = nullptr;  // turns the free camera on when it is off
    void (*leaveSequenceMode)() = nullptr;  // turns the free camera off when it is on
    // What an IGCS session does to the world, which lives beside the camera.
    // The session holds the world only while the free camera is on.
    void (*holdWorld)(float speed) = nullptr;  // the session's hold: 0 freezes, else at most speed
    void (*releaseWorld)() = nullptr;          // the session lets go of the world
    // The phone's turn to drive the flying camera: true when it wrote the pose
    // this tick.
    bool (*phoneDrive)(float dt) = nullptr;
    // Rows shown under Misc's "Debug" header (left out while there are none).
    void (*miscDebugRows)(MenuFrame& frame) = nullptr;
};

void setCameraHooks(const CameraHooks& hooks);
const CameraHooks& cameraHooks();
