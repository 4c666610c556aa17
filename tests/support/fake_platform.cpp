// Test stand-in for the system services. Fibers are emulated with one thread
// each: a switch wakes the target and parks the caller, so exactly one runs.
#include "fake_platform.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <thread>

static struct {
    std::atomic<uint64_t> tickMs{1000};
    LocalTime localTime{12, 34, 56, 789};
    std::atomic<bool> focus{true};
    std::atomic<bool> keyDown[256];
    std::vector<FakeRegion> regions;
    std::mutex debugLock;
    std::vector<std::string> debugOutput;
    int pinCount;
    bool pinFails;
    bool moduleFileNameSet;  // else the plug-in folder's Quillow.asi
    std::string moduleFileName;
} g_fake;

void fakeSetTickMs(uint64_t ms) { g_fake.tickMs = ms; }
void fakeAdvanceMs(uint64_t ms) { g_fake.tickMs += ms; }
void fakeSetLocalTime(LocalTime t) { g_fake.localTime = t; }
void fakeSetFocus(bool focus) { g_fake.focus = focus; }
void fakeSetKeyDown(int vk, bool down) {
    if (vk >= 0 && vk < 256) g_fake.keyDown[vk] = down;
}
void fakeReleaseAllKeys() {
    for (auto& k : g_fake.keyDown) k = false;
}
void fakeSetRegions(const std::vector<FakeRegion>& regions) { g_fake.regions = regions; }
int fakePinCount() { return g_fake.pinCount; }
void fakeSetPinFails(bool fails) { g_fake.pinFails = fails; }

std::vector<std::string> fakeDebugOutput() {
    std::lock_guard<std::mutex> hold(g_fake.debugLock);
    return g_fake.debugOutput;
}

const std::string& fakePluginFolder() {
    static const std::string folder = [] {
        namespace fs = std::filesystem;
        // The random part first: Wine names a folder in 8.3 form by its first
        // four letters and a three-letter hash, and hundreds of test folders
        // beginning alike end up sharing short names, so that a path through
        // the short form (a folder beyond MAX_PATH) reaches another test's folder.
        fs::path dir = fs::temp_directory_path() /
                       (std::to_string(std::random_device{}()) + "-quillow-unit");
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::string s = dir.string();
        s += (std::string(1, (char)fs::path::preferred_separator));
        return s;
    }();
    return folder;
}

std::string fakeLongFolder(size_t length) {
    namespace fs = std::filesystem;
    std::string folder = fakePluginFolder();
    while (folder.size() < length) {
        size_t name = length - folder.size() < 100 ? length - folder.size() : 100;
        folder += std::string(name, 'd') + (char)fs::path::preferred_separator;
    }
    fs::create_directories(folder);
    return folder;
}

std::string fakeReadFile(const std::string& path) {
    std::string text;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
        fclose(f);
    }
    std::string lf;
    for (char c : text)
        if (c != '\r') lf += c;
    return lf;
}

std::string fakeReadPluginFile(const char* name) { return fakeReadFile(fakePluginFolder() + name); }

void fakeSetFailingFileStep(FileStep step) { platformFailFileReplacements(step); }

// --- Clock -----------------------------------------------------------------

uint64_t platformTickMs() { return g_fake.tickMs; }
int64_t platformPerfCounter() { return (int64_t)g_fake.tickMs * 1000; }
int64_t platformPerfFrequency() { return 1000000; }
LocalTime platformLocalTime() { return g_fake.localTime; }

// --- Keyboard --------------------------------------------------------------

bool platformGameHasFocus() { return g_fake.focus; }
bool platformAsyncKeyDown(int vk) { return vk >= 0 && vk < 256 && g_fake.keyDown[vk]; }
uint8_t platformScanCode(int vk) { return (uint8_t)(vk ^ 0x40); }

// --- Fibers ----------------------------------------------------------------

