// A vehicle clip made in the simulated game the way a user makes one: in the
// parked car, Camera Sequence, Vehicle Clip, Record Vehicle from the menu, a
// drive with a turn, F1 to stop; then the sequence played with P in each
// replay mode, and once more with a ghost after the car is gone.
// Runs alone (RUN_SERIAL): it sends input.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "sim_game.h"
#include "sim_host.h"
#include "sim_input.h"
#include "sim_world.h"
#include "support/game_in_test_win.h"

namespace {

constexpr uint64_t kPlaceEntity = 0x53E25C7ADC65CCAEull;

float distance(sim::SimVec a, sim::SimVec b) {
    float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// How far p is from the polyline through the points.
float distanceToPath(const std::vector<sim::SimVec>& path, sim::SimVec p) {
    float best = 1e9f;
    for (size_t i = 1; i < path.size(); i++) {
        sim::SimVec a = path[i - 1], b = path[i];
        float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
        float len2 = dx * dx + dy * dy + dz * dz;
        float u = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy + (p.z - a.z) * dz) / len2 : 0;
        u = std::fmax(0.0f, std::fmin(1.0f, u));
        best = std::fmin(best, distance(p, {a.x + dx * u, a.y + dy * u, a.z + dz * u}));
    }
    return best;
}

// Frames for ms, the car's position after each.
void framesWatching(int ms, uint64_t car, std::vector<sim::SimVec>& seen) {
    for (DWORD end = GetTickCount() + ms; GetTickCount() < end;) {
        ASSERT_TRUE(sim::stepFrame());
        if (const sim::SimEntity* e = sim::entity(car)) seen.push_back(e->position);
        Sleep(15);
    }
}

struct Replay {
    std::vector<sim::SimVec> seen;  // the car after every frame from P on
    int placements = 0;             // cars put at a position in the first second of play
    bool collisionSeen = true, thirdSeen = false;
};

// O back to the start, then P, and the frames until the clip has played out.
void playWatching(uint64_t car, Replay& r) {
    tapAndStep('O');
    sim::clearNativeCalls();
    sim::pressKey('P');
    framesWatching(80, car, r.seen);
    sim::releaseKey('P');
    ASSERT_NO_FATAL_FAILURE(framesWatching(1000, car, r.seen));
    if (const sim::SimEntity* e = sim::entity(car)) {  // mid-drive
        r.collisionSeen = e->collision;
        r.thirdSeen = e->collidesThird;
    }
    for (const sim::NativeCall& c : sim::nativeCalls()) r.placements += c.hash == kPlaceEntity;
    ASSERT_NO_FATAL_FAILURE(framesWatching(5500, car, r.seen));
}

// The frames in which the car moved more than a centimetre.
int movingFrames(const std::vector<sim::SimVec>& seen) {
    int n = 0;
    for (size_t i = 1; i < seen.size(); i++) n += distance(seen[i], seen[i - 1]) > 0.01f;
    return n;
}

float farthestFromPath(const std::vector<sim::SimVec>& path, const std::vector<sim::SimVec>& seen) {
    float worst = 0;
    for (const sim::SimVec& p : seen) worst = std::fmax(worst, distanceToPath(path, p));
    return worst;
}

}  // namespace

