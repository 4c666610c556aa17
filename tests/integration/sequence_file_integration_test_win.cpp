// Quillow.asi in the simulated game reads the sequence files of its folder
// once at start-up, before the first tick a user sees.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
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

namespace {

std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<absent>";
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// A start-up reads an Explorer copy, another tool's file and a damaged file,
// says in the log which file it could not read to its end, and writes none of
// them, nor anything beside them.
TEST(SequenceFilesInGame, StartUpLeavesCopiedEditedAndDamagedFilesAsTheyAre) {
    sim::GameOptions options;
    options.pluginFolder = sim::makeFreshFolder();
    const std::string folder = options.pluginFolder + "Quillow_Sequences\\";
    std::filesystem::create_directories(folder);
    const std::string shot = "{\"name\": \"Shot\", \"poses\": [{\"t\":0}, {\"t\":2}]}";
    const std::string files[][2] = {
        {"Shot.json", shot},
        {"Shot - Copy.json", shot},
        {"Other tool.json",
         "{\"name\": \"Caf\\u00e9\", \"poses\": [{\"t\":0, \"meta\": {\"t\": 9}}, {\"t\":1}]}"},
        {"Damaged.json",
         std::string("{\"name\": \"D\", \"poses\": [{\"t\":0},") + '\0' + "{\"t\":1}]}"},
    };
    for (const auto& f : files) {
        std::ofstream out(folder + f[0], std::ios::binary);
        out << f[1];
    }
    ASSERT_TRUE(sim::startGame(options));
    ASSERT_EQ(sim::loadAndInitPlugin(), 0);
    for (int i = 0; i < 3; i++) ASSERT_TRUE(sim::stepFrame());
    std::string log = sim::readPluginFile("Quillow.log");
    EXPECT_NE(log.find("] sequence: 4 read from " + options.pluginFolder + "Quillow_Sequences\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("] sequence: Damaged.json: the \"poses\" list ends early"),
              std::string::npos)
        << log;
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        (void)entry;
        count++;
    }
    EXPECT_EQ(count, 4u);
    for (const auto& f : files) EXPECT_EQ(bytesOf(folder + f[0]), f[1]) << f[0];
}
