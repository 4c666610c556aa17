// The phone tick on the script fiber: the server's start and restart, and the
// status sent back to the phone. Never waits; reaches the server thread only
// through phoneLink.
#pragma once

// Once per script tick, after the camera pose is final.
void phoneTick();
// The status JSON for the phone, stored for the server thread to send.
void buildPhoneStatus();
