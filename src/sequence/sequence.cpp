// Camera sequences: the list of sequences and the pose a sequence gives at a
// time. Script fiber only. Evaluation runs every tick: it allocates nothing and
// gives finite values for finite stored ones, whatever the times, kinds and
// angles hold.
#include "sequence/sequence.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "core/maths.h"

std::vector<Sequence> sequenceList;
int activeSequenceIndex = -1;
static int g_highlightedKeyframe = -1;

const char* const kEaseKindNames[kEaseKindCount] = {"Linear", "Ease In-Out", "Ease In",
                                                    "Ease Out", "Hold"};

// --- The list -----------------------------------------------------------------

void highlightKeyframe(int index) { g_highlightedKeyframe = index; }
int highlightedKeyframe() { return g_highlightedKeyframe; }

Sequence* activeSequence() {
    if (activeSequenceIndex < 0 || activeSequenceIndex >= (int)sequenceList.size()) return nullptr;
    return &sequenceList[(size_t)activeSequenceIndex];
}

Sequence& ensureSequence() {
    if (sequenceList.empty()) {
        Sequence seq;
        seq.name = "Default";
        sequenceList.push_back(seq);
        activeSequenceIndex = 0;
    } else if (!activeSequence()) {
        activeSequenceIndex = 0;
    }
    return sequenceList[(size_t)activeSequenceIndex];
}

float finiteTime(float t) { return std::isfinite(t) ? t : 0.0f; }

float sequenceDuration(const Sequence& seq, float clipEnd) {
    float end = std::max(0.0f, finiteTime(clipEnd));
    for (const PoseKeyframe& k : seq.poses) end = std::max(end, finiteTime(k.t));
    for (const EffectEvent& e : seq.events) end = std::max(end, finiteTime(e.t));
    return end;
}

float activeSequenceDuration() {
    const Sequence* seq = activeSequence();
    return seq ? sequenceDuration(*seq) : 0.0f;
}

// Times are made finite first: a NaN would break the sort's ordering.
void sortSequence(Sequence& seq) {
    for (PoseKeyframe& k : seq.poses) k.t = finiteTime(k.t);
    for (EffectEvent& e : seq.events) e.t = finiteTime(e.t);
    std::sort(seq.poses.begin(), seq.poses.end(),
              [](const PoseKeyframe& a, const PoseKeyframe& b) { return a.t < b.t; });
    std::sort(seq.events.begin(), seq.events.end(),
              [](const EffectEvent& a, const EffectEvent& b) { return a.t < b.t; });
}

// --- Arithmetic that stays finite -----------------------------------------------
// Differences of extreme floats overflow, so the evaluation works in double and
// comes back into the float range once, at the end. A NaN (only from a stored
// value that was not finite) comes back as 0.

static float toFloat(double v) {
    if (!(v == v)) return 0.0f;
    return (float)std::clamp(v, -(double)FLT_MAX, (double)FLT_MAX);
}

// u into [0, 1], NaN to 0.
static double unitClamp(double u) {
    if (!(u > 0)) return 0;
    return u > 1 ? 1 : u;
}

// A difference of angles into [-180, 180] by whole turns, as repeated steps of
// 360 would leave it: from above 180 it ends in (-180, 180], from below -180 in
// [-180, 180). fmod is exact, so a huge difference costs no more than a small one.
static double turnDelta(double d) {
    if (d >= -180 && d <= 180) return d;
    if (!std::isfinite(d)) return 0;
    double r = std::fmod(d, 360.0);
    if (r > 180) r -= 360;
    else if (r < -180) r += 360;
    return r;
}

static double unwrapTo(double a, double ref) {
    double d = a - ref;
    if (!std::isfinite(d)) return a;
    return a - (d - turnDelta(d));
}

float unwrapAngle(float a, float ref) { return toFloat(unwrapTo(a, ref)); }

float lerpAngle(float a, float b, float u) {
    return toFloat(a + turnDelta((double)b - a) * u);
}

// The cubic Hermite of a segment (non-uniform Catmull-Rom tangents) as weights
// of its four keyframes' values: the same for every channel, so a pose weighs
// its channels with one set.
struct HermiteWeights {
    double w0, w1, w2, w3;
};

// What the weights take from the four times alone, so a segment drawn at many
// points works it out once.
struct HermiteSpan {
    double span;    // t2 - t1; below 0.0001 the segment stands at p1
    double k1, k2;  // tangents m1 = (p2 - p0) * k1 and m2 = (p3 - p1) * k2
};

static HermiteSpan hermiteSpan(double t0, double t1, double t2, double t3) {
    return HermiteSpan{t2 - t1, t2 - t0 > 0.0001 ? 1 / (t2 - t0) : 0,
                       t3 - t1 > 0.0001 ? 1 / (t3 - t1) : 0};
}

