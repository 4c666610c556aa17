// The free camera inside the simulated game, driven as a user drives it: the
// menu key, the Camera Mode row, W held to fly, and the status line on the
// screen. Runs alone (RUN_SERIAL): it sends input and reads the screen.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <vector>

#include "sim_game.h"
#include "sim_host.h"
#include "sim_input.h"
#include "sim_shot.h"
#include "sim_world.h"
#include "support/game_in_test_win.h"

namespace {

constexpr uint64_t kCreateCamera = 0x15B993B9A8320786ull;
void startPlugin() {
    sim::GameOptions options;
    options.pluginFolder = sim::makeFreshFolder();
    startPluginInGame(options);
}

bool called(uint64_t hash) {
    for (const sim::NativeCall& c : sim::nativeCalls())
        if (c.hash == hash) return true;
    return false;
}

// The screen over the bottom centre of the game window, where the status line sits.
std::vector<uint32_t> statusStrip() {
    std::vector<uint32_t> pixels, strip;
    int w = 0, h = 0;
    if (!sim::readScreenOverClient(sim::gameWindow(), pixels, &w, &h)) return strip;
    for (int y = (int)(h * 0.955f); y < (int)(h * 0.975f); y++)
        for (int x = w / 2 - 60; x < w / 2 + 60; x++) strip.push_back(pixels[(size_t)y * w + x]);
    return strip;
}

int differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    if (a.size() != b.size() || a.empty()) return -1;
    int n = 0;
    for (size_t i = 0; i < a.size(); i++) n += a[i] != b[i];
    return n;
}

}  // namespace

TEST(CameraInGame, TheMenuSwitchesTheFreeCameraOnAndWFliesItAlongTheView) {
    startPlugin();
    std::vector<uint32_t> noLine = statusStrip();
    ASSERT_FALSE(noLine.empty());

    tapAndStep(VK_F1);
    tapAndStep(VK_RIGHT);  // "Camera Mode": Off -> Free Camera
    ASSERT_TRUE(framesUntil([] { return called(kCreateCamera); }, 2000));
    EXPECT_TRUE(framesUntil([] { return logHas("] freecam: camera 1 at 0.0 -8.0 3.0"); }, 1000));
    tapAndStep(VK_F1);  // closed: flying

    // The status line appears at the bottom once the menu is closed.
    EXPECT_TRUE(framesUntil([&] { return differing(statusStrip(), noLine) > 200; }, 3000))
        << differing(statusStrip(), noLine) << " pixels of the strip changed";

    sim::clearNativeCalls();
    sim::pressKey('W');
    framesFor(600);
    sim::releaseKey('W');
    framesFor(100);
    std::vector<sim::SimVec> sent = sentCameraPositions();
    ASSERT_GE(sent.size(), 10u);
    // The game camera looks north and a little down: W flies north.
    float north = sent.back().y - sent.front().y;
    EXPECT_GT(north, 10.0f) << "from " << sent.front().y << " to " << sent.back().y;
    EXPECT_LT(sent.back().z, sent.front().z) << "and down along the view";
    EXPECT_NEAR(sent.back().x, sent.front().x, 0.01f);
    sim::SimView view = sim::renderingView();
    EXPECT_TRUE(view.scriptCamera);
    EXPECT_NEAR(view.position.y, sent.back().y, 0.01f) << "the game renders the camera";

    // With the menu open the status line is gone; closing brings it back.
    std::vector<uint32_t> withLine = statusStrip();
    tapAndStep(VK_F1);
    EXPECT_TRUE(framesUntil([&] { return differing(statusStrip(), withLine) > 200; }, 3000))
        << "the status line should hide while the menu is open";
    tapAndStep(VK_F1);
    EXPECT_TRUE(framesUntil([&] { return differing(statusStrip(), withLine) < 20; }, 3000))
        << differing(statusStrip(), withLine) << " pixels differ after closing";
}
