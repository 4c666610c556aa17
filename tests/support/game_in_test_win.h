// A user's session with the plug-in in the simulated game, for the serial
// integration tests: the game started and the plug-in loaded with its hooks
// up, keys tapped as a user taps them, and the camera positions it sent.
// Test thread (the game's).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sim_game.h"
#include "sim_host.h"
#include "sim_input.h"
#include "sim_world.h"
#include "support/game_frames_win.h"

// The game with these options, the plug-in loaded and initialised, the focus
// back on the game and the input hooks installed. Use inside ASSERT_NO_FATAL_FAILURE.
inline void startPluginInGame(const sim::GameOptions& options) {
    ASSERT_TRUE(sim::startGame(options));
    ASSERT_EQ(sim::loadAndInitPlugin(), 0);
    ASSERT_TRUE(sim::giveFocusBack());
    ASSERT_TRUE(framesUntil([] { return logHas("input: pad via"); }, 3000));
    framesFor(300);  // the hooks are installed on the input thread meanwhile
}

// A key pressed and released the way a user taps it, with frames around it.
inline void tapAndStep(int vk) {
    sim::pressKey(vk);
    framesFor(80);
    sim::releaseKey(vk);
    framesFor(120);
}

// Positions the plug-in sent to its script camera, in order.
inline std::vector<sim::SimVec> sentCameraPositions() {
    constexpr uint64_t kSetCamPosition = 0x611B6219061182BEull;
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
