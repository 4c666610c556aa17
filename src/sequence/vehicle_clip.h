// Vehicle clips as plain data: the recorded path of a car and its replay
// settings, and the program-wide list of the clips of the active sequence.
// They live here because they are saved in the sequence's file; recording and
// replay work on them from above. Script fiber only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/natives.h"

// One sample of a recorded car: seconds since the clip's start, world
// position, rotation in degrees.
struct VehicleSample {
    float t;
    float x, y, z;
    float rotX;  // pitch
    float rotY;  // roll
    float rotZ;  // heading
};
static_assert(sizeof(VehicleSample) == 28, "7 floats, as sampled and stored");

enum ClipLights : int { ClipLightsGame = 0, ClipLightsOn = 1, ClipLightsOff = 2 };

enum ClipReplayMode : int {
    ClipReplayPhysics = 0,
    ClipReplayExactNoCollision = 1,
    ClipReplayExactCollides = 2,
};

constexpr int kClipLabelMax = 31;  // characters of a label read from a file

struct VehicleClip {
    std::vector<VehicleSample> samples;  // ascending t; at least 2 in a listed clip
    uint64_t model = 0;                  // the game's model hash; 0 = none
    // The editable settings, enabled through label.
    bool enabled = true;  // false = muted: does not replay
    float speed = 1.0f;   // replay speed factor; 0.01 or less counts as 1
    float offset = 0;     // seconds: when the car starts on the timeline
    int lights = ClipLightsGame;
    bool engine = true;
    int mode = ClipReplayPhysics;
    std::string label;  // shown instead of "Vehicle N" when not empty
    // Replay state, never stored in a file.
    EntityHandle vehicle{};       // the car that replays this clip; all zero = none
    bool ghost = false;           // spawned by the program, deleted when unused
    double nextSpawnTry = 0;      // secondsSinceStart before which no ghost is spawned
    int32_t collisionState = -1;  // last collision setting applied (-1 = none, 0, 1, 2)
    bool controlTaken = false;
    bool noCollisionReported = false;
};

// The clips of the active sequence, in recording and file order.
extern std::vector<VehicleClip> clipList;
// Samples per second while recording; 0 = one every script tick.
extern int clipSampleHz;

int clipCount();
// A new clip of the user's (a step of the undo history).
void addClip(VehicleClip clip);
// Empties the list, after the sequence hooks' releaseClipVehicles (if set) has
// let go of the clips' cars: they are replayed above the sequences.
void clearClips();
