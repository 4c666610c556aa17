// The HUD client against the real add-on logic (bound the way the plug-in
// binds the loaded module), against an add-on without its statistics export,
// and with no add-on at all: what is sent and what the log says.
#include <gtest/gtest.h>

#include "hud_addon/hud_addon.h"
#include "overlay/hud_client.h"
#include "sim_shaders.h"
#include "support/fake_command_list.h"
#include "support/fake_hud_addon.h"
#include "support/log_tail.h"

namespace {

int g_setHiddenCalls;
uint8_t countingSetHidden(int hidden) {
    g_setHiddenCalls++;
    return hudSetHidden(hidden);
}

const HudAddonExports kAddon{countingSetHidden, hudSetShaders, hudStats};
const HudAddonExports kAddonWithoutStats{countingSetHidden, hudSetShaders, nullptr};

class HudClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetHudClientForTest();
        hudResetForTest();
        g_setHiddenCalls = 0;
        fakeSetTickMs(1000000);
    }
    void TearDown() override {
        fakeSetHudAddon({});
        resetHudClientForTest();
        hudResetForTest();
    }
    LogTail log;
};

// A frame of the game with one HUD pipeline and one HUD draw.
void gameFrameWithOneHudDraw() {
    static std::vector<uint8_t> code = sim::shaderBytesWithCrc("minimap", sim::kMinimapShaderCrc);
    ReShadeShaderDesc pixel{code.data(), code.size(), nullptr, 0, nullptr, nullptr};
    ReShadePipelineSubobject subobject{kReShadeSubobjectPixelShader, 1, &pixel};
    hudOnInitPipeline(nullptr, 0, 1, &subobject, 42);
    FakeCommandList list;
    hudOnBindPipeline(list.api(), kReShadeStagePixelShader, 42);
    hudOnDraw(list.api(), 3, 1, 0, 0);
    hudOnPresent(nullptr, nullptr, nullptr, nullptr, 0, nullptr);
}

}  // namespace

TEST_F(HudClientTest, OneRequestAndOneLineForAHundredTicksOfTheSameState) {
    fakeSetHudAddon(kAddon);
    gameFrameWithOneHudDraw();
    for (int tick = 0; tick < 100; tick++) setGameHudHidden(true);
    EXPECT_EQ(g_setHiddenCalls, 1);
    EXPECT_EQ(fakeHudAddonLookups(), 1);
    EXPECT_EQ(log.count("ui: game HUD hidden (1 pipelines known, 1 of them HUD, 1 HUD draws last "
                        "frame)"),
              1);
    setGameHudHidden(false);
    EXPECT_EQ(g_setHiddenCalls, 2);
    EXPECT_EQ(log.count("ui: game HUD shown (1 pipelines known"), 1);
    EXPECT_EQ(hudSetHidden(0), 0);  // the add-on was told to show again
}

TEST_F(HudClientTest, WithoutTheAddOnEachChangeToHiddenSaysWhy) {
    setGameHudHidden(true);
    setGameHudHidden(true);
    setGameHudHidden(false);
    setGameHudHidden(true);
    EXPECT_EQ(log.count("ui: can't hide the HUD's prompts: Quillow.addon64 isn't loaded (that "
                        "needs ReShade with full add-on support, with Quillow.addon64 next to it)"),
              2);
    EXPECT_EQ(log.count("ui: game HUD"), 0);
    // Loaded later: the next change reaches it.
    fakeSetHudAddon(kAddon);
    setGameHudHidden(false);
    setGameHudHidden(true);
    EXPECT_EQ(g_setHiddenCalls, 2);
}

TEST_F(HudClientTest, AnAddOnWithoutStatisticsHidesAndLogsZeros) {
    fakeSetHudAddon(kAddonWithoutStats);
    gameFrameWithOneHudDraw();
    setGameHudHidden(true);
    EXPECT_EQ(g_setHiddenCalls, 1);
    EXPECT_EQ(log.count("ui: game HUD hidden (0 pipelines known, 0 of them HUD, 0 HUD draws last "
                        "frame)"),
              1);
    logHudStats();
    EXPECT_EQ(log.count("ui: HUD hidden:"), 0);
}

TEST_F(HudClientTest, StatisticsAtOnceThenEveryTenSecondsWhileHidden) {
    fakeSetHudAddon(kAddon);
    logHudStats();  // not hidden: nothing
    EXPECT_EQ(log.count("ui: HUD hidden:"), 0);
    setGameHudHidden(true);
    gameFrameWithOneHudDraw();
    const struct {
        uint64_t atMs;
        int lines;
    } ticks[] = {{0, 1}, {5000, 1}, {9999, 1}, {10000, 2}, {19999, 2}, {20000, 3}};
    for (const auto& t : ticks) {
        fakeSetTickMs(1000000 + t.atMs);
        logHudStats();
        EXPECT_EQ(log.count("ui: HUD hidden:"), t.lines) << "at " << t.atMs << " ms";
    }
    EXPECT_EQ(log.count("ui: HUD hidden: 1 pipelines known, 1 HUD, 1 HUD draws a frame, 1 skipped "
                        "so far"),
              3);
    setGameHudHidden(false);
    fakeSetTickMs(1000000 + 40000);
    logHudStats();
    EXPECT_EQ(log.count("ui: HUD hidden:"), 3);
}

// ReShade unloads its add-ons with the game's last device and loads them again
// for the next: the new add-on starts with hiding off. The request holds.
TEST_F(HudClientTest, HidingHoldsWhenTheAddOnIsReloadedOrArrivesLate) {
    const struct {
        const char* name;
        bool loadedAtRequest;
    } cases[] = {{"reloaded", true}, {"loaded after the request", false}};
    for (const auto& c : cases) {
        resetHudClientForTest();
        hudResetForTest();
        fakeSetTickMs(1000000);
        fakeSetHudAddon(c.loadedAtRequest ? kAddon : HudAddonExports{});
        LogTail tail;
        setGameHudHidden(true);
        fakeSetHudAddon(kAddon);
        if (c.loadedAtRequest) hudResetForTest();  // the fresh module: hiding off
        const struct {
            uint64_t atMs;
            bool hidden;
        } ticks[] = {{100, false}, {499, false}, {500, true}, {900, true}, {2000, true}};
        for (const auto& t : ticks) {
            fakeSetTickMs(1000000 + t.atMs);
            setGameHudHidden(true);
            EXPECT_EQ(hudSetHidden(t.hidden ? 1 : 0), t.hidden ? 1 : 0) << c.name << " at " << t.atMs;
        }
        EXPECT_EQ(tail.count("ui: game HUD hidden ("), c.loadedAtRequest ? 2 : 1) << c.name;
        setGameHudHidden(false);
        EXPECT_EQ(hudSetHidden(0), 0) << c.name;  // shown: nothing sends it back
        fakeSetTickMs(1000000 + 5000);
        setGameHudHidden(false);
        EXPECT_EQ(hudSetHidden(0), 0) << c.name;
    }
}

TEST_F(HudClientTest, TheMenuLearnsOfAMissingAddOnAtMostOnceASecond) {
    EXPECT_TRUE(hudAddonMissing());
    fakeSetHudAddon(kAddon);
    EXPECT_TRUE(hudAddonMissing());  // the last look still holds
    EXPECT_EQ(fakeHudAddonLookups(), 0);
    fakeSetTickMs(1000000 + 1000);
    EXPECT_FALSE(hudAddonMissing());
    EXPECT_FALSE(hudAddonMissing());
    EXPECT_EQ(fakeHudAddonLookups(), 1);
}
