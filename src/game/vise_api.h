// The VISE host's ABI: the records the host and the plug-in hand each other.
// Plain C structs only; layouts are fixed by the host and asserted below.
// The host calls in on its frame thread; nothing here may block.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct LogText {
    const char* text;
    int64_t length;
};

struct NameView {
    const char* name;
    uint64_t length;
};

// One native call: arguments in, results out. The plug-in owns the one instance.
struct NativeCallContext {
    uint32_t size;         // 304
    uint32_t argCount;
    uint32_t resultCount;  // set by the host
    uint32_t zero;
    uint64_t args[32];
    uint64_t results[4];   // set by the host
};

// The frame callback's arguments are the host's business; the plug-in ignores them.
typedef void (*ViseFrameCallback)(void* hostContext);

struct ViseHostApi {
    uint32_t size;  // at least 88
    uint16_t abiMajor;
    uint16_t abiMinor;
    void* userData;
    void (*log)(void* userData, int32_t level, const LogText* text);
    int32_t (*registerFrameCallback)(void* userData, ViseFrameCallback callback, uint64_t zero,
                                     uint64_t* handleOut);
    void (*unregisterFrameCallback)(void* userData, uint64_t handle);
    int32_t (*queryCapability)(void* userData, const NameView* name, uint32_t* available);
    void* hostFunction48;  // not called by the plug-in
    void* hostFunction56;  // not called by the plug-in
    int32_t (*invokeNative)(void* userData, uint64_t hash, NativeCallContext* context);
    void* reserved72;
    void* reserved80;
};

struct VisePluginInfo {
    uint32_t size;     // 56
    uint32_t version;  // 0x00010001
    const char* name;
    uint64_t nameLength;
    const char* versionText;
    uint64_t versionTextLength;
    const char* author;
    uint64_t authorLength;
};

}  // extern "C"

static_assert(sizeof(LogText) == 16);
static_assert(sizeof(NameView) == 16);
static_assert(sizeof(NativeCallContext) == 304);
static_assert(offsetof(NativeCallContext, args) == 16);
static_assert(offsetof(NativeCallContext, results) == 272);
static_assert(sizeof(ViseHostApi) == 88);
static_assert(offsetof(ViseHostApi, userData) == 8);
static_assert(offsetof(ViseHostApi, log) == 16);
static_assert(offsetof(ViseHostApi, registerFrameCallback) == 24);
static_assert(offsetof(ViseHostApi, unregisterFrameCallback) == 32);
static_assert(offsetof(ViseHostApi, queryCapability) == 40);
static_assert(offsetof(ViseHostApi, invokeNative) == 64);
static_assert(sizeof(VisePluginInfo) == 56);
static_assert(offsetof(VisePluginInfo, versionText) == 24);
static_assert(offsetof(VisePluginInfo, authorLength) == 48);

// Status values of host functions and their names in the log.
enum ViseStatus : int32_t {
    kViseOk = 0,
    kViseInvalidArg = 1,
    kViseAbiMismatch = 2,
    kViseNotSupported = 3,
    kViseAlreadyRegistered = 4,
    kViseOutOfMemory = 5,
    kViseNotFound = 6,
    kViseUnavailable = 7,
    kViseInternal = 8,
};
