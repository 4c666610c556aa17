// How a Windows test program ends under Wine: its output flushed, then the
// process ended on the spot with the tests' result.
//
// A normal exit runs the C library's exit on Wine's Linux side, which takes
// the dynamic loader's lock to run the finalizers. Wine has stopped the
// process's other threads before that, and one stopped while it held the lock
// leaves it taken: the exit waits on it until Wine's server kills the program
// a second later (exit code 137, after every test had passed; seen under load,
// both remaining threads waiting on that lock). TerminateProcess on itself
// ends the process without running the finalizers, so the exit code is the
// tests'.
#pragma once

#include <windows.h>

#include <cstdio>

inline int endTestProgram(int result) {
    std::fflush(stdout);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), (UINT)result);
    return result;  // not reached
}
