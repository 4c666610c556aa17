// Replaying vehicle clips: sampling, the three modes on the timeline, the
// collision states, ghosts spawned and deleted, and spawning's faults.
#include <cmath>
#include <cstring>

#include "camera/camera.h"
#include "overlay/draw.h"
#include "sequence/markers.h"
#include "sequence/playback.h"
#include "sequence/sequence_file.h"
#include "support/clip_fixture.h"
#include "support/log_tail.h"

namespace {

class ClipReplay : public ClipTest {
protected:
    // The clip of this test replayed by our car, parked elsewhere.
    VehicleClip& addCarClip(int mode, float seconds = 10, float speed = 2) {
        VehicleClip c = straightClip(100, 100, seconds, speed, handleOf(car));
        c.mode = mode;
        addClip(c);
        return clipList.back();
    }
    static float distance(sim::SimVec a, float x, float y, float z = 0) {
        return std::sqrt((a.x - x) * (a.x - x) + (a.y - y) * (a.y - y) + (a.z - z) * (a.z - z));
    }
};

}  // namespace

TEST_F(ClipReplay, SampleAtInterpolatesBetweenNeighboursAndHoldsTheEnds) {
    VehicleClip c;
    c.samples = {{0, 0, 0, 0, 10, 170, 170},
                 {1, 10, 0, 2, 20, -170, -170},
                 {3, 10, 20, 2, 20, 0, 90},
                 {4, 10, 20, 2, 20, 0, 90}};
    const struct {
        float s;
        float x, y, z, rotX, rotY, rotZ;
    } cases[] = {
        {-1, 0, 0, 0, 10, 170, 170},            // before the start: the first sample
        {0.5f, 5, 0, 1, 15, 180, 180},          // both meet across 180 the short way
        {0.75f, 7.5f, 0, 1.5f, 17.5f, 185, -175},  // roll is not wrapped, heading is
        {2, 10, 10, 2, 20, -85, 140},    // -170 to 0 for roll; -170 to 90 through 180
        {3, 10, 20, 2, 20, 0, 90},       // exactly on a sample
        {9, 10, 20, 2, 20, 0, 90},       // past the end: the last sample
    };
    for (const auto& k : cases) {
        VehicleSample r = sampleClipAt(c, k.s);
        EXPECT_NEAR(r.x, k.x, 1e-3f) << k.s;
        EXPECT_NEAR(r.y, k.y, 1e-3f) << k.s;
        EXPECT_NEAR(r.z, k.z, 1e-3f) << k.s;
        EXPECT_NEAR(r.rotX, k.rotX, 1e-3f) << k.s;
        EXPECT_NEAR(r.rotY, k.rotY, 1e-3f) << k.s;
        EXPECT_NEAR(std::fabs(std::remainder(r.rotZ - k.rotZ, 360.0f)), 0, 1e-3f) << k.s;
        EXPECT_TRUE(r.rotZ > -180 && r.rotZ <= 180) << k.s;
    }
    EXPECT_EQ(sampleClipAt(c, 2).t, 2.0f);
    EXPECT_EQ(sampleClipAt(c, 9).t, 4.0f) << "the last sample as it stands";

    // A thousand samples: the bisection lands on every one of them.
    VehicleClip many = straightClip(0, 0, 100, 1);
    for (int i = 0; i < (int)many.samples.size(); i += 37)
        EXPECT_NEAR(sampleClipAt(many, many.samples[(size_t)i].t + 0.05f).x, i * 0.1f + 0.05f, 1e-3f);
}

TEST_F(ClipReplay, APausedPlaybackPlacesEveryCarAtThePlayhead) {
    uint64_t second = sim::addVehicle(sim::SimVec{-300, 0, 0}, 0);
    addCarClip(ClipReplayPhysics);
    VehicleClip exact = straightClip(100, 120, 10, 3, handleOf(second));
    exact.mode = ClipReplayExactCollides;
    exact.offset = 2;
    addClip(exact);
    carEntity().velocity = {5, 5, 0};
    seekPlayhead(4);
    playTick();
    EXPECT_FALSE(isPlaying());
    EXPECT_LT(distance(carEntity().position, 108, 100), 1e-3f);
    EXPECT_LT(distance(sim::entity(second)->position, 106, 120), 1e-3f) << "2 s into its clip";
    for (uint64_t id : {car, second}) {
        const sim::SimEntity& e = *sim::entity(id);
        EXPECT_EQ(e.velocity.x, 0.0f);
        EXPECT_EQ(e.velocity.y, 0.0f);
        EXPECT_NEAR(e.rotation.z, -90, 1e-3f);
        EXPECT_TRUE(e.takenOver);
        EXPECT_TRUE(e.collision) << "state 2: collision on";
        EXPECT_FALSE(e.collidesThird) << "state 2: the third native at 0";
    }
    EXPECT_EQ(clipList[0].collisionState, 2);
    EXPECT_EQ(clipList[1].collisionState, 2);
}

