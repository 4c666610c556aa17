// The sequence model and the pose it gives at a time, against a small table of
// entities: the list, segment search, easing, linear and spline paths, angles,
// closed loops, entity locks, and times or values that must not break it.
// Expected values are worked out by hand from the interpolation formulas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <iterator>
#include <limits>
#include <vector>

#include "camera/rotation_units.h"
#include "sequence/sequence.h"
#include "support/camera_fixture.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// --- A table of entities ---------------------------------------------------------

constexpr EntityHandle kCar{0x1001, 0x7}, kBike{0x2002, 0x7};

struct FakeEntity {
    EntityHandle handle;
    bool exists;
    Vector3 position;
    Vector3 rotation;  // pitch, roll, yaw in degrees
};

struct {
    FakeEntity entities[2];
} g_fake;

const FakeEntity* fakeFind(EntityHandle h) {
    for (const FakeEntity& e : g_fake.entities)
        if (e.handle.low == h.low && e.handle.high == h.high) return &e;
    return nullptr;
}

bool fakeExists(EntityHandle h) {
    const FakeEntity* e = fakeFind(h);
    return e && e->exists;
}

Vector3 fakePosition(EntityHandle h) {
    const FakeEntity* e = fakeFind(h);
    return e ? e->position : Vector3{0, 0, 0};
}

Vector3 fakeRotation(EntityHandle h) {
    const FakeEntity* e = fakeFind(h);
    return e ? e->rotation : Vector3{0, 0, 0};
}

// Like the game, the frames answer finite numbers for any finite question.
float inFloatRange(double v) { return (float)std::clamp(v, -(double)FLT_MAX, (double)FLT_MAX); }

// The entity's frame turns with its yaw only: x along its right at yaw 0.
Vector3 fakeOffsetToWorld(EntityHandle h, Vector3 o) {
    Vector3 p = fakePosition(h);
    double yaw = fakeRotation(h).z * 3.14159265358979 / 180, c = std::cos(yaw), s = std::sin(yaw);
    return Vector3{inFloatRange(p.x + c * o.x - s * o.y), inFloatRange(p.y + s * o.x + c * o.y),
                   inFloatRange((double)p.z + o.z)};
}

Vector3 fakeWorldToOffset(EntityHandle h, Vector3 w) {
    Vector3 p = fakePosition(h);
    double yaw = fakeRotation(h).z * 3.14159265358979 / 180, c = std::cos(yaw), s = std::sin(yaw);
    double dx = (double)w.x - p.x, dy = (double)w.y - p.y;
    return Vector3{inFloatRange(c * dx + s * dy), inFloatRange(-s * dx + c * dy),
                   inFloatRange((double)w.z - p.z)};
}

const EntityView kFakeView = {fakeExists, fakePosition, fakeRotation, fakeOffsetToWorld,
                              fakeWorldToOffset};

// The car stands 100 m east of where it was locked, turned to yaw 90; the bike
// has not moved.
void resetEntities() {
    g_fake.entities[0] = FakeEntity{kCar, true, {100, 0, 0}, {0, 0, 90}};
    g_fake.entities[1] = FakeEntity{kBike, true, {0, 50, 0}, {0, 0, 0}};
}

// --- Sequences ---------------------------------------------------------------------

PoseKeyframe key(float t, float x, float y = 0, float z = 0) {
    PoseKeyframe k;
    k.t = t;
    k.x = x;
    k.y = y;
    k.z = z;
    return k;
}

Sequence sequenceOf(std::vector<PoseKeyframe> poses, bool loop = false) {
    Sequence seq;
    seq.name = "Test";
    seq.loop = loop;
    seq.poses = poses;
    return seq;
}

// A keyframe locked to the car when the car stood at the origin at yaw 0, so
// its offset in the car's frame is its stored position.
PoseKeyframe lockedToCar(float t, float x, float y, float z) {
    PoseKeyframe k = key(t, x, y, z);
    k.lockEntity = kCar;
    k.locX = x;
    k.locY = y;
    k.locZ = z;
    return k;
}

SequencePose poseAt(const Sequence& seq, float t, bool rigid = false) {
    SequencePose out;
    EXPECT_TRUE(evaluateSequence(t, seq, kFakeView, rigid, out)) << "t = " << t;
    return out;
}

bool allFinite(const SequencePose& p) {
    const float v[] = {p.pose.x,   p.pose.y,   p.pose.z,   p.pose.pitch, p.pose.yaw,
                       p.pose.roll, p.pose.fov, p.offset.x, p.offset.y,   p.offset.z};
    for (float f : v)
        if (!std::isfinite(f)) return false;
    return true;
}

class SequenceEval : public ::testing::Test {
protected:
    void SetUp() override { resetEntities(); }
};

}  // namespace

// --- The list ----------------------------------------------------------------------

TEST(SequenceList, EnsureSequenceMakesADefaultOrSelectsTheFirst) {
    struct Case {
        const char* what;
        int count, index;
        int countAfter, indexAfter;
        const char* name;
    } cases[] = {
        {"an empty list gets Default", 0, -1, 1, 0, "Default"},
        {"an empty list with a stale index", 0, 3, 1, 0, "Default"},
        {"a valid index stays", 3, 2, 3, 2, "S2"},
        {"past the end becomes 0", 3, 3, 3, 0, "S0"},
        {"none becomes 0", 3, -1, 3, 0, "S0"},
    };
    for (const Case& c : cases) {
        sequenceList.clear();
        for (int i = 0; i < c.count; i++) {
            Sequence s;
            s.name = "S" + std::to_string(i);
            sequenceList.push_back(s);
        }
        activeSequenceIndex = c.index;
        EXPECT_EQ(activeSequence() != nullptr, c.index >= 0 && c.index < c.count) << c.what;
        Sequence& seq = ensureSequence();
        EXPECT_EQ((int)sequenceList.size(), c.countAfter) << c.what;
        EXPECT_EQ(activeSequenceIndex, c.indexAfter) << c.what;
        EXPECT_EQ(seq.name, c.name) << c.what;
        EXPECT_EQ(activeSequence(), &seq) << c.what;
    }
    sequenceList.clear();
    activeSequenceIndex = -1;
    Sequence& made = ensureSequence();
    EXPECT_FALSE(made.loop);
    EXPECT_EQ(made.playbackSpeed, 1.0f);
    EXPECT_TRUE(made.poses.empty() && made.events.empty());
    sequenceList.clear();
    activeSequenceIndex = -1;
}