// The weights at the fraction s (0..1) of the span.
static HermiteWeights hermiteWeightsAt(const HermiteSpan& h, double s) {
    if (!(h.span >= 0.0001)) return HermiteWeights{0, 1, 0, 0};
    double s2 = s * s, s3 = s2 * s;
    double h00 = 2 * s3 - 3 * s2 + 1, h01 = 3 * s2 - 2 * s3;
    double h10 = (s3 - 2 * s2 + s) * h.span, h11 = (s3 - s2) * h.span;
    return HermiteWeights{-h10 * h.k1, h00 - h11 * h.k2, h01 + h10 * h.k1, h11 * h.k2};
}

static HermiteWeights hermiteWeights(double t0, double t1, double t2, double t3, double time) {
    HermiteSpan h = hermiteSpan(t0, t1, t2, t3);
    if (!(h.span >= 0.0001)) return HermiteWeights{0, 1, 0, 0};
    return hermiteWeightsAt(h, unitClamp((time - t1) / h.span));
}

static double weigh(const HermiteWeights& w, double p0, double p1, double p2, double p3) {
    return w.w0 * p0 + w.w1 * p1 + w.w2 * p2 + w.w3 * p3;
}

float hermiteValue(float p0, float p1, float p2, float p3, float t0, float t1, float t2, float t3,
                   float time) {
    return toFloat(weigh(hermiteWeights(t0, t1, t2, t3, time), p0, p1, p2, p3));
}

// Any kind outside the table eases as Linear.
static double easeOf(int kind, double u) {
    switch (kind) {
    case EaseInOut: return (3 - 2 * u) * u * u;
    case EaseIn: return u * u;
    case EaseOut: return 1 - (1 - u) * (1 - u);
    case EaseHold: return u >= 1 ? 1 : 0;
    default: return u;
    }
}

// --- Keyframes ----------------------------------------------------------------

bool isLoopClosed(const Sequence& seq) {
    if (!seq.loop || seq.poses.size() < 2) return false;
    const PoseKeyframe& first = seq.poses.front();
    const PoseKeyframe& last = seq.poses.back();
    double dx = (double)last.x - first.x, dy = (double)last.y - first.y,
           dz = (double)last.z - first.z;
    if (!(dx * dx + dy * dy + dz * dz <= 1.0)) return false;
    const float lastAngles[3] = {last.pitch, last.yaw, last.roll};
    const float firstAngles[3] = {first.pitch, first.yaw, first.roll};
    for (int i = 0; i < 3; i++)
        if (!(std::fabs(unwrapTo(lastAngles[i], firstAngles[i]) - firstAngles[i]) <= 5.0))
            return false;
    return std::fabs((double)last.fov - first.fov) <= 2.0;
}

PoseKeyframe resolveKeyframe(const Sequence& seq, int i, bool closed, const EntityView& entities,
                             bool rigid) {
    int n = (int)seq.poses.size();
    if (i < 0 || i >= n) return PoseKeyframe{};
    const PoseKeyframe& own = seq.poses[(size_t)i];
    // The closing keyframe of a closed loop stands where the first one does;
    // its time, ease and path stay its own.
    bool closing = closed && n >= 2 && i == n - 1;
    PoseKeyframe k = closing ? seq.poses[0] : own;
    k.t = finiteTime(own.t);
    k.ease = own.ease;
    k.path = own.path;
    if (k.lockEntity.isNone() || !entities.exists(k.lockEntity)) return k;
    if (!rigid) {
        // Loose: the keyframe moves with the entity, keeping its own angles.
        Vector3 e = entities.position(k.lockEntity);
        k.x = toFloat((double)k.x + ((double)e.x - k.lEpX));
        k.y = toFloat((double)k.y + ((double)e.y - k.lEpY));
        k.z = toFloat((double)k.z + ((double)e.z - k.lEpZ));
        return k;
    }
    Vector3 p = entities.offsetToWorld(k.lockEntity, Vector3{k.locX, k.locY, k.locZ});
    Vector3 r = entities.rotation(k.lockEntity);
    k.x = p.x;
    k.y = p.y;
    k.z = p.z;
    k.pitch = toFloat(k.pitch + (double)wrapDegrees(toFloat((double)r.x - k.lEntP)));
    k.roll = toFloat(k.roll + (double)wrapDegrees(toFloat((double)r.y - k.lEntR)));
    k.yaw = toFloat(k.yaw + (double)wrapDegrees(toFloat((double)r.z - k.lEntY)));
    return k;
}