TEST(ClipInGame, ARecordedDriveReplaysAlongItsPathInEachMode) {
    sim::GameOptions options;
    options.pluginFolder = sim::makeFreshFolder();
    ASSERT_NO_FATAL_FAILURE(startPluginInGame(options));
    for (uint64_t id : sim::kTrafficCars) sim::entity(id)->forwardSpeed = sim::entity(id)->yawRate = 0;
    const uint64_t car = sim::world().entities[1].id;  // the parked car, facing west
    sim::world().playerVehicle = car;

    tapAndStep(VK_F1);
    tapAndStep(VK_LEFT);  // "Camera Mode": Off -> Camera Sequence
    ASSERT_TRUE(framesUntil([] { return logHas("] freecam: camera 1 at"); }, 2000));
    for (int i = 0; i < 9; i++) tapAndStep(VK_DOWN);  // to "Vehicle Clip"
    tapAndStep(VK_RETURN);
    tapAndStep(VK_RETURN);  // "Record Vehicle"
    ASSERT_TRUE(logHas("vehicle clip: recording model 0x00000000B779A091 (ped in seat: driver)"));

    // A drive west, speeding up, a right turn, and rolling to a stop: the
    // car's path as driven.
    std::vector<sim::SimVec> path{sim::entity(car)->position};
    sim::world().driverThrottle = 1;
    ASSERT_NO_FATAL_FAILURE(framesWatching(1000, car, path));
    sim::world().driverThrottle = 0.3f;
    sim::world().driverSteer = 0.8f;
    ASSERT_NO_FATAL_FAILURE(framesWatching(1000, car, path));
    sim::world().driverThrottle = sim::world().driverSteer = 0;
    ASSERT_NO_FATAL_FAILURE(framesWatching(3000, car, path));
    ASSERT_EQ(sim::entity(car)->forwardSpeed, 0.0f);
    tapAndStep(VK_F1);  // stops the recording
    ASSERT_TRUE(logHas("vehicle clip 1: "));
    ASSERT_GT(distance(path.front(), path.back()), 5.0f);
    const int driven = movingFrames(path);

    // Exact modes put the car on the interpolated samples every frame: the
    // samples lie on the driven path and a 30 Hz chord of this turn strays from
    // it by well under a millimetre, so 5 cm is the bound (about 0.3 mm is seen).
    // Physics drives it by velocity towards a point one frame ahead with the
    // path's own velocity fed forward, so the sim's car trails only by the
    // rounding of one frame's step (about 1 cm is seen); 25 cm, a tenth of the
    // car's width and far inside the 3 m at which it would be put back, is the
    // bound. Each replay moves the car for as many frames as the drive
    // did (within 15 %: the playhead starts and stops on key edges) and ends
    // on the path's last point.
    const struct {
        const char* mode;
        int rightPresses;  // on "Replay Mode", from the previous one
        float tolerance;
    } modes[] = {{"Physics", 0, 0.25f}, {"Exact, no collision", 1, 0.05f},
                 {"Exact, collides", 1, 0.05f}};
    for (const auto& m : modes) {
        if (m.rightPresses) {
            tapAndStep(VK_F1);    // the menu, back on the clip page
            tapAndStep(VK_RIGHT);
            tapAndStep(VK_F1);
        }
        Replay r;
        ASSERT_NO_FATAL_FAILURE(playWatching(car, r));
        EXPECT_LT(farthestFromPath(path, r.seen), m.tolerance) << m.mode;
        EXPECT_LT(distance(r.seen.back(), path.back()), 0.05f) << m.mode << ": ends at the end";
        EXPECT_NEAR(movingFrames(r.seen), driven, driven * 0.15) << m.mode;
        if (!strcmp(m.mode, "Physics")) {
            EXPECT_LT(r.placements, 10) << "driven, not placed";
            EXPECT_TRUE(r.collisionSeen && r.thirdSeen) << m.mode;
        } else {
            EXPECT_GT(r.placements, 20) << m.mode << ": placed every frame";
            bool collides = !strcmp(m.mode, "Exact, collides");
            EXPECT_EQ(r.collisionSeen, collides) << m.mode;
            EXPECT_EQ(r.thirdSeen, collides) << m.mode;
        }
        if (m.rightPresses == 0) {
            // From the list page to the clip's page, on its "Replay Mode" row.
            tapAndStep(VK_F1);
            tapAndStep(VK_DOWN);
            tapAndStep(VK_DOWN);
            tapAndStep(VK_RETURN);
            tapAndStep(VK_DOWN);
            tapAndStep(VK_F1);
        }
    }

    // The recorded car gone: a ghost of its model replays the clip.
    sim::world().playerVehicle = 0;
    sim::entity(car)->exists = false;
    size_t before = sim::world().entities.size();
    tapAndStep('O');
    ASSERT_TRUE(framesUntil([&] { return sim::world().entities.size() > before; }, 3000));
    ASSERT_TRUE(framesUntil([] { return logHas("vehicle clip: ghost spawned (model 0x00000000B779A091)"); }, 3000));
    const uint64_t ghost = sim::world().entities.back().id;
    Replay r;
    ASSERT_NO_FATAL_FAILURE(playWatching(ghost, r));
    EXPECT_LT(farthestFromPath(path, r.seen), 0.05f) << "the ghost";
    EXPECT_LT(distance(r.seen.back(), path.back()), 0.05f);
    EXPECT_NEAR(movingFrames(r.seen), driven, driven * 0.15);
}
