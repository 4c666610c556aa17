// A camera sequence authored in the simulated game the way a user does it:
// Camera Sequence from the menu, three keyframes captured with K at different
// places, played with P. Runs alone (RUN_SERIAL): it sends input.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "sim_game.h"
#include "sim_host.h"
#include "sim_input.h"
#include "sim_world.h"
#include "support/game_frames_win.h"

namespace {

constexpr uint64_t kSetCamPosition = 0x611B6219061182BEull;

void startPlugin() {
    sim::GameOptions options;
    options.pluginFolder = sim::makeFreshFolder();
    ASSERT_TRUE(sim::startGame(options));
    ASSERT_EQ(sim::loadAndInitPlugin(), 0);
    ASSERT_TRUE(sim::giveFocusBack());
    ASSERT_TRUE(framesUntil([] { return logHas("input: pad via"); }, 3000));
    framesFor(300);  // the hooks are installed on the input thread meanwhile
}

void tapAndStep(int vk) {
    sim::pressKey(vk);
    framesFor(80);
    sim::releaseKey(vk);
    framesFor(120);
}

void flyWith(int vk, int ms) {
    sim::pressKey(vk);
    framesFor(ms);
    sim::releaseKey(vk);
    framesFor(150);
}

// Positions the plug-in sent to its script camera, in order.
std::vector<sim::SimVec> sentPositions() {
    std::vector<sim::SimVec> positions;
    for (const sim::NativeCall& c : sim::nativeCalls()) {
        if (c.hash != kSetCamPosition || c.args.size() < 3) continue;
        uint32_t bits[3] = {(uint32_t)c.args[1], (uint32_t)(c.args[1] >> 32), (uint32_t)c.args[2]};
        sim::SimVec v;
        memcpy(&v, bits, sizeof v);
        positions.push_back(v);
    }
    return positions;
}

float distance(sim::SimVec a, sim::SimVec b) {
    float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The closest any sent position came to p.
float closestApproach(const std::vector<sim::SimVec>& sent, sim::SimVec p) {
    float best = 1e9f;
    for (const sim::SimVec& s : sent) best = std::fmin(best, distance(s, p));
    return best;
}

}  // namespace

TEST(SequenceInGame, ThreeKeyframesCapturedWithKPlayAlongThePath) {
    startPlugin();
    tapAndStep(VK_F1);
    tapAndStep(VK_LEFT);  // "Camera Mode": Off -> Camera Sequence (the choice wraps)
    ASSERT_TRUE(framesUntil([] { return logHas("] freecam: camera 1 at"); }, 2000));
    tapAndStep(VK_F1);  // closed: the keys belong to the camera

    // Three places: where the camera came on, then 10+ m north, then east of that.
    sim::SimVec places[3];
    for (int i = 0; i < 3; i++) {
        if (i == 1) flyWith('W', 500);
        if (i == 2) flyWith('D', 500);
        sim::clearNativeCalls();
        framesFor(100);
        std::vector<sim::SimVec> still = sentPositions();
        ASSERT_FALSE(still.empty());
        places[i] = still.back();
        tapAndStep('K');
    }
    ASSERT_GT(distance(places[0], places[1]), 5.0f);
    ASSERT_GT(distance(places[1], places[2]), 5.0f);

    // Keyframes at 0, 2 and 4 s: P plays them from the start to the end.
    sim::clearNativeCalls();
    tapAndStep('P');
    // Game time runs by frames, so a slow machine takes longer to reach the end.
    EXPECT_TRUE(framesUntil(
        [&] {
            std::vector<sim::SimVec> sent = sentPositions();
            return !sent.empty() && distance(sent.back(), places[2]) < 0.01f;
        },
        20000));
    framesFor(300);
    std::vector<sim::SimVec> played = sentPositions();
    ASSERT_GE(played.size(), 60u);
    EXPECT_LT(distance(played.front(), places[0]), 2.0f) << "starts at the first keyframe";
    EXPECT_LT(closestApproach(played, places[1]), 0.5f) << "passes the second";
    EXPECT_LT(distance(played.back(), places[2]), 0.05f) << "ends at the third";
    int between = 0;  // positions along the way, not only at the keyframes
    for (const sim::SimVec& p : played)
        if (distance(p, places[0]) > 1 && distance(p, places[1]) > 1 && distance(p, places[2]) > 1)
            between++;
    EXPECT_GT(between, 30);

    // At the end, P plays again from the start.
    sim::clearNativeCalls();
    tapAndStep('P');
    framesFor(1000);
    std::vector<sim::SimVec> again = sentPositions();
    ASSERT_FALSE(again.empty());
    EXPECT_LT(closestApproach(again, places[0]), 2.0f) << "back at the start";
    sim::SimView view = sim::renderingView();
    EXPECT_TRUE(view.scriptCamera) << "the game renders the sequence camera";
}