TEST_F(ClipReplay, BeforeItsOffsetTheCarWaitsAtTheStartAndAfterItsEndAtTheLast) {
    VehicleClip& clip = addCarClip(ClipReplayExactNoCollision, 5, 2);
    clip.offset = 3;
    for (float T : {0.0f, 2.9f}) {
        replayClipsAt(T, true);
        EXPECT_LT(distance(carEntity().position, 100, 100), 1e-3f) << T;
        EXPECT_EQ(carEntity().velocity.x, 0.0f) << T;
    }
    replayClipsAt(5.5f, true);
    EXPECT_LT(distance(carEntity().position, 105, 100), 1e-3f);
    EXPECT_NEAR(carEntity().velocity.x, 2, 1e-3f) << "moving: the path's own velocity";
    replayClipsAt(30, true);
    EXPECT_LT(distance(carEntity().position, 110, 100), 1e-3f);
    EXPECT_EQ(carEntity().velocity.x, 0.0f);
}

TEST_F(ClipReplay, PhysicsDrivesTheCarAlongThePathByVelocity) {
    VehicleClip& clip = addCarClip(ClipReplayPhysics, 10, 8);
    clip.speed = 1.5f;
    seekPlayhead(0);
    playFrame();  // placed at the start, paused
    startPlayback();
    for (int i = 0; i < 120; i++) playFrame();  // 2 s of timeline: 3 s of the clip
    ASSERT_TRUE(isPlaying());
    EXPECT_LT(distance(carEntity().position, 124, 100), 0.6f) << "8 m/s at 1.5x for 2 s";
    EXPECT_NEAR(carEntity().velocity.x, 12, 1.0f) << "the path's velocity, sped up";
    EXPECT_EQ(clip.collisionState, 1);
    EXPECT_TRUE(carEntity().collidesThird);

    // Shoved 10 m off the path: put back on it at once.
    carEntity().position.y += 10;
    playFrame();
    EXPECT_LT(distance(carEntity().position, 124.2f, 100), 0.6f);

    // Turned a little: only the heading is corrected, the physics keeps pitch and roll.
    carEntity().rotation = {3, 2, -80};
    playFrame();
    EXPECT_NEAR(carEntity().rotation.x, 3, 1e-3f);
    EXPECT_NEAR(carEntity().rotation.y, 2, 1e-3f);
    EXPECT_NEAR(carEntity().rotation.z, -90, 1e-3f);
}

TEST_F(ClipReplay, TheModesSetTheirCollisionStatesAndReleaseRestoresCollision) {
    const struct {
        int mode;
        bool moving;
        int32_t state;
        bool collision, third;
    } cases[] = {
        {ClipReplayExactNoCollision, true, 0, false, false},
        {ClipReplayExactNoCollision, false, 0, false, false},
        {ClipReplayExactCollides, true, 1, true, true},
        {ClipReplayExactCollides, false, 2, true, false},
        {ClipReplayPhysics, true, 1, true, true},
        {ClipReplayPhysics, false, 2, true, false},
    };
    VehicleClip& clip = addCarClip(ClipReplayPhysics);
    for (const auto& c : cases) {
        clip.mode = c.mode;
        replayClipsAt(4, c.moving);
        EXPECT_EQ(clip.collisionState, c.state) << c.mode << c.moving;
        EXPECT_EQ(carEntity().collision, c.collision) << c.mode << c.moving;
        EXPECT_EQ(carEntity().collisionSecond, c.collision) << c.mode << c.moving;
        EXPECT_EQ(carEntity().collidesThird, c.third) << c.mode << c.moving;
        releaseAllClipControls();
        EXPECT_EQ(clip.collisionState, -1);
        EXPECT_FALSE(clip.controlTaken);
        EXPECT_TRUE(carEntity().collision && carEntity().collisionSecond && carEntity().collidesThird)
            << "released with collision back on";
        EXPECT_EQ(carEntity().velocity.x, 0.0f);
        EXPECT_EQ(carEntity().lights, 0);
    }
}

