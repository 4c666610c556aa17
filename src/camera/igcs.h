// IGCS camera tools: the IGCS Connector found in the process, the camera-tools
// buffer written each tick, and the screenshot sessions its calls drive, which
// move the camera by offsets on top of the pose. The Connector calls in on a
// thread of its choosing; everything else runs on the script fiber.
#pragma once

#include <cstddef>
#include <cstdint>

// The script fiber's view, taken from what the Connector's calls changed once
// per tick (igcsSessionStep); the flight, the status line and the pages read it.
struct IgcsState {
    bool connected = false;
    bool sessionActive = false;
    float offsetX = 0, offsetY = 0, offsetZ = 0;
    float offsetPitch = 0, offsetYaw = 0, offsetRoll = 0;
    bool reattachMark = false;  // re-attach at the remembered offset once the session ends
};
extern IgcsState igcs;

// cameraOn: a new camera starts where the pose is, whatever a session moved.
void clearIgcsOffsets();

// What a session does to the world, which lives beside the camera, goes
// through the camera hooks' holdWorld and releaseWorld (camera_hooks.h).

// --- The Connector's calls (any thread) ------------------------------------
// 0 started, 1 the free camera is off, 3 a session is already active.
int32_t igcsStartScreenshotSession(uint8_t type);
void igcsEndScreenshotSession();
void igcsMoveCameraPanorama(float stepRadians);
void igcsMoveCameraMultishot(float side, float vertical, float fov, bool fromStart);

// --- Script fiber ----------------------------------------------------------
// Before the camera steps of each tick: takes the session's changes (its start
// and end, the offsets, a multishot's FOV), saves or restores the FOV and the
// world around a session, and tells the Connector's calls the pose they turn.
void igcsSessionStep();
// Tick step after the status line: finds the Connector (every 2 s until it is
// found, never in Sequence mode) and writes the camera-tools buffer.
void igcsTick(uint64_t nowMs);

// The buffer as this plug-in writes it; the layout is the Connector's.
constexpr size_t kCameraToolsBufferBytes = 84;
struct CameraToolsValues {
    bool cameraEnabled, sessionActive;
    float fov;
    float x, y, z;
    float pitch, yaw, roll;  // degrees
};
void writeCameraToolsBuffer(uint8_t* out, const CameraToolsValues& values);

// Tests: no Connector, no session, nothing saved.
void resetIgcs();