int wrapKeyIndex(int k, int n, bool closed, float period, float& offset) {
    offset = 0;
    if (n <= 0) return 0;
    if (!closed || n < 2) return std::clamp(k, 0, n - 1);
    // The closing keyframe repeats the first, so a turn of the loop has n - 1 keys.
    int64_t cycle = n - 1, index = k, turns = 0;
    if (index < 0) turns = -((-index + cycle - 1) / cycle);
    else if (index >= cycle) turns = index / cycle;
    offset = toFloat((double)turns * period);
    return (int)(index - turns * cycle);
}

// --- Evaluation ---------------------------------------------------------------

// The segment of the first i with t_i <= t <= t_(i+1); 0 before the first
// keyframe, n - 2 after the last. On sorted times that is the segment ending at
// the first keyframe at or after t, found by bisection; keyframes sharing a
// time end the earlier segment.
static int findSegment(const std::vector<PoseKeyframe>& poses, float t) {
    int n = (int)poses.size();
    if (n < 2 || t <= finiteTime(poses[0].t)) return 0;
    if (t > finiteTime(poses[(size_t)n - 1].t)) return n - 2;
    int lo = 1, hi = n - 1;
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        if (finiteTime(poses[(size_t)mid].t) >= t) hi = mid;
        else lo = mid + 1;
    }
    return lo - 1;
}

static double segmentProgress(float t, const PoseKeyframe& a, const PoseKeyframe& b) {
    double span = (double)b.t - a.t;
    return span > 0.0001 ? unitClamp(((double)t - a.t) / span) : 0.0;
}

static float lerpValue(float a, float b, double e) { return toFloat(a + ((double)b - a) * e); }

static void linearPose(const PoseKeyframe& a, const PoseKeyframe& b, double e, CameraPose& p) {
    p.x = lerpValue(a.x, b.x, e);
    p.y = lerpValue(a.y, b.y, e);
    p.z = lerpValue(a.z, b.z, e);
    p.pitch = toFloat(a.pitch + turnDelta((double)b.pitch - a.pitch) * e);
    p.yaw = toFloat(a.yaw + turnDelta((double)b.yaw - a.yaw) * e);
    p.roll = toFloat(a.roll + turnDelta((double)b.roll - a.roll) * e);
}

// The four keyframes of a spline segment and their weights at this time.
struct SplineKeys {
    const PoseKeyframe &p, &a, &b, &n;
    HermiteWeights w;
};

static float splineValue(const SplineKeys& k, float PoseKeyframe::*channel) {
    return toFloat(weigh(k.w, k.p.*channel, k.a.*channel, k.b.*channel, k.n.*channel));
}

// Angles turn the short way: each end is unwrapped against its neighbour first.
static float splineAngle(const SplineKeys& k, float PoseKeyframe::*channel) {
    double a = k.a.*channel;
    double b = unwrapTo(k.b.*channel, a);
    double n = unwrapTo(k.n.*channel, b);
    double p = unwrapTo(k.p.*channel, a);
    return toFloat(weigh(k.w, p, a, b, n));
}

// The keyframes around a spline segment: the outer two come from a turn earlier
// or later in a closed loop, their times shifted by its period.
struct SplineNeighbours {
    PoseKeyframe p, next;
    double timeP, timeNext;
};

static SplineNeighbours splineNeighbours(const Sequence& seq, int segment, bool closed,
                                         float period, const EntityView& entities, bool rigid) {
    int n = (int)seq.poses.size();
    float before = 0, after = 0;
    SplineNeighbours s;
    s.p = resolveKeyframe(seq, wrapKeyIndex(segment - 1, n, closed, period, before), closed,
                          entities, rigid);
    s.next = resolveKeyframe(seq, wrapKeyIndex(segment + 2, n, closed, period, after), closed,
                             entities, rigid);
    s.timeP = (double)s.p.t + before;
    s.timeNext = (double)s.next.t + after;
    return s;
}

// The spline's keys and weights at progress e (0..1) of the segment from a to b.
static SplineKeys splineKeys(const SplineNeighbours& s, const PoseKeyframe& a,
                             const PoseKeyframe& b, double e) {
    double time = a.t + ((double)b.t - a.t) * e;
    return SplineKeys{s.p, a, b, s.next, hermiteWeights(s.timeP, a.t, b.t, s.timeNext, time)};
}

static void splinePose(const SplineKeys& k, CameraPose& pose) {
    pose.x = splineValue(k, &PoseKeyframe::x);
    pose.y = splineValue(k, &PoseKeyframe::y);
    pose.z = splineValue(k, &PoseKeyframe::z);
    pose.pitch = splineAngle(k, &PoseKeyframe::pitch);
    pose.yaw = splineAngle(k, &PoseKeyframe::yaw);
    pose.roll = splineAngle(k, &PoseKeyframe::roll);
}

