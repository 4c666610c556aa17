// Authoring keyframes against the simulated world: capture times, duplicate,
// close the loop, re-time, move, and the entity lock with its bake.
#include <cmath>

#include "sequence/keyframe_edit.h"
#include "support/sequence_fixture.h"

namespace {

class KeyframeEdit : public SequenceTest {
protected:
    static std::vector<float> times() {
        std::vector<float> t;
        for (const PoseKeyframe& k : activeSequence()->poses) t.push_back(k.t);
        return t;
    }
    static Sequence& useTimes(std::initializer_list<float> ts, bool loop = false) {
        std::vector<PoseKeyframe> poses;
        float y = 0;
        for (float t : ts) poses.push_back(keyframeAt(t, y += 10));
        return useSequence(poses, loop);
    }
    // The player's car, parked at (20, 0) facing north, with the player in it.
    static uint64_t parkedCar() {
        uint64_t car = sim::addVehicle(sim::SimVec{20, 0, 0}, 0);
        sim::world().playerVehicle = car;
        return car;
    }
    static EntityHandle handleOf(uint64_t id) { return EntityHandle{id, 0}; }
};

void expectTimes(const std::vector<float>& got, std::vector<float> want, const char* what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); i++) EXPECT_NEAR(got[i], want[i], 1e-3f) << what << " #" << i;
}

}  // namespace

TEST_F(KeyframeEdit, CaptureTakesThePlayheadOrTwoSecondsAfterTheLast) {
    struct Case {
        const char* what;
        std::vector<float> times;
        float playhead;
        float captured;
        int index;
    } cases[] = {
        {"empty, at the playhead", {}, 1.5f, 1.5f, 0},
        {"at the end of a 6 s sequence", {0, 6}, 6, 8, 2},
        {"near a keyframe: nudged past it", {3, 6}, 3.02f, 3.05f, 1},
        {"between keyframes", {0, 6}, 2, 2, 1},
    };
    for (const Case& c : cases) {
        std::vector<PoseKeyframe> poses;
        for (float t : c.times) poses.push_back(keyframeAt(t, 0));
        useSequence(poses);
        setPlayhead(c.playhead);
        cameraPose.x = 7;
        cameraPose.fov = 33;
        int index = capturePose();
        EXPECT_EQ(index, c.index) << c.what;
        ASSERT_GE(index, 0) << c.what;
        const PoseKeyframe& k = activeSequence()->poses[(size_t)index];
        EXPECT_NEAR(k.t, c.captured, 1e-4f) << c.what;
        EXPECT_FLOAT_EQ(k.x, 7) << c.what;
        EXPECT_FLOAT_EQ(k.fov, 33) << c.what;
        EXPECT_EQ(k.path, PathSpline) << c.what;
        EXPECT_NEAR(getPlayhead(), c.captured, 1e-4f) << c.what;
    }
}

TEST_F(KeyframeEdit, DuplicateGoesHalfwayToTheNextOrTwoSecondsOn) {
    useTimes({0, 2, 3, 5});
    EXPECT_EQ(duplicateKeyframe(1), 2);
    EXPECT_EQ(duplicateKeyframe(4), 5);
    expectTimes(times(), {0, 2, 2.5f, 3, 5, 7}, "duplicates");
    EXPECT_EQ(duplicateKeyframe(9), -1);
    EXPECT_EQ(duplicateKeyframe(-1), -1);
}

TEST_F(KeyframeEdit, CloseLoopAppendsTheFirstKeyframeAtTheAverageSpacing) {
    struct Case {
        const char* what;
        std::vector<float> times;
        std::vector<float> after;
    } cases[] = {
        {"spacing 3", {0, 4, 6}, {0, 4, 6, 9}},
        {"the 0.5 s minimum", {0, 0.2f}, {0, 0.2f, 0.7f}},
        {"one keyframe", {1}, {1, 3}},
    };
    for (const Case& c : cases) {
        std::vector<PoseKeyframe> poses;
        float y = 0;
        for (float t : c.times) poses.push_back(keyframeAt(t, y += 10, 30));
        useSequence(poses);
        EXPECT_EQ(closeLoop(), (int)c.after.size() - 1) << c.what;
        expectTimes(times(), c.after, c.what);
        EXPECT_TRUE(activeSequence()->loop) << c.what;
        EXPECT_FLOAT_EQ(activeSequence()->poses.back().y, 10) << c.what << ": keyframe 0's pose";
        EXPECT_TRUE(isLoopClosed(*activeSequence())) << c.what;
    }
    // Already closed (0.5 m off): the last keyframe takes the first's pose exactly.
    Sequence& s = useSequence({keyframeAt(0, 0), keyframeAt(2, 30), keyframeAt(4, 0.5f)}, true);
    s.poses[2].ease = EaseHold;
    EXPECT_EQ(closeLoop(), 2);
    EXPECT_EQ(s.poses.size(), 3u);
    EXPECT_FLOAT_EQ(s.poses[2].y, 0);
    EXPECT_FLOAT_EQ(s.poses[2].t, 4);
    EXPECT_EQ(s.poses[2].ease, EaseHold);
    useSequence({});
    EXPECT_EQ(closeLoop(), -1);
    EXPECT_TRUE(activeSequence()->loop);
}

