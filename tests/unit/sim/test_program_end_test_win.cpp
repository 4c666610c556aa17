// The Windows test programs end by TerminateProcess on themselves: a failed
// test must still fail its program. The one test here fails on purpose; it is
// run only by its own ctest entry (test_program_end_fails), which expects the
// program to fail.
#include <gtest/gtest.h>

TEST(TestProgramEnd, DISABLED_AFailedTestFailsItsProgram) { FAIL() << "on purpose"; }
