// File log, host log, the plug-in folder and the start-relative clock.
// logLine runs on the script fiber and on the input, phone and game threads;
// only the first open of the stream is under a lock, each line is one write.
#include "core/log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "core/platform.h"

static struct {
    std::mutex openLock;             // held only around the first open
    std::atomic<FILE*> stream{nullptr};
    std::atomic<HostLogSink> hostSink{nullptr};  // installed by the plug-in entry
    std::mutex folderLock;           // held only while the folder is first read
    std::atomic<bool> folderRead{false};
    std::string folder;              // written once under folderLock, then only read
    std::string logPath;             // folder + "Quillow.log"; "" when the folder is unknown
    std::once_flag clockOnce;
    int64_t clockFrequency;
    int64_t clockOrigin;
} g_log;

static FILE* openLogStream() {
    FILE* stream = g_log.stream.load(std::memory_order_acquire);
    if (stream) return stream;
    // Outside openLock: finding no folder writes a host-log line, which may come
    // back here through logLine.
    pluginFolder();
    if (g_log.logPath.empty()) return nullptr;  // no folder, no log file
    std::lock_guard<std::mutex> hold(g_log.openLock);
    stream = g_log.stream.load(std::memory_order_relaxed);
    if (stream) return stream;
    stream = platformOpenLogFile(g_log.logPath.c_str());
    if (!stream) return nullptr;
    // Each run starts after a blank line.
    fputs("\n", stream);
    fflush(stream);
    g_log.stream.store(stream, std::memory_order_release);
    return stream;
}

void logLine(const char* format, ...) {
    char message[kLogLineMax + 1];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(message, sizeof message, format, args);
    va_end(args);
    if (n < 0) message[0] = 0;

    FILE* stream = openLogStream();
    if (!stream) return;
    LocalTime t = platformLocalTime();
    char line[kLogLineMax + 32];
    int length = snprintf(line, sizeof line, "[%02d:%02d:%02d.%03d] %s\n", t.hour, t.minute,
                          t.second, t.millisecond, message);
    if (length < 0) return;
    // One write per line, so lines from different threads never interleave.
    fwrite(line, 1, (size_t)length, stream);
    fflush(stream);
}

void hostLog(const char* format, ...) {
    char message[512];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(message, sizeof message, format, args);
    va_end(args);
    if (n < 0) return;
    char text[540];
    int length = snprintf(text, sizeof text, "[Quillow] %s", message);
    if (length < 0) return;
    if (length >= (int)sizeof text) length = (int)sizeof text - 1;

    HostLogSink sink = g_log.hostSink.load();
    if (!sink)
        platformDebugOutput(text);
    else if (!sink(text, length))
        logLine("%s", text);
}

void setHostLogSink(HostLogSink sink) { g_log.hostSink.store(sink); }

void folderOfPath(const char* path, char* out, size_t size) {
    if (size == 0) return;
    size_t cut = 0;
    for (size_t i = 0; path[i]; i++)
        if (path[i] == '\\' || path[i] == '/') cut = i + 1;
    if (cut >= size) cut = 0;
    memcpy(out, path, cut);
    out[cut] = 0;
}

// Windows gives no longer module path than this (its long-path limit).
constexpr size_t kModulePathMax = 32768;

// The plug-in file's folder, read into a buffer that grows until the whole path
// fits; "" when the path cannot be read.
static std::string readPluginFolder() {
    std::vector<char> path(260);
    size_t n = 0;
    for (;;) {
        n = platformModuleFileName(path.data(), path.size());
        if (n == 0) return "";
        if (n < path.size()) break;
        if (path.size() >= kModulePathMax) return "";
        path.resize(path.size() * 2 < kModulePathMax ? path.size() * 2 : kModulePathMax);
    }
    path[n] = 0;
    std::vector<char> folder(path.size());
    folderOfPath(path.data(), folder.data(), folder.size());
    return folder.data();
}

const char* pluginFolder() {
    if (g_log.folderRead.load(std::memory_order_acquire)) return g_log.folder.c_str();
    bool unknown = false;
    {
        std::lock_guard<std::mutex> hold(g_log.folderLock);
        if (!g_log.folderRead.load(std::memory_order_relaxed)) {
            g_log.folder = readPluginFolder();
            g_log.logPath = g_log.folder.empty() ? "" : g_log.folder + "Quillow.log";
            unknown = g_log.folder.empty();
            g_log.folderRead.store(true, std::memory_order_release);
        }
    }
    // Said once, in the host's log: there is no file log to say it in.
    if (unknown)
        hostLog("plug-in folder unknown: no log file, settings are neither read nor written");
    return g_log.folder.c_str();
}

void forgetPluginFolder() {
    std::lock_guard<std::mutex> holdOpen(g_log.openLock);
    std::lock_guard<std::mutex> holdFolder(g_log.folderLock);
    if (FILE* stream = g_log.stream.exchange(nullptr)) fclose(stream);
    g_log.folder.clear();
    g_log.logPath.clear();
    g_log.folderRead.store(false);
}

double secondsSinceStart() {
    std::call_once(g_log.clockOnce, [] {
        g_log.clockFrequency = platformPerfFrequency();
        g_log.clockOrigin = platformPerfCounter();
    });
    if (g_log.clockFrequency <= 0) return 0.0;
    return (double)(platformPerfCounter() - g_log.clockOrigin) / (double)g_log.clockFrequency;
}
