// The capture channel's mapping and the render folders on the Windows API.
// Script fiber only.
#include <windows.h>

#include "render/render_platform.h"

void* renderPlatformMapChannel(const char* name, size_t bytes, bool* createdNow,
                               unsigned long* error) {
    *createdNow = false;
    *error = 0;
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                        (DWORD)bytes, name);
    if (!mapping) {
        *error = GetLastError();
        return nullptr;
    }
    bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    void* view = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, bytes);
    if (!view) {
        *error = GetLastError();
        CloseHandle(mapping);
        return nullptr;
    }
    // The handle stays open with the view: the mapping lives as long as the process.
    *createdNow = !existed;
    return view;
}

bool renderPlatformPathExists(const char* path) {
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

unsigned long renderPlatformCreateFolder(const char* path) {
    if (CreateDirectoryA(path, nullptr)) return 0;
    DWORD error = GetLastError();
    static_assert(kFolderAlreadyExists == ERROR_ALREADY_EXISTS);
    return error != 0 ? error : (unsigned long)ERROR_GEN_FAILURE;
}