TEST(SequenceList, DurationIsTheLatestTimeOfPosesEventsAndClips) {
    struct Case {
        const char* what;
        std::vector<float> poseTimes, eventTimes;
        float clipEnd, duration;
    } cases[] = {
        {"nothing", {}, {}, 0, 0},
        {"the last keyframe", {0, 2.5f, 7}, {}, 0, 7},
        {"an event after the keyframes", {0, 3}, {1, 9}, 0, 9},
        {"the clips end later", {0, 3}, {1}, 12, 12},
        {"all before zero", {-5, -1}, {-2}, -3, 0},
        {"non-finite times count as 0", {kNaN, kInf}, {-kInf}, kNaN, 0},
        {"a non-finite time beside a real one", {kInf, 4}, {kNaN}, 0, 4},
    };
    for (const Case& c : cases) {
        Sequence seq;
        for (float t : c.poseTimes) seq.poses.push_back(key(t, 0));
        for (float t : c.eventTimes) seq.events.push_back(EffectEvent{t, 0, 0, false});
        EXPECT_EQ(sequenceDuration(seq, c.clipEnd), c.duration) << c.what;
    }

    sequenceList.clear();
    activeSequenceIndex = -1;
    EXPECT_EQ(activeSequenceDuration(), 0) << "no active sequence";
    ensureSequence().poses.push_back(key(6, 0));
    EXPECT_EQ(activeSequenceDuration(), 6);
    sequenceList.clear();
    activeSequenceIndex = -1;
}

TEST(SequenceList, SortOrdersPosesThenEventsWithNonFiniteTimesAtZero) {
    Sequence seq;
    const float poseTimes[] = {4, kNaN, -1, 2, kInf, 0.5f};
    for (float t : poseTimes) seq.poses.push_back(key(t, t));
    const float eventTimes[] = {3, -kInf, 1, kNaN};
    for (float t : eventTimes) seq.events.push_back(EffectEvent{t, 0, t, false});
    sortSequence(seq);

    const float sortedPoses[] = {-1, 0, 0, 0.5f, 2, 4};
    ASSERT_EQ(seq.poses.size(), 6u);
    for (size_t i = 0; i < 6; i++) EXPECT_EQ(seq.poses[i].t, sortedPoses[i]) << "pose " << i;
    const float sortedEvents[] = {0, 0, 1, 3};
    ASSERT_EQ(seq.events.size(), 4u);
    for (size_t i = 0; i < 4; i++) EXPECT_EQ(seq.events[i].t, sortedEvents[i]) << "event " << i;
    // Each keyframe keeps its own pose: the one stored at 4 s is still at 4 m.
    EXPECT_EQ(seq.poses[5].x, 4);
    EXPECT_EQ(seq.poses[0].x, -1);

    const float times[][2] = {{kNaN, 0}, {kInf, 0}, {-kInf, 0}, {-3.5f, -3.5f}, {FLT_MAX, FLT_MAX}};
    for (const auto& c : times) EXPECT_EQ(finiteTime(c[0]), c[1]) << c[0];
}

// --- Angles, keys and the spline -------------------------------------------------------

TEST(SequenceMaths, AnglesTurnTheShortWayWithoutWrappingTheResult) {
    struct Unwrap {
        float a, ref, expected;
    } unwraps[] = {
        {190, 0, -170}, {-170, 170, 190}, {170, -170, -190}, {540, 0, 180}, {-540, 0, -180},
        {180, 0, 180},  {-180, 0, -180},  {725, 10, 5},      {30, 30, 30},
    };
    for (const Unwrap& c : unwraps)
        EXPECT_NEAR(unwrapAngle(c.a, c.ref), c.expected, 1e-4f) << c.a << " against " << c.ref;

    struct Lerp {
        float a, b, u, expected;
    } lerps[] = {
        {170, -170, 0.5f, 180}, {-170, 170, 0.5f, -180}, {10, 350, 0.25f, 5},
        {0, 540, 1, 180},       {0, 90, 0.5f, 45},       {350, 10, 1, 370},
    };
    for (const Lerp& c : lerps)
        EXPECT_NEAR(lerpAngle(c.a, c.b, c.u), c.expected, 1e-4f) << c.a << " to " << c.b;

    // A huge angle comes back within half a turn of its reference, at once.
    float far = unwrapAngle(1e30f, 20);
    EXPECT_GE(far, -160);
    EXPECT_LE(far, 200);
    EXPECT_TRUE(std::isfinite(lerpAngle(-FLT_MAX, FLT_MAX, 0.5f)));
}

