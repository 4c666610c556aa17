// Authoring the active sequence's keyframes. Script fiber only. Entities are
// read through the game's entity view, as evaluation reads them.
#include "sequence/keyframe_edit.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "camera/camera.h"
#include "camera/camera_settings.h"
#include "sequence/playback.h"
#include "sequence/sequence.h"
#include "sequence/undo.h"

static bool validIndex(const Sequence& s, int i) {
    return i >= 0 && (size_t)i < s.poses.size();
}

// The first keyframe whose time is within tolerance of t, or -1.
static int indexAtTime(const Sequence& s, float t, float tolerance) {
    for (size_t i = 0; i < s.poses.size(); i++)
        if (std::fabs(s.poses[i].t - t) <= tolerance) return (int)i;
    return -1;
}

// Keyframes closer than 0.05 s to c push it past them, in one pass.
static float nudgedTime(const Sequence& s, float c) {
    for (const PoseKeyframe& k : s.poses)
        if (std::fabs(k.t - c) < 0.05f) c = k.t + 0.05f;
    return c;
}

static void poseFromCamera(PoseKeyframe& k) {
    getCameraPose(k.x, k.y, k.z, k.pitch, k.yaw, k.roll);
    k.fov = cameraPose.fov;
}

static void clearLock(PoseKeyframe& k) {
    k.lockEntity = EntityHandle{};
    k.locX = k.locY = k.locZ = 0;
    k.lEntP = k.lEntY = k.lEntR = 0;
    k.lEpX = k.lEpY = k.lEpZ = 0;
}

// The lock fields of a keyframe riding entity, whose rotation and position
// are read by the caller.
static void lockTo(PoseKeyframe& k, EntityHandle entity, Vector3 rotation, Vector3 position) {
    const EntityView& view = gameEntities();
    Vector3 local = view.worldToOffset(entity, Vector3{k.x, k.y, k.z});
    k.lockEntity = entity;
    k.locX = local.x;
    k.locY = local.y;
    k.locZ = local.z;
    k.lEntP = rotation.x;
    k.lEntY = rotation.z;
    k.lEntR = rotation.y;
    k.lEpX = position.x;
    k.lEpY = position.y;
    k.lEpZ = position.z;
}

void lockKeyframeToTarget(PoseKeyframe& k) {
    clearLock(k);
    EntityHandle target = followTarget();
    const EntityView& view = gameEntities();
    if (!view.exists(target)) return;
    lockTo(k, target, view.rotation(target), view.position(target));
}

int capturePose() {
    Sequence& s = ensureSequence();
    PoseKeyframe k;
    poseFromCamera(k);
    float c = getPlayhead();
    if (!s.poses.empty() && clipTimelineEnd() <= 0.01f && c >= s.poses.back().t - 0.01f)
        c = s.poses.back().t + 2.0f;
    c = nudgedTime(s, c);
    // Named for the place it takes among the keyframes.
    int place = 1;
    for (const PoseKeyframe& other : s.poses) place += other.t < c ? 1 : 0;
    SequenceEditStep step(EditName("capture KF %d", place).text);
    k.t = c;
    k.ease = EaseLinear;
    k.path = PathSpline;
    lockKeyframeToTarget(k);
    s.poses.push_back(k);
    sortSequence(s);
    setPlayhead(c);
    return indexAtTime(s, c, 0.0001f);
}

void recaptureKeyframe(int i) {
    Sequence* s = activeSequence();
    if (!s || !validIndex(*s, i)) return;
    SequenceEditStep step(EditName("recapture KF %d", i + 1).text);
    PoseKeyframe& k = s->poses[(size_t)i];
    poseFromCamera(k);
    lockKeyframeToTarget(k);
}

