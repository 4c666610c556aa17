// Test stand-in for the system services: a clock, keys, focus, a memory map,
// a debugger sink and file failures that tests set. Fibers are threads that
// hand control over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/platform.h"

void fakeSetTickMs(uint64_t ms);  // also moves the performance counter
void fakeAdvanceMs(uint64_t ms);
void fakeSetLocalTime(LocalTime t);
void fakeSetFocus(bool focus);
void fakeSetKeyDown(int vk, bool down);
void fakeReleaseAllKeys();

// Memory regions the probe walks, in ascending order of base; gaps read as free.
// Guarded copies and writes reach any range inside a region: at region.base
// itself, or in `bytes` when it is set, so a region may stand at any address
// (a game image of the real size, with only a few pages present).
struct FakeRegion {
    MemoryRegion region;
    bool copyFails;
    uint8_t* bytes = nullptr;  // region.size bytes
};
void fakeSetRegions(const std::vector<FakeRegion>& regions);

// Folder the plug-in file lives in (created on first use), with its separator.
const std::string& fakePluginFolder();
// A file read as text (CR LF read as LF); "" when absent.
std::string fakeReadFile(const std::string& path);
// The same for a file of the plug-in folder.
std::string fakeReadPluginFile(const char* name);
// The path the plug-in file is reported at: "" as if it could not be read,
// nullptr for the start value, Quillow.asi in fakePluginFolder(). Follow with
// forgetPluginFolder() so that the plug-in reads it again.
void fakeSetModuleFileName(const char* path);
// A folder (created) inside fakePluginFolder() whose path, separator included,
// is at least length characters long; no single name in it is over 100.
std::string fakeLongFolder(size_t length);
std::vector<std::string> fakeDebugOutput();
int fakePinCount();
// Makes platformPinModule fail (and still count).
void fakeSetPinFails(bool fails);
// Makes every replacement of a whole file fail at this step until it is set
// back to FileStepNone, natively and under Wine (where the system's own file
// functions run up to the step).
void fakeSetFailingFileStep(FileStep step);
