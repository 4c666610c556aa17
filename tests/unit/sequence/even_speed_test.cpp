// Even Out Speed against the simulated world: the camera, played back, moves
// along its path at one speed between the eased ends, the ends keep their
// times, holds and turns on the spot keep theirs, a locked keyframe counts
// where its car is now, and the whole re-timing undoes.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "sequence/keyframe_edit.h"
#include "sequence/sequence_file.h"
#include "sequence/undo.h"
#include "support/sequence_fixture.h"

namespace {

class EvenSpeed : public SequenceTest {
protected:
    void SetUp() override {
        SequenceTest::SetUp();
        endSequenceHistory();
    }
    static PoseKeyframe at(float t, float x, float y, int path, int ease = EaseLinear) {
        PoseKeyframe k;
        k.t = t;
        k.x = x;
        k.y = y;
        k.z = 10;
        k.path = path;
        k.ease = ease;
        return k;
    }
    static Vector3 positionAt(const Sequence& s, float t) {
        SequencePose out;
        evaluateSequence(t, s, gameEntities(), false, out);
        return Vector3{out.pose.x, out.pose.y, out.pose.z};
    }
};

struct SpeedSpread {
    float lowest, highest, mean;
    float spread() const { return (highest - lowest) / mean; }
};

// The camera's speed between keyframes first and last, as playback moves it:
// sampled every 1/240 s inside each segment (a step across a keyframe would
// cut its corner).
SpeedSpread sampledSpeed(const Sequence& s, size_t first, size_t last,
                         Vector3 (*positionAt)(const Sequence&, float)) {
    const int steps = 240;
    SpeedSpread r{1e30f, 0, 0};
    int n = 0;
    for (size_t i = first; i < last; i++) {
        float a = s.poses[i].t, b = s.poses[i + 1].t;
        int count = std::max(4, (int)((b - a) * steps));
        float dt = (b - a) / (float)count;
        Vector3 p0 = positionAt(s, a);
        for (int k = 1; k <= count; k++) {
            Vector3 p = positionAt(s, a + dt * (float)k);
            float dx = p.x - p0.x, dy = p.y - p0.y, dz = p.z - p0.z;
            float v = std::sqrt(dx * dx + dy * dy + dz * dz) / dt;
            r.lowest = std::fmin(r.lowest, v);
            r.highest = std::fmax(r.highest, v);
            r.mean += v;
            n++;
            p0 = p;
        }
    }
    r.mean /= (float)n;
    return r;
}

// Keyframes on a half circle of 40 m, 12 to 18 degrees apart, at uneven times.
// (Inside a spline's segment the speed itself varies with the turn between its
// keyframes, some 1 % for each 10 degrees: re-timing evens what the times set.)
constexpr int kArcKeys = 13;
std::vector<PoseKeyframe> arc(int path, int firstEase, int lastEase, int insideEase) {
    const float degrees[kArcKeys] = {0, 12, 30, 42, 58, 70, 88, 100, 118, 130, 148, 162, 180};
    const float times[kArcKeys] = {0, 1, 1.4f, 4, 4.5f, 7, 8, 8.5f, 10, 11, 11.5f, 12, 14};
    std::vector<PoseKeyframe> poses;
    for (int i = 0; i < kArcKeys; i++) {
        float a = degrees[i] * 3.14159265f / 180;
        PoseKeyframe k;
        k.t = times[i];
        k.x = 40 * std::cos(a);
        k.y = 40 * std::sin(a);
        k.z = 10;
        k.path = path;
        k.ease = i == 1              ? firstEase
                 : i == kArcKeys - 1 ? lastEase
                 : i == 4            ? insideEase
                                     : EaseLinear;
        poses.push_back(k);
    }
    return poses;
}

}  // namespace

TEST_F(EvenSpeed, TheCameraMovesAtOneSpeedBetweenTheEasedEnds) {
    struct Case {
        const char* what;
        int path, firstEase, lastEase, insideEase;
    } cases[] = {
        {"spline, eased in and out", PathSpline, EaseInOut, EaseInOut, EaseLinear},
        {"spline, an eased keyframe inside", PathSpline, EaseIn, EaseOut, EaseInOut},
        {"lines, not eased", PathLinear, EaseLinear, EaseLinear, EaseLinear},
        {"lines, eased inside", PathLinear, EaseInOut, EaseLinear, EaseIn},
    };
    for (const Case& c : cases) {
        Sequence& s = useSequence(arc(c.path, c.firstEase, c.lastEase, c.insideEase));
        const size_t last = kArcKeys - 1;
        SpeedSpread before = sampledSpeed(s, 1, last - 1, positionAt);
        EXPECT_EQ(evenOutSpeed(), kArcKeys - 2) << c.what;
        EXPECT_FLOAT_EQ(s.poses.front().t, 0) << c.what;
        EXPECT_FLOAT_EQ(s.poses.back().t, 14) << c.what;
        SpeedSpread after = sampledSpeed(s, 1, last - 1, positionAt);
        EXPECT_GT(before.spread(), 0.3f) << c.what << ": the fixture's speed is uneven";
        EXPECT_LT(after.spread(), 0.02f) << c.what << ": " << after.lowest << " to "
                                         << after.highest << " m/s";
        EXPECT_EQ(s.poses[4].ease, EaseLinear) << c.what << ": inside, the ease goes";
        EXPECT_EQ(s.poses[1].ease, c.firstEase) << c.what << ": the ends keep theirs";
        EXPECT_EQ(s.poses[last].ease, c.lastEase) << c.what;
    }
}

