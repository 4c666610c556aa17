// Hand-over of the camera values the script sets to the smooth camera driver,
// which keeps the game's camera moving between script ticks. Script fiber.
#pragma once

void smoothDriverSetHandle(int handle);  // -1: no camera
void smoothDriverSetPosition(float x, float y, float z);
void smoothDriverSetRotation(float pitch, float roll, float yaw);
void smoothDriverSetFov(float fov);
void smoothDriverSetAttached(bool attached);
void smoothDriverPublish();  // last step of each tick
