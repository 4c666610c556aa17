// Files and private-profile (INI) access on the Windows API.
#include <windows.h>

#include "core/platform.h"

bool platformFileExists(const char* path) {
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

size_t platformProfileRead(const char* path, const char* section, const char* key, char* out,
                           size_t size) {
    if (size == 0) return 0;
    return GetPrivateProfileStringA(section, key, "", out, (DWORD)size, path);
}

int platformProfileReadInt(const char* path, const char* section, const char* key, int fallback) {
    return (int)GetPrivateProfileIntA(section, key, fallback, path);
}

bool platformProfileWrite(const char* path, const char* section, const char* key,
                          const char* value) {
    return WritePrivateProfileStringA(section, key, value, path) != 0;
}