// One keyframe: its pose at every t; locked, it rides its entity at the
// offset stored at lock time, and the world position is where that puts it.
static void singleKeyframePose(const Sequence& seq, const EntityView& entities, bool rigid,
                               SequencePose& out) {
    PoseKeyframe k = resolveKeyframe(seq, 0, false, entities, rigid);
    out.pose = CameraPose{k.x, k.y, k.z, k.pitch, k.yaw, k.roll, k.fov};
    if (k.lockEntity.isNone() || !entities.exists(k.lockEntity)) return;
    out.locked = true;
    out.entity = k.lockEntity;
    out.offset = Vector3{k.locX, k.locY, k.locZ};
    Vector3 w = entities.offsetToWorld(k.lockEntity, out.offset);
    out.pose.x = w.x;
    out.pose.y = w.y;
    out.pose.z = w.z;
}

bool evaluateSequence(float t, const Sequence& seq, const EntityView& entities, bool rigid,
                      SequencePose& out) {
    out = SequencePose{};
    int n = (int)seq.poses.size();
    if (n == 0) return false;
    if (n == 1) {
        singleKeyframePose(seq, entities, rigid, out);
        return true;
    }
    if (t != t) t = 0;
    int segment = findSegment(seq.poses, t);
    bool closed = isLoopClosed(seq);
    float period = closed ? finiteTime(seq.poses[(size_t)n - 1].t) : 0.0f;
    PoseKeyframe a = resolveKeyframe(seq, segment, closed, entities, rigid);
    PoseKeyframe b = resolveKeyframe(seq, segment + 1, closed, entities, rigid);
    double e = easeOf(b.ease, segmentProgress(t, a, b));
    if (b.path == PathSpline) {
        SplineNeighbours s = splineNeighbours(seq, segment, closed, period, entities, rigid);
        splinePose(splineKeys(s, a, b, e), out.pose);
    } else {
        linearPose(a, b, e, out.pose);
    }
    out.pose.fov = lerpValue(a.fov, b.fov, e);

    // The camera rides an entity only between two keyframes locked to it.
    if (a.lockEntity.isNone() || !sameEntity(a.lockEntity, b.lockEntity)) return true;
    if (!entities.exists(a.lockEntity)) return true;
    out.locked = true;
    out.entity = a.lockEntity;
    out.offset = entities.worldToOffset(a.lockEntity, Vector3{out.pose.x, out.pose.y, out.pose.z});
    return true;
}

Vector3 evaluatePosition(float t, const Sequence& seq, const EntityView& entities, bool rigid) {
    int n = (int)seq.poses.size();
    if (n == 0) return Vector3{0, 0, 0};
    if (n == 1) return Vector3{seq.poses[0].x, seq.poses[0].y, seq.poses[0].z};
    if (t != t) t = 0;
    int segment = findSegment(seq.poses, t);
    bool closed = isLoopClosed(seq);
    PoseKeyframe a = resolveKeyframe(seq, segment, closed, entities, rigid);
    PoseKeyframe b = resolveKeyframe(seq, segment + 1, closed, entities, rigid);
    double u = segmentProgress(t, a, b);
    return Vector3{lerpValue(a.x, b.x, u), lerpValue(a.y, b.y, u), lerpValue(a.z, b.z, u)};
}

// The same path evaluation as evaluateSequence, at even steps of the segment's
// time instead of its eased progress.
int segmentPathPoints(const Sequence& seq, int segment, bool closed, const EntityView& entities,
                      bool rigid, Vector3 (&points)[kSplinePathPieces + 1]) {
    int n = (int)seq.poses.size();
    if (segment < 0 || segment >= n - 1) return 0;
    PoseKeyframe a = resolveKeyframe(seq, segment, closed, entities, rigid);
    PoseKeyframe b = resolveKeyframe(seq, segment + 1, closed, entities, rigid);
    if (b.path != PathSpline) {
        points[0] = Vector3{a.x, a.y, a.z};
        points[1] = Vector3{b.x, b.y, b.z};
        return 2;
    }
    float period = closed ? finiteTime(seq.poses[(size_t)n - 1].t) : 0.0f;
    SplineNeighbours s = splineNeighbours(seq, segment, closed, period, entities, rigid);
    HermiteSpan h = hermiteSpan(s.timeP, a.t, b.t, s.timeNext);
    for (int j = 0; j <= kSplinePathPieces; j++) {
        SplineKeys k{s.p, a, b, s.next, hermiteWeightsAt(h, (double)j / kSplinePathPieces)};
        points[j] = Vector3{splineValue(k, &PoseKeyframe::x), splineValue(k, &PoseKeyframe::y),
                            splineValue(k, &PoseKeyframe::z)};
    }
    return kSplinePathPieces + 1;
}

// --- The game's entities --------------------------------------------------------

static const EntityView kGameEntities = {entityExists, entityPosition, entityRotation,
                                         entityOffsetToWorld, worldToEntityOffset};

const EntityView& gameEntities() { return kGameEntities; }
