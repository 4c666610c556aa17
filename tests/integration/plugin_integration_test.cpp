// Quillow.asi loaded into the simulated game, driven frame by frame.
// Each test runs in a process of its own (ctest), with a fresh plug-in folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "sim_game.h"
#include "sim_host.h"
#include "sim_world.h"

namespace fs = std::filesystem;

namespace {

void startGame(bool plantImage = true) {
    sim::GameOptions options;
    options.pluginFolder = sim::makeFreshFolder();
    options.plantImage = plantImage;
    ASSERT_TRUE(sim::startGame(options));
}

void runFrames(int n) {
    for (int i = 0; i < n; i++) ASSERT_TRUE(sim::stepFrame());
}

}  // namespace

TEST(PluginInGame, StartsWithTheGameImageFound) {
    startGame();
    ASSERT_EQ(sim::loadAndInitPlugin(), 0);
    EXPECT_TRUE(sim::hostLogContains("[Quillow] loaded on VISE (ABI 1.1)"));
    runFrames(3);
    char found[96];
    snprintf(found, sizeof found, "[Quillow] game image found at %p (build 1794606036)",
             sim::plantedImage());
    EXPECT_TRUE(sim::hostLogContains(found)) << found;

    std::string log = sim::readPluginFile("Quillow.log");
    std::regex startLine(
        "^\n\\[\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\\] Quillow 0\\.5\\.0 on VISE 010100, game 1794606036\n");
    EXPECT_TRUE(std::regex_search(log, startLine)) << log;
}

TEST(PluginInGame, StartsWithoutTheGameImage) {
    startGame(false);
    ASSERT_EQ(sim::loadAndInitPlugin(), 0);
    runFrames(3);
    EXPECT_TRUE(sim::hostLogContains(
        "[Quillow] game image not found: build checks and the time-scale probe are off"));
    EXPECT_NE(sim::readPluginFile("Quillow.log").find("Quillow 0.5.0 on VISE 010100, game 0\n"),
              std::string::npos);
}

TEST(PluginInGame, RefusesBadRecordsAndASecondInit) {
    startGame();
    ASSERT_TRUE(sim::loadPlugin());
    ViseHostApi shortRecord = *sim::hostApi();
    shortRecord.size = 87;
    ViseHostApi oldAbi = *sim::hostApi();
    oldAbi.abiMinor = 0;
    ViseHostApi noInvoke = *sim::hostApi();
    noInvoke.invokeNative = nullptr;
    VisePluginInfo info{};
    EXPECT_EQ(sim::pluginInit(&shortRecord, &info), 2);
    EXPECT_EQ(sim::pluginInit(&oldAbi, &info), 2);
    EXPECT_EQ(sim::pluginInit(&noInvoke, &info), 3);
    EXPECT_EQ(sim::pluginInit(sim::hostApi(), nullptr), 3);
    EXPECT_FALSE(sim::frameCallbackRegistered());

    ASSERT_EQ(sim::pluginInit(sim::hostApi(), &info), 0);
    EXPECT_EQ(std::string(info.name, info.nameLength), "Quillow");
    VisePluginInfo second{};
    EXPECT_EQ(sim::pluginInit(sim::hostApi(), &second), 4);

    sim::pluginShutdown(&oldAbi);  // not the registered record: ignored
    EXPECT_TRUE(sim::frameCallbackRegistered());
    sim::pluginShutdown(sim::hostApi());
    EXPECT_FALSE(sim::frameCallbackRegistered());
}

TEST(PluginInGame, TheScriptWaitsForFramesWithNatives) {
    startGame();
    ASSERT_EQ(sim::loadAndInitPlugin(), 0);
    sim::setNativesAvailable(false);
    runFrames(5);
    EXPECT_FALSE(fs::exists(sim::pluginFolder() + "Quillow.log"));
    sim::setNativesAvailable(true);
    runFrames(1);
    EXPECT_NE(sim::readPluginFile("Quillow.log").find("Quillow 0.5.0 on VISE"), std::string::npos);
}

TEST(PluginInGame, ReadsTheSettingsFileBesideIt) {
    startGame();
    {
        std::ofstream ini(sim::pluginFolder() + "Quillow.ini");
        ini << "[Keys]\nMenuKey=112\n";
    }
    ASSERT_EQ(sim::loadAndInitPlugin(), 0);
    runFrames(2);
    std::string expected = "settings: loaded " + sim::pluginFolder() + "Quillow.ini\n";
    EXPECT_NE(sim::readPluginFile("Quillow.log").find(expected), std::string::npos);
}

TEST(PluginInGame, WithoutASettingsFileNothingIsLoggedAboutIt) {
    startGame();
    ASSERT_EQ(sim::loadAndInitPlugin(), 0);
    runFrames(2);
    std::string log = sim::readPluginFile("Quillow.log");
    EXPECT_NE(log.find("Quillow 0.5.0"), std::string::npos);
    EXPECT_EQ(log.find("settings:"), std::string::npos);
}

TEST(PluginInGame, AStartAfterAnUnloadWhileFlyingPutsTheGameRight) {
    startGame();
    {
        std::ofstream ini(sim::pluginFolder() + "Quillow.ini");
        ini << "[State]\nCameraActive=1\n";
    }
    // What the last run left in the game, shut down where the host ran no
    // natives: its camera rendering, the player frozen and hidden, the HUD
    // off, the world slowed and the clock held.
    sim::world().timeScale = 0.3f;
    sim::world().clockPaused = true;
    sim::world().renderScriptCams = true;
    sim::player().frozen = true;
    sim::player().visible = false;
    sim::world().hudShown = false;
    ASSERT_EQ(sim::loadAndInitPlugin(), 0);
    runFrames(2);
    EXPECT_NE(sim::readPluginFile("Quillow.log")
                  .find("] recovered the camera after an unload while flying\n"),
              std::string::npos);
    EXPECT_NE(sim::readPluginFile("Quillow.ini").find("CameraActive=0"), std::string::npos);
    EXPECT_FALSE(sim::world().renderScriptCams);
    EXPECT_FALSE(sim::player().frozen);
    EXPECT_TRUE(sim::player().visible);
    EXPECT_TRUE(sim::world().hudShown);
    EXPECT_FLOAT_EQ(sim::world().timeScale, 1.0f);
    EXPECT_FALSE(sim::world().clockPaused);
}
