// The phone's pose stream driving the free camera: the jitter buffer that
// picks a pose slightly in the past, and the drive step that maps the phone's
// motion and heading onto the camera pose. Script fiber only; the pose buffer
// is read under phoneLock.
#pragma once

#include <cstdint>

#include "camera/camera.h"
#include "phone/phone_link.h"

struct PhoneDriveState {
    float phoneFov = -1;  // the phone's F message; <= 0: none yet
    bool recenterRequest = false;
    bool phoneDriving = false;  // the phone drove the camera on the last drive step
    bool phoneStalled = false;  // no new pose for more than kStallMs
    bool referenceValid = false;
    float yawOffset = 0;  // degrees between the phone's heading and the camera's
    bool previousHold = false;
    // The last accepted tracked pose in game axes.
    bool previousValid = false;
    double previousX = 0, previousY = 0, previousZ = 0, previousT = 0;
    uint32_t previousResetCount = 0;
    float remainderX = 0, remainderY = 0, remainderZ = 0;  // scaled motion not yet applied
    double holdBackMs = 0;  // the hold-back in force, for the statistics line
    // How far the phone's time shown lags the PC's clock: the clock offset plus
    // the hold-back, eased toward their current sum so the shown time never
    // jumps (see pickSample).
    bool leadValid = false;
    double leadMs = 0, leadUpdatedMs = 0;
    uint32_t leadResetCount = 0;
    uint32_t stalls = 0;    // since the last statistics line
    float phoneMoved = 0, cameraMoved = 0;  // metres since the last statistics line
};
extern PhoneDriveState phoneDrive;

constexpr double kStallMs = 300;
constexpr double kLostMs = 3000;
constexpr double kHoldBackMaxMs = 250;
// The lead follows a larger value within about kLeadRiseSeconds, a smaller one
// within kLeadFallSeconds; a difference above kLeadSnapMs (a new stream, the
// phone's clock jumping) is taken at once.
constexpr double kLeadRiseSeconds = 0.5, kLeadFallSeconds = 2, kLeadSnapMs = 500;

// The pose from a moment slightly in the past (the hold-back) at nowMs on the
// performance counter, interpolated between its neighbours, and the age of the
// newest pose; false when the buffer is empty.
bool samplePhonePoseAt(double nowMs, PhonePoseSample& out, double& ageMs);
bool samplePhonePose(PhonePoseSample& out, double& ageMs);

// May write the pose for this tick; true when the phone handled the camera
// (also while the stream is stalled or HOLD is down).
bool phoneDriveCamera(float dt, CameraPose& pose);
// The same at nowMs on the performance counter (benchmarks drive their own clock).
bool phoneDriveCameraAt(double nowMs, float dt, CameraPose& pose);
// The same on the free camera's pose: the hook flyCamera is given.
bool phoneDriveCamera(float dt);
// The phone's move mode for this tick: true for walk (the phone moves the camera).
bool phoneMoveModeWalk();
// Back to the state at process start (tests; the settings are left alone).
void resetPhoneDrive();