TEST_F(EvenSpeed, HoldsAndTurnsOnTheSpotKeepTheirTime) {
    // 0 -> 10 m, a hold of 2 s, 10 -> 40 m, a turn on the spot of 1 s, 40 -> 50 m.
    Sequence& s = useSequence({at(0, 0, 0, PathLinear), at(3, 10, 0, PathLinear),
                               at(5, 10, 0, PathLinear, EaseHold), at(6, 40, 0, PathLinear),
                               at(7, 40, 0, PathLinear), at(9, 50, 0, PathLinear)});
    s.poses[4].yaw = 90;
    ASSERT_EQ(evenOutSpeed(), 4);
    // 6 s of the 9 move 50 m: 10 m takes 1.2 s, 30 m 3.6 s.
    std::vector<float> want = {0, 1.2f, 3.2f, 6.8f, 7.8f, 9};
    for (size_t i = 0; i < want.size(); i++) EXPECT_NEAR(s.poses[i].t, want[i], 1e-3f) << i;
}

TEST_F(EvenSpeed, ALockedKeyframeCountsWhereItsCarIsNow) {
    uint64_t car = sim::addVehicle(sim::SimVec{20, 0, 0}, 0);
    Sequence& s = useSequence(
        {at(0, 0, 0, PathLinear), at(1, 20, 0, PathLinear), at(2, 40, 0, PathLinear)});
    // Locked when the car stood at (20, 0); it has since driven 10 m east:
    // the way is 30 m to it and 10 m on.
    PoseKeyframe& k = s.poses[1];
    k.lockEntity = EntityHandle{car, 0};
    k.lEpX = 20;
    sim::entity(car)->position = sim::SimVec{30, 0, 0};
    ASSERT_EQ(evenOutSpeed(), 1);
    EXPECT_NEAR(s.poses[1].t, 1.5f, 1e-3f);
    s.poses[1].lockEntity = EntityHandle{};  // unlocked: its stored place, halfway
    ASSERT_EQ(evenOutSpeed(), 1);
    EXPECT_NEAR(s.poses[1].t, 1.0f, 1e-3f);
}

TEST_F(EvenSpeed, NothingToDoLeavesTheSequenceAndNoStep) {
    struct Case {
        const char* what;
        std::vector<PoseKeyframe> poses;
    } cases[] = {
        {"two keyframes", {at(0, 0, 0, PathLinear), at(2, 10, 0, PathLinear)}},
        {"no span", {at(1, 0, 0, PathLinear), at(1, 5, 0, PathLinear), at(1, 10, 0, PathLinear)}},
        {"nowhere to go",
         {at(0, 0, 0, PathLinear), at(1, 0, 0, PathLinear), at(4, 0, 0, PathLinear)}},
    };
    for (const Case& c : cases) {
        Sequence& s = useSequence(c.poses);
        endSequenceHistory();
        std::string before;
        writeSequenceText(s, before);
        EXPECT_EQ(evenOutSpeed(), 0) << c.what;
        std::string after;
        writeSequenceText(s, after);
        EXPECT_EQ(after, before) << c.what;
        EXPECT_EQ(undoStepCount(), 0) << c.what;
    }
}

TEST_F(EvenSpeed, ItUndoesAndRedoes) {
    Sequence& s = useSequence(arc(PathSpline, EaseInOut, EaseInOut, EaseIn));
    std::string before, evened, now;
    writeSequenceText(s, before);
    ASSERT_EQ(evenOutSpeed(), kArcKeys - 2);
    writeSequenceText(s, evened);
    ASSERT_STREQ(undoSequenceEdit(), "even out speed");
    writeSequenceText(s, now);
    EXPECT_EQ(now, before);
    ASSERT_STREQ(redoSequenceEdit(), "even out speed");
    writeSequenceText(s, now);
    EXPECT_EQ(now, evened);
}
