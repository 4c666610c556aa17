// Free flight: flyCamera moves the camera from keyboard, mouse, wheel and pad
// and pushes it. Script fiber only.
#pragma once

struct FlightState {
    float droneVx = 0, droneVy = 0, droneVz = 0;
    float yawRate = 0, pitchRate = 0, rollRate = 0, zoomRate = 0;
    bool gameCamValid = false;
    float lastGamePitch = 0, lastGameRoll = 0, lastGameYaw = 0;
    float rememberedRoll = 0;  // acrobatic conversion near the poles
};
extern FlightState flight;

// What cameraOn clears: drone velocity, smoothed rates, game-camera tracking.
void resetFlightState();
struct CameraContext;
struct Quaternion;

struct CameraAngles {
    float pitch, yaw, roll;  // degrees
};
// The angles of an orientation qz(yaw) * qx(pitch) * qy(roll). Looking straight
// up or down, yaw and roll are one turn: the roll is taken as rememberedRoll.
CameraAngles orientationToAngles(Quaternion q, float rememberedRoll);
// One tick of free flight; the context says what the layers above allow.
void flyCamera(const CameraContext& context);
