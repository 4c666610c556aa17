// Authoring the active sequence's keyframes: capture from the camera, re-time,
// duplicate, delete, close the loop, move the path, and the entity lock
// (lock, clear, bake). Script fiber only. Every operation does nothing (or
// returns its failure value) without an active sequence or with an index out
// of range.
#pragma once

#include "game/natives.h"

struct PoseKeyframe;

// A keyframe from the camera at the playhead (or 2 s after the last one);
// the index of the new keyframe, -1 if it cannot be found.
int capturePose();
void recaptureKeyframe(int index);
int duplicateKeyframe(int index);  // the new index or -1
void deleteKeyframe(int index);
int closeLoop();  // the last index, -1 without keyframes
void scaleTimes(float factor);  // factor <= 0 (or NaN) does nothing
int distributeTimesEvenly();    // keyframes re-timed, 0 when nothing was done
// Re-times the keyframes between the first and the last (theirs kept) so the
// camera moves along its path as evaluation flies it (locked keyframes where
// their entities are now) at one speed: each segment takes the time its length
// needs. The segments inside become Linear; an eased first or last segment
// takes as long as its ease needs never to pass that speed (next to a spline:
// as long as makes the spline leave it, or enter it, at that speed); a Hold, or a
// segment that goes nowhere (a turn on the spot), keeps its time. Returns the
// keyframes re-timed, 0 when nothing was done (fewer than 3 keyframes, no
// span, no way to go).
int evenOutSpeed();
void moveAllKeyframes(float dx, float dy, float dz);
bool moveStartToCamera();
bool teleportToStart();
// Locks the keyframe to the follow target when that exists, else unlocks it.
void lockKeyframeToTarget(PoseKeyframe& keyframe);
int lockAllKeyframes(EntityHandle entity);  // keyframes locked; 0 when the entity is gone
int clearAllLocks();    // keyframes that had lock data
int bakeLockedPoses();  // keyframes baked into their world pose now

struct LoopGap {
    float distance, dPitch, dYaw, dRoll, dFov;
};
bool loopGap(LoopGap& out);  // false with fewer than 2 keyframes
int lockedKeyframeCount();
