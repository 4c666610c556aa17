// Quillow.asi in the simulated game reads the sequence files of its folder
// once at start-up, before the first tick a user sees.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "sim_game.h"

TEST(SequenceFilesInGame, StartUpReadsTheSequencesFolder) {
    sim::GameOptions options;
    options.pluginFolder = sim::makeFreshFolder();
    std::filesystem::create_directories(options.pluginFolder + "Quillow_Sequences");
    for (const char* name : {"Shot", "Take 2"}) {
        std::ofstream file(options.pluginFolder + "Quillow_Sequences\\" + name + ".json",
                           std::ios::binary);
        file << "{\"name\": \"" << name << "\", \"poses\": [{\"t\":0}, {\"t\":2}]}";
    }
    ASSERT_TRUE(sim::startGame(options));
    ASSERT_EQ(sim::loadAndInitPlugin(), 0);
    for (int i = 0; i < 3; i++) ASSERT_TRUE(sim::stepFrame());
    std::string log = sim::readPluginFile("Quillow.log");
    EXPECT_NE(log.find("] sequence: 2 read from " + options.pluginFolder + "Quillow_Sequences\n"),
              std::string::npos)
        << log;
}