TEST_F(ClipReplay, NoCollisionIsLoggedOncePerClip) {
    LogTail tail;  // the log is shared with the tests before this one
    uint64_t second = sim::addVehicle(sim::SimVec{-300, 0, 0}, 0);
    addCarClip(ClipReplayExactNoCollision);
    VehicleClip other = straightClip(100, 140, 10, 2, handleOf(second));
    other.mode = ClipReplayExactNoCollision;
    addClip(other);
    startPlayback();
    for (int i = 0; i < 5; i++) playTick();
    stopPlayback();
    releaseAllClipControls();
    startPlayback();
    playTick();
    EXPECT_EQ(tail.count("vehicle clip: no collision (game reports disabled: yes)"), 2);
}

TEST_F(ClipReplay, LightsAndEngineFollowTheClip) {
    const struct {
        int lights;
        bool engine;
        int nativeLights;
    } cases[] = {{ClipLightsGame, true, 0}, {ClipLightsOn, false, 2}, {ClipLightsOff, true, 1}};
    VehicleClip& clip = addCarClip(ClipReplayExactCollides);
    for (const auto& c : cases) {
        clip.lights = c.lights;
        clip.engine = c.engine;
        replayClipsAt(1, true);
        EXPECT_EQ(carEntity().lights, c.nativeLights) << c.lights;
        EXPECT_EQ(carEntity().engineOn, c.engine) << c.lights;
    }
    clip.enabled = false;
    replayClipsAt(1, true);
    EXPECT_FALSE(clip.controlTaken) << "a muted clip lets go of its car";
    EXPECT_EQ(carEntity().lights, 0);
}

TEST_F(ClipReplay, AGhostIsSpawnedOnFirstUseAndRemovedWithItsClip) {
    addClip(straightClip(100, 100, 10, 2));
    EXPECT_STREQ(clipVehicleStatus(0), "ghost on next use");
    replayClipsAt(0, false);
    ASSERT_TRUE(clipList[0].ghost);
    EntityHandle ghost = clipList[0].vehicle;
    const sim::SimEntity* e = sim::entity(ghost.low);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->takenOver);
    EXPECT_EQ(e->model, sim::kSimCarModel);
    EXPECT_LT(distance(e->position, 100, 100), 1e-3f);
    EXPECT_STREQ(clipVehicleStatus(0), "ghost (plain model)");
    EXPECT_NE(readLog().find("vehicle clip: ghost spawned (model 0x00000000B779A091)"),
              std::string::npos);
    EXPECT_GE(sim::world().modelRequests.at(0).releases, 1) << "the model let go once found";

    deleteClip(0);
    EXPECT_EQ(clipCount(), 0);
    EXPECT_FALSE(e->exists) << "a ghost's clip takes the ghost with it";
    EXPECT_EQ(e->handBacks, 1);
}

TEST_F(ClipReplay, DeletingTheRecordedCarsClipLeavesTheCar) {
    addCarClip(ClipReplayExactNoCollision);
    replayClipsAt(2, true);
    EXPECT_STREQ(clipVehicleStatus(0), "recorded car");
    deleteClip(0);
    deleteClip(5);  // out of range: nothing
    EXPECT_EQ(clipCount(), 0);
    EXPECT_TRUE(carEntity().exists);
    EXPECT_TRUE(carEntity().collision) << "given back with collision on";
    EXPECT_STREQ(clipVehicleStatus(0), "-");
}

TEST_F(ClipReplay, ARecordedCarThatIsGoneIsReplacedByAGhostOfItsModel) {
    VehicleClip& clip = addCarClip(ClipReplayExactCollides);
    clip.model = 0;
    carEntity().exists = false;
    EXPECT_STREQ(clipVehicleStatus(0), "none");
    replayClipsAt(1, true);
    EXPECT_TRUE(clipList[0].vehicle.isNone()) << "no model: nothing to spawn";
    clipList[0].model = sim::kSimVanModel;
    clipList[0].nextSpawnTry = 0;
    replayClipsAt(1, true);
    ASSERT_TRUE(clipList[0].ghost);
    EXPECT_EQ(sim::entity(clipList[0].vehicle.low)->model, sim::kSimVanModel);
}

TEST_F(ClipReplay, LeavingSequenceModeRemovesTheGhostsAndKeepsTheClips) {
    addCarClip(ClipReplayPhysics);
    addClip(straightClip(100, 130, 10, 2));
    replayClipsAt(1, false);
    ASSERT_TRUE(clipList[1].ghost);
    const sim::SimEntity* ghost = sim::entity(clipList[1].vehicle.low);
    leaveSequenceMode();
    EXPECT_EQ(clipCount(), 2);
    EXPECT_FALSE(ghost->exists);
    EXPECT_FALSE(clipList[1].ghost);
    EXPECT_STREQ(clipVehicleStatus(1), "ghost on next use");
    EXPECT_TRUE(carEntity().exists) << "the recorded car stays";
    EXPECT_FALSE(clipList[0].controlTaken);
}

