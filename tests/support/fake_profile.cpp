// Native stand-in for the file and private-profile (INI) functions: sections and
// keys match without regard to case, values are trimmed, a write rewrites the
// file. Whole files go to the real file system, where a test can make a step
// of a replacement fail. Under Wine the tests use the system's own
// (profile_win.cpp).
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/platform.h"
#include "support/fake_platform.h"

static std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

static bool sameName(const std::string& a, const char* b) {
    if (a.size() != strlen(b)) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (tolower((unsigned char)a[i]) != tolower((unsigned char)b[i])) return false;
    return true;
}

static std::vector<std::string> readLines(const char* path) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

static bool isSectionLine(const std::string& t) { return t.size() >= 2 && t[0] == '['; }

static std::string sectionName(const std::string& t) {
    size_t close = t.find(']');
    return trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
}

// Finds the value of section/key; false when absent.
static bool findValue(const char* path, const char* section, const char* key, std::string* out) {
    bool inSection = false;
    for (const std::string& line : readLines(path)) {
        std::string t = trim(line);
        if (isSectionLine(t)) {
            inSection = sameName(sectionName(t), section);
            continue;
        }
        size_t eq = t.find('=');
        if (!inSection || eq == std::string::npos) continue;
        if (!sameName(trim(t.substr(0, eq)), key)) continue;
        std::string v = trim(t.substr(eq + 1));
        if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0])
            v = v.substr(1, v.size() - 2);
        *out = v;
        return true;
    }
    return false;
}

FILE* platformOpenLogFile(const char* path) { return fopen(path, "a"); }

bool platformFileExists(const char* path) {
    struct stat st;
    return stat(path, &st) == 0;
}

size_t platformProfileRead(const char* path, const char* section, const char* key, char* out,
                           size_t size) {
    if (size == 0) return 0;
    std::string v;
    if (!findValue(path, section, key, &v)) v.clear();
    size_t n = v.size() < size - 1 ? v.size() : size - 1;
    memcpy(out, v.data(), n);
    out[n] = 0;
    return n;
}

int platformProfileReadInt(const char* path, const char* section, const char* key, int fallback) {
    std::string v;
    if (!findValue(path, section, key, &v) || v.empty()) return fallback;
    return (int)strtol(v.c_str(), nullptr, 10);
}

bool platformProfileWrite(const char* path, const char* section, const char* key,
                          const char* value) {
    std::vector<std::string> lines = readLines(path);
    std::string entry = std::string(key) + "=" + value;
    int sectionStart = -1, insertAt = -1;
    for (int i = 0; i < (int)lines.size(); i++) {
        std::string t = trim(lines[i]);
        if (isSectionLine(t)) {
            if (sectionStart >= 0) break;
            if (sameName(sectionName(t), section)) sectionStart = insertAt = i;
            continue;
        }
        if (sectionStart < 0) continue;
        if (!t.empty()) insertAt = i;
        size_t eq = t.find('=');
        if (eq != std::string::npos && sameName(trim(t.substr(0, eq)), key)) {
            lines[i] = entry;
            insertAt = -2;
            break;
        }
    }
    if (sectionStart < 0) {
        lines.push_back(std::string("[") + section + "]");
        lines.push_back(entry);
    } else if (insertAt >= 0) {
        lines.insert(lines.begin() + insertAt + 1, entry);
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    for (const std::string& line : lines) out << line << "\r\n";
    out.flush();
    return (bool)out;
}

// --- Whole files -------------------------------------------------------------

static struct {
    FileStep failingStep = FileStepNone;  // set by tests
} g_files;

void platformFailFileReplacements(FileStep step) { g_files.failingStep = step; }

void platformCreateFolder(const char* path) { mkdir(path, 0777); }

std::vector<std::string> platformListFiles(const char* folder, const char* suffix) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder);
    if (!dir) return names;
    size_t suffixLength = strlen(suffix);
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name.size() < suffixLength ||
            name.compare(name.size() - suffixLength, suffixLength, suffix) != 0)
            continue;
        struct stat st;
        std::string path = std::string(folder) + "/" + name;
        if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
        names.push_back(name);
    }
    closedir(dir);
    return names;
}

bool platformReadFile(const char* path, size_t maxBytes, std::string& out) {
    out.clear();
    FILE* file = fopen(path, "rb");
    if (!file) return false;
    struct stat st;
    bool ok = fstat(fileno(file), &st) == 0 && !S_ISDIR(st.st_mode) &&
              (unsigned long long)st.st_size <= maxBytes;
    if (ok) {
        out.resize((size_t)st.st_size);
        ok = fread(out.data(), 1, out.size(), file) == out.size();
    }
    fclose(file);
    if (!ok) out.clear();
    return ok;
}

// Each step as the system would take it, failing where the test says.
FileStep platformReplaceFile(const char* path, const void* data, size_t size, int* error) {
    *error = 0;
    std::string temporary = std::string(path) + ".tmp";
    FileStep fail = g_files.failingStep;
    int file = fail == FileStepCreate ? -1 : open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (file < 0) {
        *error = fail == FileStepCreate ? EACCES : errno;
        return FileStepCreate;
    }
    FileStep failed = FileStepNone;
    // An injected write failure comes after half the bytes, as a full disk would.
    size_t toWrite = fail == FileStepWrite ? size / 2 : size;
    const char* bytes = (const char*)data;
    for (size_t done = 0; done < toWrite;) {
        ssize_t n = write(file, bytes + done, toWrite - done);
        if (n <= 0) {
            failed = FileStepWrite;
            *error = errno;
            break;
        }
        done += (size_t)n;
    }
    if (failed == FileStepNone && fail == FileStepWrite) {
        failed = FileStepWrite;
        *error = ENOSPC;
    }
    if (failed == FileStepNone && (fail == FileStepFlush || fsync(file) != 0)) {
        failed = FileStepFlush;
        *error = fail == FileStepFlush ? EIO : errno;
    }
    close(file);
    if (failed == FileStepNone) {
        // Windows refuses to replace a file with the read-only attribute, which
        // std::filesystem sets by taking away the owner's write permission.
        struct stat st;
        bool readOnly = stat(path, &st) == 0 && !(st.st_mode & S_IWUSR);
        if (fail == FileStepMove || readOnly) {
            failed = FileStepMove;
            *error = EACCES;
        } else if (rename(temporary.c_str(), path) != 0) {
            failed = FileStepMove;
            *error = errno;
        }
    }
    if (failed != FileStepNone) unlink(temporary.c_str());
    return failed;
}

// Windows deletes no read-only file, whatever the folder allows.
bool platformDeleteFile(const char* path) {
    struct stat st;
    if (stat(path, &st) == 0 && !(st.st_mode & S_IWUSR)) {
        errno = EACCES;
        return false;
    }
    return unlink(path) == 0;
}
