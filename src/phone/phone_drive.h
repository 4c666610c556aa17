// The phone's pose stream driving the free camera. Script fiber only.
#pragma once

// May write the camera pose for this tick; true when it did.
bool phoneDriveCamera(float dt);
// The phone's move mode for this tick: true for walk (the phone moves the camera 1:1).
bool phoneMoveModeWalk();
