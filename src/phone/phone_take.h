// Takes: the camera recorded at a fixed rate as a new sequence ("Phone take
// N"), saved through the sequence file when the take ends. Started and stopped
// by the phone's record button or the menu. Script fiber only.
#pragma once

#include "camera/camera.h"

struct PhoneTakeState {
    bool recording = false;
    char name[64] = {};
    float seconds = 0;        // take time recorded so far
    float lastKeyframe = 0;  // take time of the last keyframe added
    double startedAt = -1e9;  // secondsSinceStart of the last take's start
};
// Takes start at most this often, however often the record button is pressed.
constexpr double kTakeStartGapSeconds = 2;
extern PhoneTakeState phoneTake;

// Starts a take when none records, stops the one that does.
void toggleTake();
// Each phone tick: the take time moves on and keyframes are added at the record
// rate; the take ends when the camera goes off or a render starts.
void takeStep(const CameraContext& context);
bool isTakeRecording();
float takeSeconds();
