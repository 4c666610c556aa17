// The main of the Windows unit and shell test programs: gtest's own, ended as
// support/test_end_win.h says.
#include <gtest/gtest.h>

#include "support/test_end_win.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return endTestProgram(RUN_ALL_TESTS());
}