TEST(SequenceMaths, HermiteValueFollowsItsNeighboursTangents) {
    struct Case {
        const char* what;
        float p0, p1, p2, p3, t0, t1, t2, t3, time, expected;
    } cases[] = {
        // m1 = 10 / 1, m2 = 40 / 2: 0.125 * 10 + 0.5 * 10 - 0.125 * 20.
        {"first segment, start clamped", 0, 0, 10, 40, 0, 0, 1, 2, 0.5f, 3.75f},
        // m1 = 40 / 2, m2 = 30 / 1: 0.5 * 10 + 0.125 * 20 + 0.5 * 40 - 0.125 * 30.
        {"last segment, end clamped", 0, 10, 40, 40, 0, 1, 2, 2, 1.5f, 23.75f},
        {"at the start", 0, 10, 40, 40, 0, 1, 2, 2, 1, 10},
        {"past the end clamps to p2", 0, 0, 10, 40, 0, 0, 1, 2, 5, 10},
        {"before the start clamps to p1", 0, 0, 10, 40, 0, 0, 1, 2, -5, 0},
        {"a segment under 0.1 ms gives p1", 0, 7, 9, 0, 0, 1, 1.00005f, 2, 1, 7},
        // No time around the segment, no tangents: 0.5 * 2 + 0.5 * 6.
        {"neighbours without a time span give no tangent", 3, 2, 6, 1, 2, 1, 2, 1, 1.5f, 4},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(hermiteValue(c.p0, c.p1, c.p2, c.p3, c.t0, c.t1, c.t2, c.t3, c.time),
                    c.expected, 1e-4f)
            << c.what;
}

TEST(SequenceMaths, WrapKeyIndexCyclesThroughTheLoopOrClamps) {
    struct Case {
        int k, n;
        bool closed;
        float period;
        int index;
        float offset;
    } cases[] = {
        {-1, 4, true, 3, 2, -3}, {4, 4, true, 3, 1, 3},   {3, 4, true, 3, 0, 3},
        {1, 4, true, 3, 1, 0},   {-4, 4, true, 3, 2, -6}, {2, 2, true, 2, 0, 4},
        {-1, 4, false, 3, 0, 0}, {5, 4, false, 3, 3, 0},  {-1, 1, true, 3, 0, 0},
        {3, 0, false, 3, 0, 0},
    };
    for (const Case& c : cases) {
        float offset = 99;
        EXPECT_EQ(wrapKeyIndex(c.k, c.n, c.closed, c.period, offset), c.index)
            << c.k << " of " << c.n << (c.closed ? " closed" : "");
        EXPECT_EQ(offset, c.offset) << c.k << " of " << c.n;
    }
    // Extreme indices end in the cycle at once, with a finite offset.
    const int extremes[] = {INT_MIN, INT_MAX};
    for (int k : extremes) {
        float offset = 0;
        int index = wrapKeyIndex(k, 3, true, FLT_MAX, offset);
        EXPECT_TRUE(index >= 0 && index < 2) << k;
        EXPECT_TRUE(std::isfinite(offset)) << k;
    }
}

TEST(SequenceMaths, LoopIsClosedOnlyWhenTheEndsMeet) {
    struct Case {
        const char* what;
        bool loop;
        PoseKeyframe first, last;
        bool closed;
    } cases[] = {
        {"the same pose", true, key(0, 1, 2, 3), key(4, 1, 2, 3), true},
        {"0.9 m apart", true, key(0, 0), key(4, 0, 0.9f), true},
        {"1.2 m apart", true, key(0, 0), key(4, 1.2f), false},
        {"loop off", false, key(0, 0), key(4, 0), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isLoopClosed(sequenceOf({c.first, key(2, 30), c.last}, c.loop)), c.closed)
            << c.what;

    struct Angles {
        const char* what;
        float pitch, yaw, roll, fov;
        bool closed;
    } angles[] = {
        {"yaw 179 meets -179", 10, -179, 0, 50, true},
        {"yaw 6 off", 10, 185, 0, 50, false},
        {"pitch 4 off", 14, 179, 0, 50, true},
        {"roll 6 off", 10, 179, 6, 50, false},
        {"fov 1.5 off", 10, 179, 0, 51.5f, true},
        {"fov 3 off", 10, 179, 0, 53, false},
    };
    for (const Angles& c : angles) {
        PoseKeyframe first = key(0, 0), last = key(4, 0);
        first.pitch = 10;
        first.yaw = 179;
        first.fov = 50;
        last.pitch = c.pitch;
        last.yaw = c.yaw;
        last.roll = c.roll;
        last.fov = c.fov;
        EXPECT_EQ(isLoopClosed(sequenceOf({first, key(2, 30), last}, true)), c.closed) << c.what;
    }
    EXPECT_FALSE(isLoopClosed(sequenceOf({key(0, 0)}, true))) << "one keyframe";
}

// --- Segments and easing ----------------------------------------------------------------

TEST_F(SequenceEval, NoKeyframesGiveNothingToApply) {
    Sequence empty = sequenceOf({});
    SequencePose out;
    out.locked = true;
    EXPECT_FALSE(evaluateSequence(1, empty, kFakeView, false, out));
    EXPECT_FALSE(out.locked);
    Vector3 p = evaluatePosition(1, empty, kFakeView, false);
    EXPECT_TRUE(p.x == 0 && p.y == 0 && p.z == 0);
}

TEST_F(SequenceEval, OneKeyframeGivesItsPoseAtEveryTime) {
    PoseKeyframe k = key(3, 1, 2, 3);
    k.pitch = -10;
    k.yaw = 200;
    k.roll = 5;
    k.fov = 35;
    Sequence seq = sequenceOf({k});
    const float times[] = {-5, 0, 3, 1e9f, kNaN, kInf, -kInf};
    for (float t : times) {
        SequencePose p = poseAt(seq, t);
        EXPECT_FALSE(p.locked) << t;
        EXPECT_TRUE(p.pose.x == 1 && p.pose.y == 2 && p.pose.z == 3) << t;
        EXPECT_TRUE(p.pose.pitch == -10 && p.pose.yaw == 200 && p.pose.roll == 5) << t;
        EXPECT_EQ(p.pose.fov, 35) << t;
    }
}

TEST_F(SequenceEval, OneLockedKeyframeRidesItsEntityAtTheStoredOffset) {
    // Locked 5 m to the car's right and 2 m up; the car is now at (100, 0, 0)
    // facing yaw 90, which turns its right to the world's north.
    struct Case {
        bool rigid;
        float yaw;
    } cases[] = {{false, 0}, {true, 90}};
    Sequence seq = sequenceOf({lockedToCar(1, 5, 0, 2)});
    for (const Case& c : cases) {
        SequencePose p = poseAt(seq, 4, c.rigid);
        EXPECT_TRUE(p.locked) << c.rigid;
        EXPECT_TRUE(sameEntity(p.entity, kCar)) << c.rigid;
        EXPECT_TRUE(p.offset.x == 5 && p.offset.y == 0 && p.offset.z == 2) << c.rigid;
        EXPECT_NEAR(p.pose.x, 100, 1e-4f) << c.rigid;
        EXPECT_NEAR(p.pose.y, 5, 1e-4f) << c.rigid;
        EXPECT_NEAR(p.pose.z, 2, 1e-4f) << c.rigid;
        EXPECT_NEAR(p.pose.yaw, c.yaw, 1e-4f) << c.rigid;
    }
}

TEST_F(SequenceEval, SegmentSearchAtTheEndsAndAtSharedTimes) {
    struct Case {
        const char* what;
        std::vector<float> times;  // keyframe i stands at x = 10 * i
        float t, x;
    } cases[] = {
        {"before the first", {0, 2, 4}, -3, 0},
        {"at the first", {0, 2, 4}, 0, 0},
        {"inside", {0, 2, 4}, 3, 15},
        {"at the last", {0, 2, 4}, 4, 20},
        {"after the last", {0, 2, 4}, 9, 20},
        {"a shared time ends the first segment", {0, 2, 2, 4}, 2, 10},
        {"before a shared time", {0, 2, 2, 4}, 1, 5},
        {"after a shared time starts from the third", {0, 2, 2, 4}, 2.5f, 22.5f},
        {"the last segment after a shared time", {0, 2, 2, 4}, 4, 30},
        {"all at one time, before", {1, 1, 1}, 0, 0},
        {"all at one time, at it", {1, 1, 1}, 1, 0},
        {"all at one time, after: the last segment's start", {1, 1, 1}, 2, 10},
    };
    for (const Case& c : cases) {
        std::vector<PoseKeyframe> poses;
        for (size_t i = 0; i < c.times.size(); i++) poses.push_back(key(c.times[i], 10.0f * i));
        Sequence seq = sequenceOf(poses);
        EXPECT_NEAR(poseAt(seq, c.t).pose.x, c.x, 1e-4f) << c.what;
        EXPECT_NEAR(evaluatePosition(c.t, seq, kFakeView, false).x, c.x, 1e-4f) << c.what;
    }
}

// Many keyframes, runs of them sharing a time: the segment found must be the
// first i with t_i <= t <= t_(i+1), as a walk from the start would find it.
TEST_F(SequenceEval, SegmentSearchMatchesTheFirstSegmentHoldingTheTime) {
    const float times[] = {0, 1, 1, 1, 2, 3, 3, 5, 5, 6, 6, 6, 7, 9, 10, 10};
    std::vector<PoseKeyframe> poses;
    for (size_t i = 0; i < std::size(times); i++) poses.push_back(key(times[i], 3.0f * i * i));
    Sequence seq = sequenceOf(poses);
    int n = (int)poses.size();
    for (float t = -1; t <= 11; t += 0.25f) {
        int segment = t > times[n - 1] ? n - 2 : 0;
        for (int i = 0; i < n - 1; i++)
            if (times[i] <= t && t <= times[i + 1]) {
                segment = i;
                break;
            }
        const PoseKeyframe &a = poses[segment], &b = poses[segment + 1];
        float u = b.t - a.t > 0.0001f ? std::clamp((t - a.t) / (b.t - a.t), 0.0f, 1.0f) : 0;
        EXPECT_NEAR(poseAt(seq, t).pose.x, a.x + (b.x - a.x) * u, 1e-3f) << "t = " << t;
    }
}

TEST_F(SequenceEval, TimesOutOfOrderAreSortedFirst) {
    Sequence seq = sequenceOf({key(4, 40), key(0, 0), key(2, 20, 6)});
    sortSequence(seq);
    struct Case {
        float t, x, y;
    } cases[] = {{1, 10, 3}, {3, 30, 3}, {2, 20, 6}, {5, 40, 0}};
    for (const Case& c : cases) {
        SequencePose p = poseAt(seq, c.t);
        EXPECT_NEAR(p.pose.x, c.x, 1e-4f) << c.t;
        EXPECT_NEAR(p.pose.y, c.y, 1e-4f) << c.t;
    }
}

TEST_F(SequenceEval, EachEaseKindShapesTheSegmentThatEndsAtItsKeyframe) {
    // 0 to 100 m and fov 40 to 80 over 4 s; u = t / 4.
    struct Case {
        const char* what;
        int ease;
        float t, e;
    } cases[] = {
        {"Linear at 0.25", EaseLinear, 1, 0.25f},
        {"Linear at 0.5", EaseLinear, 2, 0.5f},
        {"In-Out at 0.25", EaseInOut, 1, 0.15625f},  // (3 - 0.5) * 0.0625
        {"In-Out at 0.5", EaseInOut, 2, 0.5f},
        {"In at 0.25", EaseIn, 1, 0.0625f},
        {"In at 0.5", EaseIn, 2, 0.25f},
        {"Out at 0.25", EaseOut, 1, 0.4375f},  // 1 - 0.75^2
        {"Out at 0.5", EaseOut, 2, 0.75f},
        {"Hold at the start", EaseHold, 0, 0},
        {"Hold just before the end", EaseHold, 3.9999f, 0},
        {"Hold at the end jumps", EaseHold, 4, 1},
        {"99 is Linear", 99, 1, 0.25f},
        {"-7 is Linear", -7, 2, 0.5f},
        {"INT_MIN is Linear", INT_MIN, 3, 0.75f},
    };
    for (const Case& c : cases) {
        PoseKeyframe a = key(0, 0), b = key(4, 100);
        a.fov = 40;
        b.fov = 80;
        b.ease = c.ease;
        a.ease = EaseHold;  // the starting keyframe's own ease plays no part
        SequencePose p = poseAt(sequenceOf({a, b}), c.t);
        EXPECT_NEAR(p.pose.x, 100 * c.e, 1e-3f) << c.what;
        EXPECT_NEAR(p.pose.fov, 40 + 40 * c.e, 1e-3f) << c.what;
    }
}

// --- Paths and angles --------------------------------------------------------------------

TEST_F(SequenceEval, SplineEndsUseTheClampedNeighbours) {
    std::vector<PoseKeyframe> poses = {key(0, 0), key(1, 10), key(2, 40)};
    for (PoseKeyframe& k : poses) k.path = PathSpline;
    Sequence seq = sequenceOf(poses);
    struct Case {
        float t, x;
    } cases[] = {{0, 0}, {0.5f, 3.75f}, {1, 10}, {1.5f, 23.75f}, {2, 40}, {3, 40}};
    for (const Case& c : cases) EXPECT_NEAR(poseAt(seq, c.t).pose.x, c.x, 1e-3f) << c.t;
    // The path is curved, and the straight-line position ignores it.
    EXPECT_NEAR(evaluatePosition(0.5f, seq, kFakeView, false).x, 5, 1e-4f);
}

TEST_F(SequenceEval, SplineEasesItsTimeAlongTheCurve) {
    // Ease In at u = 0.5 reads the curve at 0.25 s: m1 = 10, m2 = 20, s = 0.25.
    std::vector<PoseKeyframe> poses = {key(0, 0), key(1, 10), key(2, 40)};
    for (PoseKeyframe& k : poses) k.path = PathSpline;
    poses[1].ease = EaseIn;
    float expected = 0.140625f * 10 + 0.15625f * 10 - 0.046875f * 20;
    EXPECT_NEAR(poseAt(sequenceOf(poses), 0.5f).pose.x, expected, 1e-4f);
}

TEST_F(SequenceEval, YawFrom170ToMinus170TurnsTwentyDegreesThrough180) {
    struct Case {
        int path;
        float t, yaw;
    } cases[] = {
        {PathLinear, 0.5f, 175}, {PathLinear, 1, 180}, {PathLinear, 1.5f, 185},
        {PathLinear, 2, 190},    {PathSpline, 0.5f, 175}, {PathSpline, 1, 180},
        {PathSpline, 1.5f, 185}, {PathSpline, 2, 190},
    };
    for (const Case& c : cases) {
        PoseKeyframe a = key(0, 0), b = key(2, 0);
        a.yaw = 170;
        b.yaw = -170;
        b.path = c.path;
        EXPECT_NEAR(poseAt(sequenceOf({a, b}), c.t).pose.yaw, c.yaw, 1e-3f)
            << (c.path == PathSpline ? "spline" : "linear") << " at " << c.t;
    }
}

TEST_F(SequenceEval, SplineAnglesGoOnTheShortWayPast180) {
    // Yaw 170, -170, -150: in the second segment the earlier neighbour counts
    // as -190 against -170, so both tangents are 10 degrees a second and the
    // middle is 0.5 * -170 + 0.125 * 20 + 0.5 * -150 - 0.125 * 20.
    std::vector<PoseKeyframe> poses = {key(0, 0), key(2, 0), key(4, 0)};
    const float yaws[] = {170, -170, -150};
    for (size_t i = 0; i < 3; i++) {
        poses[i].yaw = yaws[i];
        poses[i].path = PathSpline;
    }
    SequencePose p = poseAt(sequenceOf(poses), 3);
    EXPECT_NEAR(p.pose.yaw, -160, 1e-3f);
}

TEST_F(SequenceEval, ClosedLoopWrapsTheSplineAndAnOpenOneDoesNot) {
    // A square 0 -> (10, 0) -> (10, 10) -> back near the start, every segment
    // a spline. 0.5 m off closes the loop; 1.2 m off does not.
    struct Case {
        const char* what;
        float lastY, t, x, y;
    } cases[] = {
        // P is keyframe 2 a period earlier (t = -1): m1 = (0, -5), m2 = (5, 5).
        {"closed, first segment", 0.5f, 0.5f, 4.375f, -1.25f},
        // N is keyframe 1 a period later (t = 4); B stands at the first keyframe.
        {"closed, last segment", 0.5f, 2.5f, 4.375f, 5.625f},
        {"closed, the closing keyframe is the first", 0.5f, 3, 0, 0},
        // P is A itself: m1 = (10, 0), m2 = (5, 5).
        {"open, first segment", 1.2f, 0.5f, 5.625f, -0.625f},
        {"open, the last keyframe keeps its pose", 1.2f, 3, 0, 1.2f},
    };
    for (const Case& c : cases) {
        std::vector<PoseKeyframe> poses = {key(0, 0, 0), key(1, 10, 0), key(2, 10, 10),
                                           key(3, 0, c.lastY)};
        for (PoseKeyframe& k : poses) k.path = PathSpline;
        SequencePose p = poseAt(sequenceOf(poses, true), c.t);
        EXPECT_NEAR(p.pose.x, c.x, 1e-3f) << c.what;
        EXPECT_NEAR(p.pose.y, c.y, 1e-3f) << c.what;
    }
}

TEST_F(SequenceEval, ALoopOfTwoKeyframesStaysAtTheFirst) {
    // The closing keyframe repeats the first, so the whole loop is one pose.
    const int paths[] = {PathLinear, PathSpline};
    for (int path : paths) {
        PoseKeyframe a = key(0, 4, 5, 6), b = key(2, 4.5f, 5, 6);
        a.yaw = 30;
        b.yaw = 32;
        b.path = path;
        Sequence seq = sequenceOf({a, b}, true);
        const float times[] = {-1, 0, 0.7f, 1, 2, 5};
        for (float t : times) {
            SequencePose p = poseAt(seq, t);
            EXPECT_NEAR(p.pose.x, 4, 1e-4f) << path << " at " << t;
            EXPECT_NEAR(p.pose.yaw, 30, 1e-4f) << path << " at " << t;
            EXPECT_TRUE(allFinite(p)) << path << " at " << t;
        }
    }
}

// --- Entity locks -------------------------------------------------------------------------

TEST_F(SequenceEval, TwoKeyframesLockedToOneCarKeepTheCameraOnItBetweenThem) {
    // Locked 5 m to the car's right, at its side and 10 m ahead; the car has
    // since moved 100 m east and turned to yaw 90.
    struct Case {
        bool rigid;
        Vector3 world, offset;
        float yaw;
    } cases[] = {
        // Loose: both keyframes moved 100 m east, so the middle is (105, 5, 2).
        {false, {105, 5, 2}, {5, -5, 2}, 0},
        // Rigid: the offsets turned with the car, (100, 5, 2) and (90, 5, 2).
        {true, {95, 5, 2}, {5, 5, 2}, 90},
    };
    Sequence seq = sequenceOf({lockedToCar(0, 5, 0, 2), lockedToCar(2, 5, 10, 2)});
    for (const Case& c : cases) {
        SequencePose p = poseAt(seq, 1, c.rigid);
        EXPECT_TRUE(p.locked) << c.rigid;
        EXPECT_TRUE(sameEntity(p.entity, kCar)) << c.rigid;
        EXPECT_NEAR(p.pose.x, c.world.x, 1e-3f) << c.rigid;
        EXPECT_NEAR(p.pose.y, c.world.y, 1e-3f) << c.rigid;
        EXPECT_NEAR(p.pose.z, c.world.z, 1e-3f) << c.rigid;
        EXPECT_NEAR(p.offset.x, c.offset.x, 1e-3f) << c.rigid;
        EXPECT_NEAR(p.offset.y, c.offset.y, 1e-3f) << c.rigid;
        EXPECT_NEAR(p.offset.z, c.offset.z, 1e-3f) << c.rigid;
        EXPECT_NEAR(p.pose.yaw, c.yaw, 1e-3f) << c.rigid;
    }
}

TEST_F(SequenceEval, OnlyOneEndOnTheEntityPlacesTheCameraInTheWorld) {
    PoseKeyframe onCar = lockedToCar(0, 5, 0, 2), onBike = key(2, 5, 10, 2);
    onBike.lockEntity = kBike;  // locked where the bike still stands: no move
    onBike.lEpY = 50;
    struct Case {
        const char* what;
        PoseKeyframe a, b;
        float x;
    } cases[] = {
        {"start locked", onCar, key(2, 5, 10, 2), 55},  // (105 + 5) / 2
        {"end locked", key(0, 5, 0, 2), lockedToCar(2, 5, 10, 2), 55},
        {"two entities", onCar, onBike, 55},
        {"neither", key(0, 5, 0, 2), key(2, 5, 10, 2), 5},
    };
    for (const Case& c : cases) {
        SequencePose p = poseAt(sequenceOf({c.a, c.b}), 1);
        EXPECT_FALSE(p.locked) << c.what;
        EXPECT_NEAR(p.pose.x, c.x, 1e-3f) << c.what;
        EXPECT_NEAR(p.pose.y, 5, 1e-3f) << c.what;
    }
}

TEST_F(SequenceEval, AGoneEntityLeavesTheStoredPose) {
    g_fake.entities[0].exists = false;
    struct Case {
        const char* what;
        Sequence seq;
        float x, y;
    } cases[] = {
        {"one keyframe", sequenceOf({lockedToCar(0, 5, 0, 2)}), 5, 0},
        {"a locked pair", sequenceOf({lockedToCar(0, 5, 0, 2), lockedToCar(2, 5, 10, 2)}), 5, 5},
    };
    const bool modes[] = {false, true};
    for (const Case& c : cases)
        for (bool rigid : modes) {
            SequencePose p = poseAt(c.seq, 1, rigid);
            EXPECT_FALSE(p.locked) << c.what << " rigid " << rigid;
            EXPECT_NEAR(p.pose.x, c.x, 1e-4f) << c.what << " rigid " << rigid;
            EXPECT_NEAR(p.pose.y, c.y, 1e-4f) << c.what << " rigid " << rigid;
            EXPECT_NEAR(p.pose.yaw, 0, 1e-4f) << c.what << " rigid " << rigid;
        }
}

TEST_F(SequenceEval, ResolveFollowsTheEntityLooselyOrRigidly) {
    // Locked with the car at the origin, heading -180, pitch -3, roll -170; the
    // car is now at (100, 0, 0), heading 90, pitch 5, roll 170.
    g_fake.entities[0].rotation = Vector3{5, 170, 90};
    PoseKeyframe k = lockedToCar(1, 5, 0, 2);
    k.pitch = 10;
    k.yaw = 30;
    k.roll = 0;
    k.lEntP = -3;
    k.lEntY = -180;
    k.lEntR = -170;
    struct Case {
        bool rigid;
        Vector3 position;
        float pitch, yaw, roll;
    } cases[] = {
        {false, {105, 0, 2}, 10, 30, 0},  // moved with the car, angles kept
        // Turned with the car: heading +270 wraps to -90, roll +340 to -20.
        {true, {100, 5, 2}, 18, -60, -20},
    };
    Sequence seq = sequenceOf({key(0, 0), k});
    for (const Case& c : cases) {
        PoseKeyframe r = resolveKeyframe(seq, 1, false, kFakeView, c.rigid);
        EXPECT_NEAR(r.x, c.position.x, 1e-3f) << c.rigid;
        EXPECT_NEAR(r.y, c.position.y, 1e-3f) << c.rigid;
        EXPECT_NEAR(r.z, c.position.z, 1e-3f) << c.rigid;
        EXPECT_NEAR(r.pitch, c.pitch, 1e-3f) << c.rigid;
        EXPECT_NEAR(r.yaw, c.yaw, 1e-3f) << c.rigid;
        EXPECT_NEAR(r.roll, c.roll, 1e-3f) << c.rigid;
        EXPECT_EQ(r.t, 1) << c.rigid;
    }
}

TEST_F(SequenceEval, ResolveGivesTheClosingKeyframeTheFirstOnesPose) {
    PoseKeyframe first = lockedToCar(0, 5, 0, 2), last = key(3, 5.5f, 0, 2);
    first.yaw = 12;
    first.fov = 45;
    last.ease = EaseOut;
    last.path = PathSpline;
    Sequence seq = sequenceOf({first, key(1, 30), last}, true);

    PoseKeyframe closing = resolveKeyframe(seq, 2, true, kFakeView, false);
    EXPECT_NEAR(closing.x, 105, 1e-4f);  // the first keyframe, riding the car
    EXPECT_EQ(closing.yaw, 12);
    EXPECT_EQ(closing.fov, 45);
    EXPECT_TRUE(sameEntity(closing.lockEntity, kCar));
    EXPECT_EQ(closing.t, 3);
    EXPECT_EQ(closing.ease, EaseOut);
    EXPECT_EQ(closing.path, PathSpline);

    PoseKeyframe own = resolveKeyframe(seq, 2, false, kFakeView, false);
    EXPECT_EQ(own.x, 5.5f);
    EXPECT_TRUE(own.lockEntity.isNone());
}

TEST_F(SequenceEval, AClosedLoopsLastSegmentRidesWhenTheFirstKeyframeDoes) {
    // The closing keyframe is not locked itself, but stands for the first one.
    Sequence seq = sequenceOf({lockedToCar(0, 5, 0, 2), lockedToCar(1, 5, 10, 2),
                               key(2, 5.5f, 0, 2)}, true);
    SequencePose closed = poseAt(seq, 1.5f);
    EXPECT_TRUE(closed.locked);
    EXPECT_NEAR(closed.pose.x, 105, 1e-3f);
    EXPECT_NEAR(closed.pose.y, 5, 1e-3f);
    seq.loop = false;
    SequencePose open = poseAt(seq, 1.5f);
    EXPECT_FALSE(open.locked);
    EXPECT_NEAR(open.pose.x, 55.25f, 1e-3f);  // (105 + 5.5) / 2
}

// --- Hostile values ---------------------------------------------------------------------

TEST_F(SequenceEval, NonFiniteTimesCountAsZero) {
    // Stored NaN and infinite times stand at 0, sorted or not.
    Sequence seq = sequenceOf({key(2, 20), key(kNaN, 4), key(4, 40), key(kInf, 4)});
    const float times[] = {-1, 0, 0.5f, 1, 2, 3, kNaN, kInf, -kInf};
    for (float t : times) EXPECT_TRUE(allFinite(poseAt(seq, t))) << "unsorted, t = " << t;

    sortSequence(seq);
    EXPECT_EQ(seq.poses[0].t, 0);
    EXPECT_EQ(seq.poses[1].t, 0);
    EXPECT_EQ(seq.poses[2].t, 2);
    EXPECT_EQ(seq.poses[3].t, 4);
    struct Case {
        float t, x;
    } sorted[] = {{-1, 4}, {0, 4}, {1, 12}, {2, 20}, {3, 30}, {5, 40}};
    for (const Case& c : sorted) EXPECT_NEAR(poseAt(seq, c.t).pose.x, c.x, 1e-4f) << c.t;
    // A NaN time to evaluate at is 0 as well.
    EXPECT_NEAR(poseAt(seq, kNaN).pose.x, 4, 1e-4f);
    EXPECT_NEAR(evaluatePosition(kNaN, seq, kFakeView, false).x, 4, 1e-4f);
}

TEST_F(SequenceEval, ExtremeStoredValuesNeverGiveNaN) {
    PoseKeyframe low, high, mid, closing;
    low = key(-FLT_MAX, FLT_MAX, -FLT_MAX, 1e30f);
    low.pitch = FLT_MAX;
    low.yaw = -FLT_MAX;
    low.roll = 1e30f;
    low.fov = FLT_MAX;
    low.ease = INT_MIN;
    low.path = PathSpline;
    mid = key(0, -FLT_MAX, FLT_MAX, -1e30f);
    mid.yaw = FLT_MAX;
    mid.fov = -FLT_MAX;
    mid.ease = EaseInOut;
    mid.path = INT_MIN;
    mid.lockEntity = kCar;
    mid.locX = FLT_MAX;
    mid.lEpX = -FLT_MAX;
    mid.lEntY = FLT_MAX;
    high = key(FLT_MAX, FLT_MAX, 0, -FLT_MAX);
    high.pitch = -FLT_MAX;
    high.ease = INT_MAX;
    high.path = PathSpline;
    high.lockEntity = kCar;
    high.lEpY = FLT_MAX;
    high.lEntP = -FLT_MAX;
    closing = low;
    closing.t = FLT_MAX;
    closing.ease = EaseHold;

    struct Case {
        const char* what;
        Sequence seq;
    } cases[] = {
        {"open", sequenceOf({low, mid, high})},
        {"out of order", sequenceOf({high, low, mid})},
        {"closed loop", sequenceOf({low, mid, high, closing}, true)},
        {"a locked spline pair", sequenceOf({mid, high})},
    };
    const float times[] = {-kInf, -FLT_MAX, -1, 0, 1e-30f, 1, 1e30f, FLT_MAX, kInf, kNaN};
    const bool modes[] = {false, true};
    for (const Case& c : cases)
        for (bool rigid : modes)
            for (float t : times) {
                EXPECT_TRUE(allFinite(poseAt(c.seq, t, rigid)))
                    << c.what << " rigid " << rigid << " t = " << t;
                Vector3 p = evaluatePosition(t, c.seq, kFakeView, rigid);
                EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z))
                    << c.what << " rigid " << rigid << " t = " << t;
            }
}

