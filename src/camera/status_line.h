// The line at the bottom centre while the camera flies with the menu closed.
#pragma once

struct CameraContext;
void cameraStatusLine(const CameraContext& context);
// The text the line shows now, as drawn (200-byte buffer).
void formatCameraStatus(char* out, int size, bool worldFrozen);
