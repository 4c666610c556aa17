// Files and private-profile (INI) access on the Windows API. Paths arrive as
// ANSI text and go to the wide functions, the ones that take paths beyond
// MAX_PATH, so that a plug-in folder deep in a tree still holds its files.
// The log file is opened from any thread; the rest runs on the script fiber.
#include <windows.h>

#include <share.h>

#include <algorithm>
#include <string>
#include <vector>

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

// --- Whole files -------------------------------------------------------------

void platformCreateFolder(const char* path) { CreateDirectoryW(widePath(path).c_str(), nullptr); }

// A file name in ANSI text; "" when some character of it has no ANSI form (the
// file could not be opened by that name).
static std::string ansiName(const wchar_t* name) {
    BOOL lossy = FALSE;
    int n = WideCharToMultiByte(CP_ACP, 0, name, -1, nullptr, 0, nullptr, &lossy);
    if (n <= 1 || lossy) return std::string();
    std::string text((size_t)n, '\0');
    WideCharToMultiByte(CP_ACP, 0, name, -1, text.data(), n, nullptr, nullptr);
    text.resize((size_t)n - 1);
    return text;
}

std::vector<std::string> platformListFiles(const char* folder, const char* suffix) {
    std::vector<std::string> names;
    std::wstring pattern = widePath((std::string(folder) + "\\*" + suffix).c_str());
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(pattern.c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        std::string name = ansiName(found.cFileName);
        if (!name.empty()) names.push_back(name);
    } while (FindNextFileW(find, &found));
    FindClose(find);
    return names;
}

// ReadFile and WriteFile take at most a DWORD at a time.
constexpr size_t kFileChunk = 1u << 24;

bool platformReadFile(const char* path, size_t maxBytes, std::string& out) {
    out.clear();
    HANDLE file = CreateFileW(widePath(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size;
    bool ok = GetFileSizeEx(file, &size) && size.QuadPart >= 0 &&
              (unsigned long long)size.QuadPart <= maxBytes;
    if (ok) out.resize((size_t)size.QuadPart);
    for (size_t done = 0; ok && done < out.size();) {
        DWORD got = 0;
        DWORD chunk = (DWORD)std::min(out.size() - done, kFileChunk);
        ok = ReadFile(file, out.data() + done, chunk, &got, nullptr) && got > 0;
        done += got;
    }
    CloseHandle(file);
    if (!ok) out.clear();
    return ok;
}

static FileStep g_failingStep = FileStepNone;  // set by tests

void platformFailFileReplacements(FileStep step) { g_failingStep = step; }

FileStep platformReplaceFile(const char* path, const void* data, size_t size, int* error) {
    *error = 0;
    const FileStep fail = g_failingStep;
    if (fail == FileStepCreate) {
        *error = ERROR_ACCESS_DENIED;
        return FileStepCreate;
    }
    std::wstring target = widePath(path);
    std::wstring temporary = widePath((std::string(path) + ".tmp").c_str());
    HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *error = (int)GetLastError();
        return FileStepCreate;
    }
    FileStep failed = FileStepNone;
    const char* bytes = (const char*)data;
    // An injected write failure comes after half the bytes, as a full disk would.
    size_t toWrite = fail == FileStepWrite ? size / 2 : size;
    for (size_t done = 0; done < toWrite && failed == FileStepNone;) {
        DWORD wrote = 0;
        DWORD chunk = (DWORD)std::min(toWrite - done, kFileChunk);
        if (!WriteFile(file, bytes + done, chunk, &wrote, nullptr) || wrote == 0)
            failed = FileStepWrite;
        done += wrote;
    }
    if (failed == FileStepNone && fail == FileStepWrite) {
        failed = FileStepWrite;
        SetLastError(ERROR_DISK_FULL);
    }
    if (failed == FileStepNone && (fail == FileStepFlush || !FlushFileBuffers(file))) {
        failed = FileStepFlush;
        if (fail == FileStepFlush) SetLastError(ERROR_WRITE_FAULT);
    }
    if (failed != FileStepNone) *error = (int)GetLastError();
    CloseHandle(file);
    // Windows refuses to move over a read-only file; Wine does not, so the
    // attribute is looked at here: the user who set it keeps the file.
    DWORD attributes = GetFileAttributesW(target.c_str());
    bool readOnly = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
    if (failed == FileStepNone && (fail == FileStepMove || readOnly)) {
        failed = FileStepMove;
        *error = ERROR_ACCESS_DENIED;
    }
    if (failed == FileStepNone &&
        !MoveFileExW(temporary.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        failed = FileStepMove;
        *error = (int)GetLastError();
    }
    if (failed != FileStepNone) DeleteFileW(temporary.c_str());
    return failed;
}

// Windows deletes no read-only file; the attribute is looked at here too, so
// that Wine answers the same.
bool platformDeleteFile(const char* path) {
    std::wstring wide = widePath(path);
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    return DeleteFileW(wide.c_str()) != 0;
}