TEST_F(SequenceEval, EvaluatePositionIsTheStraightLineWithoutEasing) {
    PoseKeyframe a = key(0, 0, 0, 10), b = key(4, 100, 40, 10);
    b.ease = EaseIn;
    b.path = PathSpline;
    Sequence seq = sequenceOf({a, key(-1, 7), b});  // not sorted yet
    sortSequence(seq);
    struct Case {
        float t;
        Vector3 p;
    } cases[] = {{-2, {7, 0, 0}}, {-0.5f, {3.5f, 0, 5}}, {1, {25, 10, 10}}, {9, {100, 40, 10}}};
    for (const Case& c : cases) {
        Vector3 p = evaluatePosition(c.t, seq, kFakeView, false);
        EXPECT_NEAR(p.x, c.p.x, 1e-4f) << c.t;
        EXPECT_NEAR(p.y, c.p.y, 1e-4f) << c.t;
        EXPECT_NEAR(p.z, c.p.z, 1e-4f) << c.t;
    }
    // One keyframe gives its stored position, even locked to a car that moved.
    Vector3 one = evaluatePosition(3, sequenceOf({lockedToCar(0, 5, 0, 2)}), kFakeView, false);
    EXPECT_TRUE(one.x == 5 && one.y == 0 && one.z == 2);
    // Riding keyframes move with the car; a closed loop ends at the first keyframe.
    Sequence loop = sequenceOf({lockedToCar(0, 5, 0, 2), key(2, 5, 20, 2), key(4, 5.3f, 0, 2)},
                               true);
    EXPECT_NEAR(evaluatePosition(1, loop, kFakeView, false).x, 55, 1e-4f);
    EXPECT_NEAR(evaluatePosition(3, loop, kFakeView, false).x, 55, 1e-4f);
}

