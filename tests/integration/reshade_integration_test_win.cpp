// Quillow with ReShade in the simulated game: the stand-in ReShade loads the
// HUD add-on before the plug-in, the plug-in attaches and draws inside the
// game's picture through ImGui's real table (no trap slot ever called), the
// add-on cancels the HUD's draws while the plug-in asks it to, and keeps doing
// so after ReShade reloads it; a ReShade of an older API refuses both, and the
// overlay window draws; ReShade's standard build draws in-frame but loads no
// HUD add-on; ReShade's render thread never sees its lists change under it.
// Runs alone (RUN_SERIAL): its game window comes and goes.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <string>

#include "sim_game.h"
#include "sim_host.h"
#include "sim_reshade.h"
#include "support/game_in_test_win.h"

namespace {

void startWithReShade(sim::ReShadeMode mode, const char* settings) {
    sim::GameOptions options;
    options.pluginFolder = sim::makeFreshFolder();
    options.reshade = mode;
    std::ofstream(options.pluginFolder + "Quillow.ini") << settings;
    startPluginInGame(options);
}

int logCount(const std::string& text) {
    std::string log = sim::readPluginFile("Quillow.log");
    int n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) n++;
    return n;
}

bool overlayWindowShown() {
    HWND overlay = FindWindowW(L"QuillowOverlay", nullptr);
    return overlay && IsWindowVisible(overlay);
}

const char kHideHudAndShowInfo[] = "[World]\nHideGameHud=2\nShowInfoOverlay=1\n";

void expectNoTrapHit(const SimReShadeFrame& frame) {
    EXPECT_EQ(frame.imguiTrapHits, 0u) << "ImGui slot " << frame.imguiFirstTrap << " was called";
}

}  // namespace

TEST(ReShadeInGame, TheAddOnCancelsTheHudAndTheInfoIsDrawnInTheGamesPicture) {
    ASSERT_NO_FATAL_FAILURE(startWithReShade(sim::ReShadePresent, kHideHudAndShowInfo));
    SimReShadeFrame frame = sim::reshadeLastFrame();
    EXPECT_TRUE(frame.addonLoaded);
    EXPECT_EQ(frame.addonsRegistered, 2u);  // the HUD add-on and the plug-in
    // The switch keeps the minimap away; the cash, which it leaves, is cancelled.
    EXPECT_EQ(frame.drawsCancelled, 1u);
    EXPECT_GT(frame.overlayTexts, 0u);
    EXPECT_EQ(logCount("ui: drawing the menu through ReShade"), 1);
    EXPECT_EQ(logCount("ui: game HUD hidden (3 pipelines known, 2 of them HUD, "), 1);
    EXPECT_EQ(logCount("ui: HUD hidden: 3 pipelines known, 2 HUD, "), 1);
    EXPECT_FALSE(overlayWindowShown());
    expectNoTrapHit(frame);
}

// ReShade unloads its add-ons with the game's last device and loads them anew
// for the next; the fresh add-on starts with hiding off.
TEST(ReShadeInGame, HidingHoldsWhenReShadeReloadsTheAddOn) {
    ASSERT_NO_FATAL_FAILURE(startWithReShade(sim::ReShadePresent, kHideHudAndShowInfo));
    ASSERT_EQ(sim::reshadeLastFrame().drawsCancelled, 1u);
    sim::reloadReShadeAddons();
    framesFor(100);
    EXPECT_TRUE(framesUntil([] { return sim::reshadeLastFrame().drawsCancelled == 1; }, 5000));
    SimReShadeFrame frame = sim::reshadeLastFrame();
    EXPECT_TRUE(frame.addonLoaded);
    EXPECT_EQ(logCount("ui: game HUD hidden (3 pipelines known, 2 of them HUD, "), 2);
    expectNoTrapHit(frame);
}

TEST(ReShadeInGame, ReShadesStandardBuildDrawsInFrameButLoadsNoHudAddOn) {
    ASSERT_NO_FATAL_FAILURE(startWithReShade(sim::ReShadeLimited, kHideHudAndShowInfo));
    framesFor(500);
    SimReShadeFrame frame = sim::reshadeLastFrame();
    EXPECT_FALSE(frame.addonLoaded);
    EXPECT_TRUE(frame.addonSkipped);
    EXPECT_EQ(frame.addonsRegistered, 1u);  // the plug-in alone
    EXPECT_EQ(frame.drawsCancelled, 0u);    // the cash prompt stays
    EXPECT_GT(frame.overlayTexts, 0u);
    EXPECT_EQ(logCount("ui: drawing the menu through ReShade"), 1);
    EXPECT_EQ(logCount("ui: can't hide the HUD's prompts: Quillow.addon64 isn't loaded (that needs "
                       "ReShade with full add-on support, with Quillow.addon64 next to it)"),
              1);
    EXPECT_FALSE(overlayWindowShown());
    expectNoTrapHit(frame);
}

// The game makes its device after its plug-ins are loaded: from then on
// ReShade's render thread walks its lists unlocked every frame, while the
// plug-in ticks, hands lists over and is shut down.
TEST(ReShadeInGame, NothingChangesReShadesListsWhileItsRenderThreadRuns) {
    sim::GameOptions options;
    options.pluginFolder = sim::makeFreshFolder();
    options.reshade = sim::ReShadePresent;
    std::ofstream(options.pluginFolder + "Quillow.ini") << kHideHudAndShowInfo;
    ASSERT_TRUE(sim::startGame(options));
    ASSERT_TRUE(sim::loadPlugin());
    sim::setReShadeRenderThread(true);
    VisePluginInfo info{};
    ASSERT_EQ(sim::pluginInit(sim::hostApi(), &info), 0);
    EXPECT_TRUE(framesUntil([] { return sim::reshadeLastFrame().renderThreadTexts > 0; }, 10000));
    framesFor(2500);  // past the attach tries of the script
    sim::pluginShutdown(sim::hostApi());
    uint32_t frames = sim::reshadeLastFrame().renderThreadFrames;
    EXPECT_TRUE(framesUntil([&] { return sim::reshadeLastFrame().renderThreadFrames > frames + 5; },
                            10000));
    sim::setReShadeRenderThread(false);
    framesFor(50);
    SimReShadeFrame frame = sim::reshadeLastFrame();
    EXPECT_EQ(frame.unsafeListChanges, 0u);
    EXPECT_EQ(frame.addonsRegistered, 2u);
    EXPECT_EQ(logCount("ui: drawing the menu through ReShade"), 1);
    expectNoTrapHit(frame);
}

TEST(ReShadeInGame, AReShadeOfAnotherApiRefusesBothAndTheOverlayWindowDraws) {
    ASSERT_NO_FATAL_FAILURE(startWithReShade(sim::ReShadeOldApi, kHideHudAndShowInfo));
    framesFor(2500);  // past the next attach try
    SimReShadeFrame frame = sim::reshadeLastFrame();
    EXPECT_FALSE(frame.addonLoaded);
    EXPECT_EQ(frame.addonsRegistered, 0u);
    EXPECT_EQ(frame.drawsCancelled, 0u);
    EXPECT_EQ(frame.overlayTexts, 0u);
    EXPECT_EQ(logCount("ui: ReShade is here but refused the add-on"), 1);
    EXPECT_EQ(logCount("ui: can't hide the HUD's prompts: Quillow.addon64 isn't loaded"), 1);
    EXPECT_TRUE(framesUntil(overlayWindowShown, 10000));
}
