// The simulated VISE host. Frame thread only, except the log sink, which takes
// its lock for the copy of one line.
#include "sim_host.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

namespace sim {

static struct {
    ViseHostApi api;
    ViseFrameCallback callback;
    uint64_t nextHandle;
    uint64_t callbackHandle;
    int unregisterCount;
    int32_t registerStatus;
    int32_t unknownStatus;
    bool nativesAvailable;
    bool echoLog;
    uint64_t frameNumber;
    std::map<uint64_t, NativeHandler> natives;
    std::map<uint64_t, int32_t> failures;
    int32_t allFailStatus;  // 0: natives answer as set
    std::vector<NativeCall> calls;
    std::mutex logLock;
    std::vector<std::string> logLines;  // under logLock
} g_host;

static void hostLogSink(void*, int32_t, const LogText* text) {
    if (!text || !text->text || text->length < 0) return;
    std::string line(text->text, (size_t)text->length);
    std::lock_guard<std::mutex> hold(g_host.logLock);
    if (g_host.echoLog) {
        printf("%s\n", line.c_str());
        fflush(stdout);
    }
    g_host.logLines.push_back(std::move(line));
}

static int32_t registerFrameCallback(void*, ViseFrameCallback callback, uint64_t,
                                     uint64_t* handleOut) {
    if (g_host.registerStatus != kViseOk) return g_host.registerStatus;
    if (!callback || !handleOut) return kViseInvalidArg;
    g_host.callback = callback;
    g_host.callbackHandle = ++g_host.nextHandle;
    *handleOut = g_host.callbackHandle;
    return kViseOk;
}

static void unregisterFrameCallback(void*, uint64_t handle) {
    g_host.unregisterCount++;
    if (handle == g_host.callbackHandle) g_host.callback = nullptr;
}

static int32_t queryCapability(void*, const NameView* name, uint32_t* available) {
    if (!name || !available) return kViseInvalidArg;
    bool natives = name->length == 7 && memcmp(name->name, "natives", 7) == 0;
    *available = natives && g_host.nativesAvailable ? 1 : 0;
    return kViseOk;
}

static int32_t invokeNative(void*, uint64_t hash, NativeCallContext* context) {
    if (!context || context->size != sizeof(NativeCallContext) || context->argCount > 32)
        return kViseInvalidArg;
    NativeCall call{hash, std::vector<uint64_t>(context->args, context->args + context->argCount),
                    kViseOk, 0, {}};
    auto failure = g_host.failures.find(hash);
    auto native = g_host.natives.find(hash);
    if (g_host.allFailStatus != kViseOk) {
        call.status = g_host.allFailStatus;
    } else if (failure != g_host.failures.end()) {
        call.status = failure->second;
    } else if (native == g_host.natives.end()) {
        call.status = g_host.unknownStatus;
    } else {
        call.status = native->second(context->args, context->argCount, call.results,
                                     &call.resultCount);
        if (call.resultCount > 4) call.resultCount = 4;
    }
    context->resultCount = call.status == kViseOk ? call.resultCount : 0;
    memcpy(context->results, call.results, sizeof call.results);
    g_host.calls.push_back(std::move(call));
    return g_host.calls.back().status;
}

void resetHost() {
    memset(&g_host.api, 0, sizeof g_host.api);
    g_host.api.size = sizeof(ViseHostApi);
    g_host.api.abiMajor = 1;
    g_host.api.abiMinor = 1;
    g_host.api.userData = &g_host;
    g_host.api.log = hostLogSink;
    g_host.api.registerFrameCallback = registerFrameCallback;
    g_host.api.unregisterFrameCallback = unregisterFrameCallback;
    g_host.api.queryCapability = queryCapability;
    g_host.api.invokeNative = invokeNative;
    g_host.callback = nullptr;
    g_host.callbackHandle = 0;
    g_host.unregisterCount = 0;
    g_host.registerStatus = kViseOk;
    g_host.unknownStatus = kViseNotFound;
    g_host.nativesAvailable = true;
    g_host.frameNumber = 0;
    g_host.natives.clear();
    g_host.failures.clear();
    g_host.allFailStatus = kViseOk;
    g_host.calls.clear();
    std::lock_guard<std::mutex> hold(g_host.logLock);
    g_host.logLines.clear();
}

ViseHostApi* hostApi() { return &g_host.api; }

void setNative(uint64_t hash, NativeHandler handler) { g_host.natives[hash] = std::move(handler); }

void failNative(uint64_t hash, int32_t status) {
    if (status == kViseOk)
        g_host.failures.erase(hash);
    else
        g_host.failures[hash] = status;
}

void failAllNatives(int32_t status) { g_host.allFailStatus = status; }

void setUnknownNativeStatus(int32_t status) { g_host.unknownStatus = status; }
void setNativesAvailable(bool available) { g_host.nativesAvailable = available; }
void setRegisterStatus(int32_t status) { g_host.registerStatus = status; }
void setEchoHostLog(bool echo) {
    std::lock_guard<std::mutex> hold(g_host.logLock);
    g_host.echoLog = echo;
}

bool frameCallbackRegistered() { return g_host.callback != nullptr; }
int unregisterCount() { return g_host.unregisterCount; }

bool runFrame() {
    if (!g_host.callback) return false;
    g_host.frameNumber++;
    g_host.callback(nullptr);
    return true;
}

uint64_t frameNumber() { return g_host.frameNumber; }

std::vector<NativeCall> nativeCalls() { return g_host.calls; }
void clearNativeCalls() { g_host.calls.clear(); }

std::vector<std::string> hostLogLines() {
    std::lock_guard<std::mutex> hold(g_host.logLock);
    return g_host.logLines;
}

bool hostLogContains(const std::string& text) {
    for (const std::string& line : hostLogLines())
        if (line.find(text) != std::string::npos) return true;
    return false;
}

}  // namespace sim