namespace {
struct FakeFiber {
    std::mutex lock;
    std::condition_variable wake;
    bool runnable = false;
};
thread_local FakeFiber* t_currentFiber = nullptr;

void parkUntilRunnable(FakeFiber* self) {
    std::unique_lock<std::mutex> hold(self->lock);
    self->wake.wait(hold, [self] { return self->runnable; });
    self->runnable = false;
}
}  // namespace

void* platformCurrentFiber() { return t_currentFiber; }

void* platformConvertThreadToFiber() {
    t_currentFiber = new FakeFiber;
    return t_currentFiber;
}

void platformConvertFiberToThread() {
    delete t_currentFiber;
    t_currentFiber = nullptr;
}

void* platformCreateFiber(size_t, FiberEntry entry, void* arg) {
    FakeFiber* fiber = new FakeFiber;
    std::thread([fiber, entry, arg] {
        t_currentFiber = fiber;
        parkUntilRunnable(fiber);
        entry(arg);
    }).detach();
    return fiber;
}

void platformSwitchToFiber(void* target) {
    FakeFiber* to = (FakeFiber*)target;
    FakeFiber* self = t_currentFiber;
    {
        // Notified under the lock: once woken, the target may run on and free
        // itself (a fiber converted back to a thread), so nothing of it may be
        // touched after the lock is given up.
        std::lock_guard<std::mutex> hold(to->lock);
        to->runnable = true;
        to->wake.notify_one();
    }
    if (self) parkUntilRunnable(self);
}

// --- Module ----------------------------------------------------------------

bool platformPinModule() {
    g_fake.pinCount++;
    return !g_fake.pinFails;
}

void fakeSetModuleFileName(const char* path) {
    g_fake.moduleFileNameSet = path != nullptr;
    g_fake.moduleFileName = path ? path : "";
}

// As the system does: a path that does not fit is cut and fills the buffer.
size_t platformModuleFileName(char* out, size_t size) {
    std::string path =
        g_fake.moduleFileNameSet ? g_fake.moduleFileName : fakePluginFolder() + "Quillow.asi";
    if (path.empty() || size == 0) return 0;
    if (path.size() + 1 > size) {
        memcpy(out, path.c_str(), size - 1);
        out[size - 1] = 0;
        return size;
    }
    memcpy(out, path.c_str(), path.size() + 1);
    return path.size();
}

void platformDebugOutput(const char* text) {
    std::lock_guard<std::mutex> hold(g_fake.debugLock);
    g_fake.debugOutput.push_back(text);
}

// --- Memory map ------------------------------------------------------------

bool platformQueryRegion(uintptr_t addr, MemoryRegion* out) {
    for (const FakeRegion& r : g_fake.regions) {
        const MemoryRegion& m = r.region;
        if (addr >= m.base && addr < m.base + m.size) {
            *out = m;
            return true;
        }
        if (addr < m.base) {  // a free gap up to the next region
            *out = MemoryRegion{addr, 0, m.base - addr, false, false, false};
            return true;
        }
    }
    return false;
}

// The bytes behind [address, address + n) when one region holds all of them.
static uint8_t* fakeRegionBytes(uintptr_t address, size_t n) {
    for (const FakeRegion& r : g_fake.regions) {
        const MemoryRegion& m = r.region;
        if (r.copyFails || address < m.base || address - m.base > m.size ||
            n > m.size - (address - m.base))
            continue;
        return (r.bytes ? r.bytes : (uint8_t*)m.base) + (address - m.base);
    }
    return nullptr;
}

bool platformGuardedCopy(void* dst, const void* src, size_t n) {
    const uint8_t* from = fakeRegionBytes((uintptr_t)src, n);
    if (!from) return false;
    memcpy(dst, from, n);
    return true;
}

bool platformGuardedWrite(void* dst, const void* src, size_t n) {
    uint8_t* to = fakeRegionBytes((uintptr_t)dst, n);
    if (!to) return false;
    memcpy(to, src, n);
    return true;
}
