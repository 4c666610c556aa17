// Files and private-profile (INI) access on the Windows API. Paths arrive as
// ANSI text and go to the wide functions, the ones that take paths beyond
// MAX_PATH, so that a plug-in folder deep in a tree still holds its files.
// The log file is opened from any thread; the rest runs on the script fiber.
#include <windows.h>

#include <share.h>

#include <string>

#include "core/platform.h"

static std::wstring wideText(const char* text) {
    int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring wide((size_t)n, L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), n);
    wide.resize((size_t)n - 1);
    return wide;
}

// From MAX_PATH characters on, the system takes a path only made full and
// marked "\\?\" (which also turns off its clean-up of "/" and "..").
static std::wstring widePath(const char* path) {
    std::wstring wide = wideText(path);
    if (wide.size() < MAX_PATH || wide.rfind(L"\\\\?\\", 0) == 0) return wide;
    DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (n == 0) return wide;
    std::wstring full(n, L'\0');
    n = GetFullPathNameW(wide.c_str(), (DWORD)full.size(), full.data(), nullptr);
    if (n == 0 || n >= full.size()) return wide;
    full.resize(n);
    if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

// The INI functions refuse a path of MAX_PATH characters or more, marked or not,
// so a longer one reaches them through the short (8.3) form of its folder, on
// volumes that keep such names; elsewhere the call fails and says so.
static std::wstring profilePath(const char* path) {
    std::wstring wide = widePath(path);
    if (wide.size() < MAX_PATH) return wide;
    size_t cut = wide.find_last_of(L'\\') + 1;
    std::wstring folder = wide.substr(0, cut);
    DWORD n = GetShortPathNameW(folder.c_str(), nullptr, 0);
    if (n == 0) return wide;
    std::wstring shortFolder(n, L'\0');
    n = GetShortPathNameW(folder.c_str(), shortFolder.data(), n);
    if (n == 0 || n >= shortFolder.size()) return wide;
    shortFolder.resize(n);
    std::wstring shortPath = shortFolder + wide.substr(cut);
    if (shortPath.rfind(L"\\\\?\\UNC\\", 0) == 0) shortPath = L"\\\\" + shortPath.substr(8);
    else if (shortPath.rfind(L"\\\\?\\", 0) == 0) shortPath = shortPath.substr(4);
    return shortPath.size() < MAX_PATH ? shortPath : wide;
}

FILE* platformOpenLogFile(const char* path) {
    return _wfsopen(widePath(path).c_str(), L"a", _SH_DENYNO);
}

bool platformFileExists(const char* path) {
    return GetFileAttributesW(widePath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

size_t platformProfileRead(const char* path, const char* section, const char* key, char* out,
                           size_t size) {
    if (size == 0) return 0;
    out[0] = 0;
    if (size == 1) return 0;
    DWORD capacity = size < 0x10000 ? (DWORD)size : 0x10000;
    std::wstring value(capacity, L'\0');
    DWORD n = GetPrivateProfileStringW(wideText(section).c_str(), wideText(key).c_str(), L"",
                                       value.data(), capacity, profilePath(path).c_str());
    if (n == 0) return 0;
    // A value whose ANSI form does not fit reads as empty rather than cut.
    int bytes = WideCharToMultiByte(CP_ACP, 0, value.c_str(), (int)n, out, (int)capacity - 1,
                                    nullptr, nullptr);
    if (bytes <= 0) return 0;
    out[bytes] = 0;
    return (size_t)bytes;
}

int platformProfileReadInt(const char* path, const char* section, const char* key, int fallback) {
    return (int)GetPrivateProfileIntW(wideText(section).c_str(), wideText(key).c_str(), fallback,
                                      profilePath(path).c_str());
}

bool platformProfileWrite(const char* path, const char* section, const char* key,
                          const char* value) {
    return WritePrivateProfileStringW(wideText(section).c_str(), wideText(key).c_str(),
                                      wideText(value).c_str(), profilePath(path).c_str()) != 0;
}
