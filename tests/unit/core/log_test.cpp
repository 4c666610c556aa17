// The file log next to the plug-in, the host log and the plug-in folder.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "app/plugin.h"
#include "core/log.h"
#include "sim_host.h"
#include "support/fake_platform.h"

namespace {

std::string readLog() { return fakeReadPluginFile("Quillow.log"); }

}  // namespace

TEST(FileLog, LinesAreStampedFlushedAndTheRunStartsAfterABlankLine) {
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

TEST(Clock, SecondsSinceStartFollowTheCounter) {
    double start = secondsSinceStart();
    fakeAdvanceMs(1500);
    EXPECT_NEAR(secondsSinceStart() - start, 1.5, 1e-9);
}
