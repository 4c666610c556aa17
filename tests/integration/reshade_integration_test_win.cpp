// Quillow with ReShade in the simulated game: the stand-in ReShade loads the
// HUD add-on before the plug-in, the plug-in attaches and draws inside the
// game's picture, the add-on cancels the HUD's draws while the plug-in asks it
// to; a ReShade of an older API refuses both, and the overlay window draws.
// Runs alone (RUN_SERIAL): its game window comes and goes.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <string>

#include "sim_game.h"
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
    EXPECT_EQ(logCount("ui: can't hide the HUD: Quillow.addon64 isn't loaded"), 1);
    EXPECT_TRUE(framesUntil(overlayWindowShown, 10000));
}