// --- The game's entities ------------------------------------------------------------------

class SequenceGameEntities : public CameraTest {};

// The view over the camera's entity operations, against the simulated world.
TEST_F(SequenceGameEntities, ALockedPairRidesASimulatedCar) {
    rotationProbe.units = RotationUnitsDegrees;
    uint64_t id = sim::addVehicle(sim::SimVec{0, 0, 0}, 0);
    EntityHandle car{id, 0};
    Sequence seq = sequenceOf({lockedToCar(0, 5, 0, 2), lockedToCar(2, 5, 10, 2)});
    for (PoseKeyframe& k : seq.poses) k.lockEntity = car;
    sim::entity(id)->position = sim::SimVec{100, 0, 0};
    sim::entity(id)->rotation = sim::SimVec{0, 0, 90};

    SequencePose p;
    ASSERT_TRUE(evaluateSequence(1, seq, gameEntities(), true, p));
    EXPECT_TRUE(p.locked);
    EXPECT_TRUE(sameEntity(p.entity, car));
    sim::SimVec expected = sim::entityToWorld(*sim::entity(id), sim::SimVec{5, 5, 2});
    EXPECT_NEAR(p.pose.x, expected.x, 1e-3f);
    EXPECT_NEAR(p.pose.y, expected.y, 1e-3f);
    EXPECT_NEAR(p.pose.z, expected.z, 1e-3f);
    EXPECT_NEAR(p.offset.x, 5, 1e-3f);
    EXPECT_NEAR(p.offset.y, 5, 1e-3f);
    EXPECT_NEAR(p.offset.z, 2, 1e-3f);
    EXPECT_NEAR(p.pose.yaw, 90, 1e-3f);

    sim::entity(id)->exists = false;
    ASSERT_TRUE(evaluateSequence(1, seq, gameEntities(), true, p));
    EXPECT_FALSE(p.locked);
    EXPECT_NEAR(p.pose.y, 5, 1e-4f);  // the stored pose, halfway
}
