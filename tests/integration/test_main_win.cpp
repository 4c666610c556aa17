// The integration tests' main: each test ends as a game ends, through
// sim::stopGame (the plug-in shut down and unloaded, the window closed), so
// that no test program returns while the plug-in's threads still run, and the
// tests of one program may run in one process; it ends as support/test_end_win.h
// says.
#include <gtest/gtest.h>

#include <string>

#include "sim_game.h"
#include "sim_host.h"
#include "support/test_end_win.h"

namespace {

// A thread the plug-in could not stop in time is named in the host's log: the
// test that ended with it fails.
class EndEachGame : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override {
        size_t before = sim::hostLogLines().size();
        sim::stopGame();
        std::vector<std::string> lines = sim::hostLogLines();
        for (size_t i = before; i < lines.size(); i++)
            if (lines[i].find("did not stop in time") != std::string::npos)
                ADD_FAILURE() << "at the end of the game: " << lines[i];
    }
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::TestEventListeners& listeners = ::testing::UnitTest::GetInstance()->listeners();
    // Ahead of the printer, so that what the plug-in logs while it stops comes
    // before the test's verdict.
    ::testing::TestEventListener* printer = listeners.Release(listeners.default_result_printer());
    listeners.Append(new EndEachGame);
    if (printer) listeners.Append(printer);
    return endTestProgram(RUN_ALL_TESTS());
}
