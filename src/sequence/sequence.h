// Camera sequences: the model (a list of sequences, each with pose keyframes
// and effect events on a timeline) and the evaluation of the camera pose at a
// time. Script fiber only. Evaluation is a pure function of the model, the
// time and what an EntityView says of the entities; it calls no natives itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "game/natives.h"

enum EaseKind : int { EaseLinear = 0, EaseInOut = 1, EaseIn = 2, EaseOut = 3, EaseHold = 4 };
constexpr int kEaseKindCount = 5;
extern const char* const kEaseKindNames[kEaseKindCount];  // "Linear" ... "Hold"

enum PathKind : int { PathLinear = 0, PathSpline = 1 };

struct PoseKeyframe {
    float t = 0;  // seconds on the timeline
    float x = 0, y = 0, z = 0;
    float pitch = 0, yaw = 0, roll = 0;
    float fov = 50;
    int ease = EaseLinear;  // of the segment that ends here
    int path = PathLinear;  // of the segment that ends here
    EntityHandle lockEntity{};  // all zero: not locked; never written to files
    float locX = 0, locY = 0, locZ = 0;     // camera in the entity's frame at lock time
    float lEntP = 0, lEntY = 0, lEntR = 0;  // entity rotation x, z, y at lock time
    float lEpX = 0, lEpY = 0, lEpZ = 0;     // entity position at lock time
};

struct EffectEvent {
    float t = 0;
    int kind = 0;  // EffectKind
    float value = 0;
    bool ramp = false;
};

// Where a sequence stands on disk; the sequence file keeps it.
struct SequenceFileState {
    std::string path;     // the file it was read from or written to; "" for none yet
    uint64_t digest = 0;  // of the text it would write, as read or last written
    // Of what the writer made of the file as read or last written: a file
    // whose text is not that (damaged, edited by hand or by another tool,
    // changed since) is kept as "<path>.bak" before it is written over.
    uint64_t fileDigest = 0;
};

struct Sequence {
    std::string name;
    bool loop = false;
    float playbackSpeed = 1.0f;  // <= 0 (or NaN) counts as 1
    std::vector<PoseKeyframe> poses;  // sorted by t
    std::vector<EffectEvent> events;  // sorted by t
    SequenceFileState file;
};

extern std::vector<Sequence> sequenceList;
extern int activeSequenceIndex;  // outside 0..count-1: none

// The keyframe drawn highlighted in the world: the one open in the keyframe
// editor, -1 for none. The editor sets it; closing the menu and a render clear it.
void highlightKeyframe(int index);
int highlightedKeyframe();

// What evaluation may know of the entities a keyframe rides. The camera's
// entity operations in the game; a table in tests.
struct EntityView {
    bool (*exists)(EntityHandle entity);
    Vector3 (*position)(EntityHandle entity);
    Vector3 (*rotation)(EntityHandle entity);  // (pitch, roll, yaw) in degrees
    Vector3 (*offsetToWorld)(EntityHandle entity, Vector3 offset);
    Vector3 (*worldToOffset)(EntityHandle entity, Vector3 position);
};
// The view through the camera's entity operations (natives).
const EntityView& gameEntities();

// The pose a sequence gives at a time: a world pose, or a pose riding an entity
// at a local offset.
struct SequencePose {
    CameraPose pose;  // world position and angles, fov
    bool locked = false;
    EntityHandle entity{};
    Vector3 offset{};  // the camera in the entity's frame while locked
};

Sequence* activeSequence();
Sequence& ensureSequence();
// Max of 0, every pose and event time and the given end of the clips.
float sequenceDuration(const Sequence& seq, float clipEnd = 0);
float activeSequenceDuration();  // 0 without an active sequence
bool isLoopClosed(const Sequence& seq);
float unwrapAngle(float a, float ref);
float lerpAngle(float a, float b, float u);
// A copy of keyframe i with its world pose now; rigid by [Follow] Rigid.
PoseKeyframe resolveKeyframe(const Sequence& seq, int i, bool closed, const EntityView& entities,
                             bool rigid);
int wrapKeyIndex(int k, int n, bool closed, float period, float& offset);
float hermiteValue(float p0, float p1, float p2, float p3, float t0, float t1, float t2, float t3,
                   float time);
// The pose at t; false when the sequence has no keyframes (nothing to apply).
bool evaluateSequence(float t, const Sequence& seq, const EntityView& entities, bool rigid,
                      SequencePose& out);
// The straight-line position at t (no easing, no spline).
Vector3 evaluatePosition(float t, const Sequence& seq, const EntityView& entities, bool rigid);
// Where the segment from keyframe `segment` to the next takes the camera, as
// evaluateSequence flies it but without the easing (the way, not the timing):
// a spline at kSplinePathPieces + 1 points evenly spaced in the segment's time,
// any other path as its two ends. Returns the number of points; 0 when there is
// no such segment.
constexpr int kSplinePathPieces = 16;
int segmentPathPoints(const Sequence& seq, int segment, bool closed, const EntityView& entities,
                      bool rigid, Vector3 (&points)[kSplinePathPieces + 1]);
void sortSequence(Sequence& seq);
// A keyframe or event time that is NaN or infinite counts as 0.
float finiteTime(float t);
