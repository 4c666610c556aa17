// Vehicle clips: recording the car the user drives, replaying every clip on the
// sequence timeline with the recorded car or a spawned ghost, and drawing the
// clip paths. The clip list itself is sequence/vehicle_clip.h. Script fiber only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/natives.h"
#include "sequence/vehicle_clip.h"

// --- Recording ------------------------------------------------------------------

constexpr float kClipRecordLimit = 180.0f;  // seconds of clip time

extern bool clipRecording;

// Starts recording the car the player is in; true when it records (or already
// did), false with a toast when there is no car or it already has a clip.
bool startClipRecording();
// Every tick while recording: samples, replays the other clips, stops at the limits.
void clipRecordTick();
// Every tick while recording: the banner at the top of the screen.
void clipRecordBanner();
// Ends the recording and stores the clip when it has more than one sample.
void stopClipRecording();
// The stop keys of a recording, as the main loop tests them in place of the menu.
bool clipStopKeysPressed();
// The clip time of the running recording (0 when none runs).
float clipRecordTime();

// The latest end of an enabled clip on the timeline (and the recording's time):
// what the sequences ask for as clipTimelineEnd, through their clip hooks.
float clipListTimelineEnd();
// An enabled clip with at least 2 samples exists.
bool anyClipEnabled();

// The label, or "Vehicle %d" (i + 1); "-" for an invalid index.
void clipLabel(int i, char* out, size_t size);
float clipLength(int i);     // the last sample's t; 0 when invalid
int clipSampleCount(int i);  // 0 when invalid

// --- Replay -----------------------------------------------------------------------

// A clip's speed factor as replay uses it: 0.01 or less counts as 1.
float clipSpeedFactor(const VehicleClip& clip);
// The clip's sample at clip time s, interpolated.
VehicleSample sampleClipAt(const VehicleClip& clip, float s);
// The clip's vehicle exists, or a ghost of its model was spawned for it now.
bool ensureClipVehicle(VehicleClip& clip);
// Places or drives the clip's vehicle for timeline time T.
void replayClip(VehicleClip& clip, float T, bool moving);
// Every clip at T; nothing while a recording runs.
void replayClipsAt(float T, bool moving);
void setClipCollisionState(VehicleClip& clip, int32_t state);
void releaseClipControl(VehicleClip& clip);
void releaseAllClipControls();
// Release every clip and delete its ghost; the clips respawn them on next use.
void removeGhosts();
// What clearing the clip list does first: ghosts removed, every car released.
void releaseClipVehicles();
// Release, delete its ghost, remove the clip (out of range: nothing).
void deleteClip(int i);
// "recorded car", "ghost (plain model)", "ghost on next use", "none", or "-".
const char* clipVehicleStatus(int i);
// Every clip's path, its ends, its label and where the playhead puts the car.
void drawClipPaths(float playhead, bool playing);

// Creates a car of the model at the spot and finds its handle, waiting frame
// by frame through the frame wait (up to 13 s). False with a host-log line when
// the model does not load, the host refuses, or the car does not show up.
bool spawnVehicle(uint64_t model, Vector3 position, float heading, EntityHandle& handle);
// What the clips need from the layers above them, handed in at start-up.
struct ClipsHooks {
    // spawnVehicle's wait for the next frame: the script's wait of 0 (none:
    // spawning gives up at once).
    void (*waitOneFrame)() = nullptr;
};
void setClipsHooks(const ClipsHooks& hooks);