int duplicateKeyframe(int i) {
    Sequence* s = activeSequence();
    if (!s || !validIndex(*s, i)) return -1;
    SequenceEditStep step(EditName("duplicate KF %d", i + 1).text);
    PoseKeyframe copy = s->poses[(size_t)i];
    bool found = false;
    float next = 0;
    for (const PoseKeyframe& k : s->poses) {
        if (k.t > copy.t + 0.001f && (!found || k.t < next)) {
            next = k.t;
            found = true;
        }
    }
    copy.t = nudgedTime(*s, found ? (copy.t + next) / 2 : copy.t + 2.0f);
    s->poses.push_back(copy);
    sortSequence(*s);
    return indexAtTime(*s, copy.t, 0.001f);
}

void deleteKeyframe(int i) {
    Sequence* s = activeSequence();
    if (!s || !validIndex(*s, i)) return;
    SequenceEditStep step(EditName("delete KF %d", i + 1).text);
    s->poses.erase(s->poses.begin() + i);
}

// The pose and the lock of keyframe 0 onto k; k keeps its time, ease and path.
static void copyPoseAndLock(PoseKeyframe& k, const PoseKeyframe& first) {
    PoseKeyframe kept = k;
    k = first;
    k.t = kept.t;
    k.ease = kept.ease;
    k.path = kept.path;
}

int closeLoop() {
    Sequence* s = activeSequence();
    if (!s) return -1;
    SequenceEditStep step("close loop");
    s->loop = true;
    size_t n = s->poses.size();
    if (n == 0) return -1;
    if (n == 1) {
        PoseKeyframe copy = s->poses[0];
        copy.t += 2.0f;
        s->poses.push_back(copy);
    } else if (isLoopClosed(*s)) {
        copyPoseAndLock(s->poses.back(), s->poses[0]);
    } else {
        float first = s->poses[0].t, last = s->poses.back().t;
        PoseKeyframe copy = s->poses[0];
        copy.t = last + std::fmax(0.5f, (last - first) / (float)(n - 1));
        copy.ease = EaseLinear;
        copy.path = PathSpline;
        s->poses.push_back(copy);
    }
    sortSequence(*s);
    return (int)s->poses.size() - 1;
}

void scaleTimes(float f) {
    Sequence* s = activeSequence();
    if (!s || !(f > 0) || !std::isfinite(f)) return;
    char name[32];
    snprintf(name, sizeof name, "scale times x%g", (double)f);
    SequenceEditStep step(name);
    for (PoseKeyframe& k : s->poses) k.t *= f;
    for (EffectEvent& e : s->events) e.t *= f;
    float playhead = getPlayhead() * f;
    setPlayhead(playhead);
    sortSequence(*s);
}

int distributeTimesEvenly() {
    Sequence* s = activeSequence();
    if (!s || s->poses.size() < 3) return 0;
    SequenceEditStep step("distribute times");
    sortSequence(*s);
    float first = s->poses.front().t, span = s->poses.back().t - first;
    if (!(span >= 0.01f)) return 0;
    int m = (int)s->poses.size() - 1;
    for (int i = 1; i <= m - 1; i++) s->poses[(size_t)i].t = first + (float)i * span / (float)m;
    return m - 1;
}

// --- Even speed ----------------------------------------------------------------------

// How much faster than its average an ease runs at its fastest.
static float easePeak(int ease) {
    switch (ease) {
        case EaseInOut: return 1.5f;
        case EaseIn:
        case EaseOut: return 2.0f;
        default: return 1.0f;
    }
}

// The ease a segment (by its ending keyframe) has once evened out: Linear
// inside, its own at either end.
static int evenEase(const Sequence& s, size_t end) {
    int ease = s.poses[end].ease;
    bool inside = end >= 2 && end + 2 <= s.poses.size();
    return inside && ease != EaseHold ? (int)EaseLinear : ease;
}

