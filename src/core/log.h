// File log, host log, the plug-in folder and the start-relative clock.
// logLine and hostLog may be called from any thread.
#pragma once

#include <cstddef>

#if defined(__GNUC__)
#define QL_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define QL_PRINTF(fmt, args)
#endif

// One time-stamped line in "Quillow.log" next to the plug-in, flushed at once.
void logLine(const char* format, ...) QL_PRINTF(1, 2);
// One "[Quillow] ..." line to the host's log through the installed sink. Before
// a sink is installed it goes to the debugger; when the sink has no host any
// more (after shutdown) it goes to the file log.
void hostLog(const char* format, ...) QL_PRINTF(1, 2);
// Writes one host-log line; false when there is no host to write to. Any thread.
typedef bool (*HostLogSink)(const char* text, int length);
void setHostLogSink(HostLogSink sink);
// Folder of the plug-in file, with its trailing backslash; "" when it cannot be
// found, and then there is no log file and no settings file. Any thread.
const char* pluginFolder();
// Closes the log file and forgets the folder, so that the next use reads the
// module path again. For tests, while no other thread logs.
void forgetPluginFolder();
double secondsSinceStart();
// The folder part of a file path, separator included ("" when it has none).
void folderOfPath(const char* path, char* out, size_t size);

// Log lines are cut to this many bytes.
constexpr int kLogLineMax = 1023;
