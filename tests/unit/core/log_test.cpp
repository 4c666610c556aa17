// The file log next to the plug-in, the host log and the plug-in folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "app/plugin.h"
#include "core/log.h"
#include "sim_host.h"
#include "support/fake_platform.h"
#include "support/sim_plugin.h"
#include "support/working_folder.h"

namespace {

std::string readLog() { return fakeReadPluginFile("Quillow.log"); }

const char kFolderUnknownLine[] =
    "[Quillow] plug-in folder unknown: no log file, settings are neither read nor written";

// The plug-in file is where the test puts it; afterwards it is back in the
// stand-in's plug-in folder for the tests that follow.
class PluginFolderTest : public ::testing::Test {
protected:
    void TearDown() override {
        vise_plugin_shutdown(storedHostApi());
        placeModuleAt(nullptr);
    }
    static void placeModuleAt(const char* path) {
        fakeSetModuleFileName(path);
        forgetPluginFolder();
    }
};

// "C:\ddd...\Quillow.asi" of exactly length characters.
std::string modulePathOfLength(size_t length) {
    const std::string name = "\\Quillow.asi";
    return "C:\\" + std::string(length - 3 - name.size(), 'd') + name;
}

}  // namespace

TEST(FileLog, LinesAreStampedFlushedAndTheRunStartsAfterABlankLine) {
    forgetPluginFolder();  // a run of its own, whatever ran before in this process
    std::filesystem::remove(fakePluginFolder() + "Quillow.log");
    fakeSetLocalTime({9, 5, 3, 7});
    logLine("settings: loaded %s", "X");
    logLine("second %d", 2);
    std::string log = readLog();  // read without closing: each line is flushed
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0], '\n');
    EXPECT_EQ(log.find("\n\n"), std::string::npos) << "only the run's first line has a blank before";
    EXPECT_NE(log.find("[09:05:03.007] settings: loaded X\n[09:05:03.007] second 2\n"),
              std::string::npos);
}

TEST(FileLog, LongMessagesAreCutButKeepStampAndLineEnd) {
    fakeSetLocalTime({23, 59, 59, 999});
    std::string longText(3000, 'x');
    logLine("%s", longText.c_str());
    std::string log = readLog();
    std::string expected = "[23:59:59.999] " + std::string(kLogLineMax, 'x') + "\n";
    EXPECT_NE(log.find(expected), std::string::npos);
    EXPECT_EQ(log.find(std::string(kLogLineMax + 1, 'x')), std::string::npos);
}

TEST(HostLog, GoesToTheHostWithThePrefixOrToTheDebugger) {
    vise_plugin_shutdown(storedHostApi());
    sim::resetHost();
    setHostLogSink(nullptr);  // as before any host was met, whatever ran in this process before
    hostLog("before the host %d", 1);
    auto debug = fakeDebugOutput();
    ASSERT_FALSE(debug.empty());
    EXPECT_EQ(debug.back(), "[Quillow] before the host 1");

    VisePluginInfo info{};
    ASSERT_EQ(vise_plugin_init(sim::hostApi(), &info), 0);
    hostLog("with the host %s", "ok");
    EXPECT_TRUE(sim::hostLogContains("[Quillow] with the host ok"));
    std::string huge(2000, 'y');
    hostLog("%s", huge.c_str());
    auto lines = sim::hostLogLines();
    EXPECT_EQ(lines.back(), "[Quillow] " + std::string(511, 'y'));
    vise_plugin_shutdown(sim::hostApi());
}

TEST(PluginFolder, IsThePathUpToTheLastSeparator) {
    struct Case {
        const char* path;
        const char* folder;
    };
    const Case cases[] = {
        {"C:\\Games\\X\\plugins\\Quillow.asi", "C:\\Games\\X\\plugins\\"},
        {"Quillow.asi", ""},
        {"C:\\Quillow.asi", "C:\\"},
        {"Z:/work/bin/Quillow.asi", "Z:/work/bin/"},
    };
    for (const Case& c : cases) {
        char out[260];
        folderOfPath(c.path, out, sizeof out);
        EXPECT_STREQ(out, c.folder) << c.path;
    }
    EXPECT_EQ(std::string(pluginFolder()), fakePluginFolder());
}

TEST_F(PluginFolderTest, IsReadWhateverTheLengthOfTheModulePath) {
    struct Case {
        size_t length;  // of the module path; 0: it cannot be read
        bool known;
    };
    // 259 characters fit a MAX_PATH buffer, 260 do not; Windows gives at most 32767.
    const Case cases[] = {{259, true},   {260, true},    {300, true},  {1000, true},
                          {32767, true}, {32768, false}, {40000, false}, {0, false}};
    for (const Case& c : cases) {
        std::string module = c.length ? modulePathOfLength(c.length) : "";
        placeModuleAt(module.c_str());
        size_t folderLength = module.size() - (sizeof "Quillow.asi" - 1);
        std::string expected = c.known ? module.substr(0, folderLength) : "";
        EXPECT_EQ(std::string(pluginFolder()), expected) << c.length;
    }
}

TEST_F(PluginFolderTest, AFolderOverMaxPathStillHoldsTheLog) {
    std::string folder = fakeLongFolder(300);
    placeModuleAt((folder + "Quillow.asi").c_str());
    fakeSetLocalTime({8, 0, 0, 0});
    logLine("deep %d", 1);
    EXPECT_NE(fakeReadFile(folder + "Quillow.log").find("\n[08:00:00.000] deep 1\n"),
              std::string::npos);
}

TEST_F(PluginFolderTest, AnUnknownFolderWritesNoLogFileAndSaysSoToTheHostOnce) {
    FreshWorkingFolder workingFolder;
    ASSERT_NO_FATAL_FAILURE(startPluginOnSimHost());
    std::vector<std::string> before = bareNameFiles({workingFolder.path(), fakePluginFolder()});
    placeModuleAt("");
    logLine("first %d", 1);
    logLine("second %d", 2);
    EXPECT_STREQ(pluginFolder(), "");
    EXPECT_EQ(bareNameFiles({workingFolder.path(), fakePluginFolder()}), before);
    int told = 0;
    for (const std::string& line : sim::hostLogLines())
        if (line == kFolderUnknownLine) told++;
    EXPECT_EQ(told, 1);
}

TEST_F(PluginFolderTest, AnUnknownFolderFoundAfterTheHostLeftStaysQuiet) {
    // The host-log line then comes back through logLine, which must not wait
    // on the folder it is still looking for.
    FreshWorkingFolder workingFolder;
    ASSERT_NO_FATAL_FAILURE(startPluginOnSimHost());
    vise_plugin_shutdown(storedHostApi());
    placeModuleAt("");
    logLine("after the host");
    hostLog("also after the host");
    EXPECT_EQ(fileOrAbsent(workingFolder.path() + "/Quillow.log"), "<absent>");
}

TEST(Clock, SecondsSinceStartFollowTheCounter) {
    double start = secondsSinceStart();
    fakeAdvanceMs(1500);
    EXPECT_NEAR(secondsSinceStart() - start, 1.5, 1e-9);
}
