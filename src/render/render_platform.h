// What rendering needs of the system: the named shared memory of the capture
// channel and the render folders. render_platform_win.cpp implements it; tests
// link a stand-in. Script fiber only.
#pragma once

#include <cstddef>

// Creates (or opens) the named mapping of `bytes` bytes, backed by the page
// file, and maps all of it read/write for the life of the process. Null on a
// failure, with the system's error code in *error; *createdNow says whether
// the mapping did not exist before.
void* renderPlatformMapChannel(const char* name, size_t bytes, bool* createdNow,
                               unsigned long* error);
// Whether anything (file or folder) exists at the path.
bool renderPlatformPathExists(const char* path);
// Creates the folder (not its parents): 0 when made, else the system's error
// code, kFolderAlreadyExists when something already stands there.
constexpr unsigned long kFolderAlreadyExists = 183;
unsigned long renderPlatformCreateFolder(const char* path);
