// The phone tick on the script fiber: the server's start and restart, the
// control messages from the phone, the take step, the statistics line and the
// status sent back to the phone. Never waits; reaches the server thread only
// through phoneLink.
#pragma once

#include "camera/camera.h"
#include "core/log.h"

// Once per script tick, after the camera pose is final.
void phoneTick(const CameraContext& context = CameraContext{});
// The status JSON for the phone, stored for the server thread to send.
void buildPhoneStatus();
// A message for both screens: the menu's toast, the phone's status for 6 s and
// the file log.
void phoneToast(const char* format, ...) QL_PRINTF(1, 2);
// The connection status for the Phone Camera page.
const char* phoneStatusLine();
// The timers and the phone message back as at process start (tests).
void resetPhoneTick();