static float segmentLength(const Sequence& s, int segment, bool closed) {
    Vector3 points[kSplinePathPieces + 1];
    int n = segmentPathPoints(s, segment, closed, gameEntities(), followSettings.rigid, points);
    float length = 0;
    for (int i = 1; i < n; i++) {
        float dx = points[i].x - points[i - 1].x, dy = points[i].y - points[i - 1].y,
              dz = points[i].z - points[i - 1].z;
        length += std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    return std::isfinite(length) ? length : 0.0f;
}

constexpr float kNowhere = 0.01f;  // metres: a segment shorter goes nowhere
constexpr int kEvenPasses = 12;    // a spline's shape follows its times: a few passes settle it

static Vector3 resolvedPlace(const Sequence& s, size_t i, bool closed) {
    PoseKeyframe k = resolveKeyframe(s, (int)i, closed, gameEntities(), followSettings.rigid);
    return Vector3{k.x, k.y, k.z};
}

// The first (end 0) or the last segment's weight when it is eased and its
// neighbour is a spline: the straight way across the two segments less the
// neighbour's weight; the ease's own weight when that leaves too little.
static void endBesideSpline(const Sequence& s, bool closed, size_t end,
                            std::vector<float>& weight, const std::vector<bool>& keeps,
                            float& total) {
    size_t n = s.poses.size();
    bool first = end == 0;
    size_t beside = first ? 1 : end - 1;
    int ease = evenEase(s, end + 1);
    if (keeps[end] || keeps[beside] || ease == EaseLinear) return;
    if (s.poses[beside + 1].path != PathSpline) return;
    Vector3 a = resolvedPlace(s, first ? 0 : n - 3, closed);
    Vector3 b = resolvedPlace(s, first ? 2 : n - 1, closed);
    float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    float across = std::sqrt(dx * dx + dy * dy + dz * dz) - weight[beside];
    if (!(across > 0.25f * weight[end] / easePeak(ease))) return;
    total += across - weight[end];
    weight[end] = across;
}

// One pass: the new durations of the segments from the way they take now;
// false when no segment moves or the moving ones have no time left.
static bool evenDurations(const Sequence& s, bool closed, std::vector<float>& durations) {
    size_t segments = s.poses.size() - 1;
    std::vector<float> weight(segments);
    std::vector<bool> keeps(segments);
    float kept = 0, total = 0;
    for (size_t i = 0; i < segments; i++) {
        float length = segmentLength(s, (int)i, closed);
        int ease = evenEase(s, i + 1);
        keeps[i] = ease == EaseHold || length < kNowhere;
        durations[i] = s.poses[i + 1].t - s.poses[i].t;
        if (keeps[i])
            kept += durations[i];
        else
            total += weight[i] = length * easePeak(ease);
    }
    // An eased end next to a spline: the spline leaves (or enters) that end's
    // keyframe at the speed the keyframes on either side of it and their times
    // give, so the end takes the time that makes that the speed of the rest.
    if (segments >= 3) {
        endBesideSpline(s, closed, 0, weight, keeps, total);
        endBesideSpline(s, closed, segments - 1, weight, keeps, total);
    }
    float moving = s.poses.back().t - s.poses.front().t - kept;
    if (!(total > 0) || !(moving >= 0.01f) || !std::isfinite(total)) return false;
    for (size_t i = 0; i < segments; i++)
        if (!keeps[i]) durations[i] = weight[i] / total * moving;
    return true;
}

int evenOutSpeed() {
    Sequence* s = activeSequence();
    if (!s || s->poses.size() < 3) return 0;
    SequenceEditStep step("even out speed");
    sortSequence(*s);
    size_t n = s->poses.size();
    float first = s->poses.front().t, last = s->poses.back().t;
    if (!(last - first >= 0.01f)) return 0;
    bool closed = isLoopClosed(*s);
    std::vector<float> durations(n - 1);
    if (!evenDurations(*s, closed, durations)) return 0;
    for (size_t i = 1; i < n; i++) s->poses[i].ease = evenEase(*s, i);
    for (int pass = 0; pass < kEvenPasses; pass++) {
        float t = first, moved = 0;
        for (size_t i = 1; i + 1 < n; i++) {
            t = std::fmin(t + durations[i - 1], last);
            moved = std::fmax(moved, std::fabs(t - s->poses[i].t));
            s->poses[i].t = t;
        }
        if (moved < 1e-5f || !evenDurations(*s, closed, durations)) break;
    }
    return (int)n - 2;
}

void moveAllKeyframes(float dx, float dy, float dz) {
    Sequence* s = activeSequence();
    if (!s) return;
    SequenceEditStep step("move all keyframes");
    for (PoseKeyframe& k : s->poses) {
        k.x += dx;
        k.y += dy;
        k.z += dz;
        k.lEpX += dx;
        k.lEpY += dy;
        k.lEpZ += dz;
    }
}

bool moveStartToCamera() {
    Sequence* s = activeSequence();
    if (!s || s->poses.empty()) return false;
    SequenceEditStep step("move start to camera");
    const PoseKeyframe& first = s->poses[0];
    moveAllKeyframes(cameraPose.x - first.x, cameraPose.y - first.y, cameraPose.z - first.z);
    return true;
}

bool teleportToStart() {
    Sequence* s = activeSequence();
    if (!s || s->poses.empty()) return false;
    const PoseKeyframe& k = s->poses[0];
    setCameraPose(k.x, k.y, k.z, k.pitch, k.yaw, k.roll, k.fov);
    return true;
}

int lockAllKeyframes(EntityHandle entity) {
    Sequence* s = activeSequence();
    const EntityView& view = gameEntities();
    if (!s || !view.exists(entity)) return 0;
    SequenceEditStep step("lock all keyframes");
    Vector3 rotation = view.rotation(entity), position = view.position(entity);
    for (PoseKeyframe& k : s->poses) lockTo(k, entity, rotation, position);
    return (int)s->poses.size();
}

static bool hasLockData(const PoseKeyframe& k) {
    return !k.lockEntity.isNone() || k.locX != 0 || k.locY != 0 || k.locZ != 0 || k.lEntP != 0 ||
           k.lEntY != 0 || k.lEntR != 0;
}

int lockedKeyframeCount() {
    Sequence* s = activeSequence();
    if (!s) return 0;
    int n = 0;
    for (const PoseKeyframe& k : s->poses) n += hasLockData(k) ? 1 : 0;
    return n;
}

int clearAllLocks() {
    Sequence* s = activeSequence();
    if (!s) return 0;
    SequenceEditStep step("clear locks");
    int n = lockedKeyframeCount();
    for (PoseKeyframe& k : s->poses) clearLock(k);
    return n;
}

int bakeLockedPoses() {
    Sequence* s = activeSequence();
    if (!s) return 0;
    SequenceEditStep step("bake locked poses");
    const EntityView& view = gameEntities();
    bool closed = isLoopClosed(*s);
    // Every keyframe resolves before any changes: the loop's last one reads keyframe 0.
    std::vector<PoseKeyframe> resolved;
    resolved.reserve(s->poses.size());
    for (size_t i = 0; i < s->poses.size(); i++)
        resolved.push_back(resolveKeyframe(*s, (int)i, closed, view, followSettings.rigid));
    int baked = 0;
    for (size_t i = 0; i < s->poses.size(); i++) {
        PoseKeyframe& k = s->poses[i];
        if (!view.exists(k.lockEntity)) continue;
        const PoseKeyframe& r = resolved[i];
        k.x = r.x;
        k.y = r.y;
        k.z = r.z;
        k.pitch = r.pitch;
        k.yaw = r.yaw;
        k.roll = r.roll;
        clearLock(k);
        baked++;
    }
    return baked;
}

bool loopGap(LoopGap& out) {
    Sequence* s = activeSequence();
    if (!s || s->poses.size() < 2) return false;
    const PoseKeyframe& a = s->poses.front();
    const PoseKeyframe& b = s->poses.back();
    float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    out.distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    out.dPitch = std::fabs(unwrapAngle(b.pitch, a.pitch) - a.pitch);
    out.dYaw = std::fabs(unwrapAngle(b.yaw, a.yaw) - a.yaw);
    out.dRoll = std::fabs(unwrapAngle(b.roll, a.roll) - a.roll);
    out.dFov = std::fabs(b.fov - a.fov);
    return true;
}