TEST_F(ClipReplay, AnotherSequenceMadeActiveTakesTheGhostsAway) {
    addClip(straightClip(100, 130, 10, 2));
    replayClipsAt(1, false);
    ASSERT_TRUE(clipList[0].ghost);
    const sim::SimEntity* ghost = sim::entity(clipList[0].vehicle.low);
    newSequence("Other");
    EXPECT_EQ(clipCount(), 0);
    EXPECT_FALSE(ghost->exists) << "clearing the list deleted its ghost";
}

TEST_F(ClipReplay, SpawnFaultsAreLoggedAndRetriedAfterFiveSeconds) {
    struct Case {
        const char* name;
        uint64_t model;
        void (*fault)();
        const char* hostLine;
    } cases[] = {
        {"refused", sim::kSimCarModel, [] { sim::world().createRefusal = -4; },
         "[Quillow] spawnVehicle: VISE::_CREATE_VEHICLE refused (-4)"},
        {"never created", sim::kSimCarModel, [] { sim::world().createPending = 100000; },
         "[Quillow] spawnVehicle: VISE::_CREATE_VEHICLE refused (0)"},
        {"model never loads", 0x1234, [] {},
         "[Quillow] spawnVehicle: model 0x0000000000001234 did not load"},
        {"appears too far away", sim::kSimCarModel, [] { sim::world().spawnOffset = {8, 0, 0}; },
         "[Quillow] spawnVehicle: the car never showed up next to the spot"},
    };
    for (const Case& c : cases) {
        sim::resetWorld();
        sim::clearNativeCalls();
        c.fault();
        clipList.clear();
        VehicleClip clip = straightClip(100, 100, 10, 2);
        clip.model = c.model;
        addClip(clip);
        replayClipsAt(0, false);
        EXPECT_TRUE(sim::hostLogContains(c.hostLine)) << c.name;
        char line[96];
        snprintf(line, sizeof line, "vehicle clip: ghost spawn of model 0x%016llX failed",
                 (unsigned long long)c.model);
        EXPECT_NE(readLog().find(line), std::string::npos) << c.name;
        EXPECT_TRUE(clipList[0].vehicle.isNone()) << c.name;

        const uint64_t kRequestModel = 0x9DB903CF05D701C5;
        int requests = callsOf(kRequestModel);
        fakeAdvanceMs(4900);
        replayClipsAt(0, false);
        EXPECT_EQ(callsOf(kRequestModel), requests) << c.name << ": skipped meanwhile";
        fakeAdvanceMs(200);
        replayClipsAt(0, false);
        EXPECT_GT(callsOf(kRequestModel), requests) << c.name << ": tried again";
    }
}

TEST_F(ClipReplay, NothingReplaysWhileARecordingRuns) {
    addCarClip(ClipReplayExactCollides);
    uint64_t other = sim::addVehicle(sim::SimVec{-300, 0, 0}, 0);
    sim::world().playerVehicle = other;
    ASSERT_TRUE(startClipRecording());
    replayClipsAt(4, true);
    EXPECT_LT(distance(carEntity().position, 200, 200), 1e-3f) << "left where it was";
    stopClipRecording();
}