TEST_F(KeyframeEdit, RetimingScalesAndDistributes) {
    useTimes({0, 1, 5, 10});
    EXPECT_EQ(distributeTimesEvenly(), 2);
    expectTimes(times(), {0, 3.3333f, 6.6667f, 10}, "even");
    useTimes({0, 1});
    EXPECT_EQ(distributeTimesEvenly(), 0) << "needs three";
    useTimes({2, 2.001f, 2.002f});
    EXPECT_EQ(distributeTimesEvenly(), 0) << "no span";

    Sequence& s = useTimes({0, 2, 4});
    s.events.push_back(EffectEvent{3, 2, 0.5f, false});
    setPlayhead(1);
    scaleTimes(1.5f);
    expectTimes(times(), {0, 3, 6}, "scaled");
    EXPECT_FLOAT_EQ(s.events[0].t, 4.5f);
    EXPECT_FLOAT_EQ(getPlayhead(), 1.5f);
    for (float f : {0.0f, -2.0f, std::nanf("")}) scaleTimes(f);
    expectTimes(times(), {0, 3, 6}, "factors <= 0 do nothing");
}

TEST_F(KeyframeEdit, MovingAndTeleporting) {
    Sequence& s = useTimes({0, 2});
    moveAllKeyframes(1, 2, 3);
    EXPECT_FLOAT_EQ(s.poses[0].x, 1);
    EXPECT_FLOAT_EQ(s.poses[1].y, 22);
    cameraPose.x = 50;
    cameraPose.y = 60;
    cameraPose.z = 70;
    EXPECT_TRUE(moveStartToCamera());
    EXPECT_FLOAT_EQ(s.poses[0].x, 50);
    EXPECT_FLOAT_EQ(s.poses[1].y, 70) << "the whole path moved by the same";
    s.poses[0].yaw = 45;
    EXPECT_TRUE(teleportToStart());
    EXPECT_FLOAT_EQ(cameraPose.x, 50);
    EXPECT_FLOAT_EQ(cameraPose.yaw, 45);
    useSequence({});
    EXPECT_FALSE(moveStartToCamera());
    EXPECT_FALSE(teleportToStart());
}

TEST_F(KeyframeEdit, CapturedWhileFollowingTheKeyframeRidesTheCar) {
    uint64_t car = parkedCar();
    followSettings.mode = FollowPlayersVehicle;
    useSequence({});
    cameraPose.x = 20;
    cameraPose.y = -6;
    cameraPose.z = 2;
    int i = capturePose();
    ASSERT_EQ(i, 0);
    const PoseKeyframe& k = activeSequence()->poses[0];
    EXPECT_EQ(k.lockEntity.low, car);
    EXPECT_NEAR(k.locY, -6, 1e-3f) << "behind the car in its own frame";
    EXPECT_FLOAT_EQ(k.lEpX, 20);
    EXPECT_EQ(lockedKeyframeCount(), 1);
    followSettings.mode = FollowNone;
    recaptureKeyframe(0);
    EXPECT_TRUE(activeSequence()->poses[0].lockEntity.isNone()) << "no target: unlocked";
}

TEST_F(KeyframeEdit, MovingLockedKeyframesLeavesThemOnTheCarAndBakingKeepsThem) {
    uint64_t car = parkedCar();
    Sequence& s = useSequence({keyframeAt(0, -6), keyframeAt(2, -10)});
    for (PoseKeyframe& k : s.poses) k.x = 20;
    EXPECT_EQ(lockAllKeyframes(handleOf(car)), 2);
    EXPECT_EQ(lockAllKeyframes(handleOf(999)), 0) << "no such entity";
    sim::entity(car)->position = sim::SimVec{40, 0, 0};  // the car moved 20 m east
    const EntityView& view = gameEntities();
    PoseKeyframe before = resolveKeyframe(s, 1, false, view, false);
    EXPECT_NEAR(before.x, 40, 1e-3f);
    moveAllKeyframes(5, 0, 0);
    PoseKeyframe after = resolveKeyframe(s, 1, false, view, false);
    EXPECT_NEAR(after.x, before.x, 1e-3f) << "still riding the car";

    EXPECT_EQ(bakeLockedPoses(), 2);
    EXPECT_EQ(lockedKeyframeCount(), 0);
    sim::entity(car)->position = sim::SimVec{100, 0, 0};  // it drives away
    EXPECT_NEAR(resolveKeyframe(s, 1, false, view, false).x, 40, 1e-3f) << "baked where seen";
    EXPECT_EQ(clearAllLocks(), 0);

    lockAllKeyframes(handleOf(car));
    sim::entity(car)->exists = false;
    EXPECT_EQ(bakeLockedPoses(), 0) << "a gone entity bakes nothing";
    EXPECT_EQ(clearAllLocks(), 2) << "but its lock data still counts";
    EXPECT_EQ(lockedKeyframeCount(), 0);
}

TEST_F(KeyframeEdit, LoopGapAndDeletion) {
    Sequence& s = useSequence({keyframeAt(0, 0, 170), keyframeAt(2, 3, 0), keyframeAt(4, 4, -175)});
    s.poses[2].fov = 53;
    LoopGap gap;
    ASSERT_TRUE(loopGap(gap));
    EXPECT_NEAR(gap.distance, 4, 1e-4f);
    EXPECT_NEAR(gap.dYaw, 15, 1e-3f) << "the short way round";
    EXPECT_NEAR(gap.dFov, 3, 1e-4f);
    deleteKeyframe(1);
    deleteKeyframe(7);
    expectTimes(times(), {0, 4}, "deleted");
    deleteKeyframe(0);
    EXPECT_FALSE(loopGap(gap));
}