TEST_F(ClipReplay, ThePathsShowEachClipItsEndsItsLabelAndWhereThePlayheadPutsTheCar) {
    VehicleClip first = straightClip(-4, 20, 4, 2);  // east along y 20, in front of the camera
    first.offset = 1;
    first.speed = 2;
    addClip(first);
    VehicleClip muted = straightClip(-4, 30, 4, 2);
    muted.enabled = false;
    muted.label = "Bus";
    addClip(muted);
    addClip(VehicleClip{});  // no samples: nothing drawn, and the colours still go by index

    struct Point {
        float x, y;
    };
    auto squaresOf = [](uint32_t colour) {
        std::vector<Point> out;
        for (const DrawCmd& c : overlayBackList())
            if (c.kind == 0 && c.colour == colour) out.push_back({c.x + c.w / 2, c.y + c.h / 2});
        return out;
    };
    auto shownAt = [](const std::vector<Point>& squares, Vector3 p) {
        float x, y;
        if (!worldToScreen(p, x, y)) return false;
        for (const Point& s : squares)
            if (std::fabs(s.x - x) < 1e-3f && std::fabs(s.y - y) < 1e-3f) return true;
        return false;
    };
    auto labelColour = [](const char* text) -> int64_t {
        std::u16string want(text, text + strlen(text));
        for (const DrawCmd& c : overlayBackList())
            if (c.kind == 1 && overlayBackList().text(c) == want) return c.colour;
        return -1;
    };
    for (bool playing : {false, true}) {
        SCOPED_TRACE(playing);
        clearOverlayList();
        beginWorldDrawing();
        drawClipPaths(2, playing);  // (2 - 1) * 2 = 2 s into the first clip: x 0
        std::vector<Point> playhead = squaresOf(0xFFDC00E6);
        EXPECT_EQ(playhead.size(), 2u);
        EXPECT_TRUE(shownAt(playhead, {0, 20, 0.3f}));
        EXPECT_TRUE(shownAt(playhead, {0, 30, 0.3f})) << "muted: its own speed and offset";
        EXPECT_TRUE(shownAt(squaresOf(0x40E070E0), {-4, 20, 0.3f})) << "start";
        EXPECT_TRUE(shownAt(squaresOf(0xE04040E0), {4, 30, 0.3f})) << "end";
        EXPECT_FALSE(squaresOf(0xFF9A3C00 | (playing ? 90u : 170u)).empty()) << "the path";
        EXPECT_FALSE(squaresOf(0x3CC8FF00 | 50u).empty()) << "the muted path";
        EXPECT_EQ(labelColour("Vehicle 1"), 0xFF9A3CFF);
        EXPECT_EQ(labelColour("Bus"), 0x3CC8FFFF);
    }
}

// A clip's path is kept from tick to tick and made again on any change to
// what it is drawn from, even a change in place that keeps the sample count;
// it runs from the first sample to the last.
TEST_F(ClipReplay, APathFollowsEachChangeToItsClipOnTheNextTick) {
    VehicleClip c = straightClip(-4, 20, 30.1f, 0.25f);  // 302 samples: every second one drawn
    ASSERT_EQ(c.samples.size(), 302u);
    c.samples.back().x = -3.5f;  // the last sample, off the line of the others
    c.samples.back().y = 22;
    addClip(c);
    const uint32_t pathColour = 0xFF9A3C00 | 170u;
    auto dotAt = [&](Vector3 p, float withinPx) {
        float x, y;
        if (!worldToScreen(p, x, y)) return false;
        for (const DrawCmd& d : overlayBackList())
            if (d.kind == 0 && d.colour == pathColour &&
                std::hypot((d.x + d.w / 2 - x) * screenWidthPx(), (d.y + d.h / 2 - y) * screenHeightPx()) <= withinPx)
                return true;
        return false;
    };
    auto draw = [] {
        clearOverlayList();
        beginWorldDrawing();
        beginLabelPlacement();
        drawClipPaths(0, false);
        endLabelPlacement();
    };
    auto labelShown = [](const char* text) {
        std::u16string want(text, text + strlen(text));
        for (const DrawCmd& d : overlayBackList())
            if (d.kind == 1 && overlayBackList().text(d) == want) return true;
        return false;
    };
    draw();
    EXPECT_TRUE(dotAt({-3.5f, 22, 0.3f}, 0.01f)) << "the path ends on the last sample";
    EXPECT_TRUE(dotAt({0, 20, 0.3f}, 2));

    struct Change {
        const char* name;
        void (*apply)(VehicleClip&);
        Vector3 shown, gone;
    } changes[] = {
        {"moved in place, the same count",
         [](VehicleClip& clip) { for (VehicleSample& s : clip.samples) s.y += 4; },
         {0, 24, 0.3f}, {0, 20, 0.3f}},
        {"one sample fewer",
         [](VehicleClip& clip) { clip.samples.pop_back(); },
         {3.5f, 24, 0.3f}, {-3.5f, 26, 0.3f}},
        {"the copy of another clip into its place",
         [](VehicleClip& clip) {
             const VehicleClip other = straightClip(-4, 18, 30.0f, 0.25f);
             clip.samples = other.samples;
         },
         {0, 18, 0.3f}, {0, 24, 0.3f}},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        const VehicleSample* before = clipList[0].samples.data();
        change.apply(clipList[0]);
        EXPECT_EQ(clipList[0].samples.data(), before) << "the same buffer";
        draw();
        EXPECT_TRUE(dotAt(change.shown, 2));
        EXPECT_FALSE(dotAt(change.gone, 2));
    }

    EXPECT_TRUE(labelShown("Vehicle 1"));
    clipList[0].label = "Van";
    draw();
    EXPECT_TRUE(labelShown("Van"));
    EXPECT_FALSE(labelShown("Vehicle 1"));
}
