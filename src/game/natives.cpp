// Game natives through the host's invokeNative. Script fiber only.
#include "game/natives.h"

#include <cstring>

#include "core/log.h"
#include "game/vise_host.h"

static struct {
    NativeCallContext context;
    uint64_t hash;
    NativeResult result;
    int loggedFailures;
} g_natives;

void nativeBegin(uint64_t hash) {
    g_natives.hash = hash;
    memset(&g_natives.context, 0, sizeof g_natives.context);
    g_natives.context.size = sizeof(NativeCallContext);
}

void nativePush(uint64_t slot) {
    NativeCallContext& c = g_natives.context;
    if (c.argCount < 32) c.args[c.argCount++] = slot;
}

static uint64_t floatBits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

void nativePushInt(int32_t value) { nativePush((uint32_t)value); }
void nativePushBool(bool value) { nativePush(value ? 1 : 0); }
void nativePushFloat(float value) { nativePush(floatBits(value)); }
void nativePushVector(Vector3 v) {
    nativePush(floatBits(v.x) | (floatBits(v.y) << 32));
    nativePush(floatBits(v.z));
}
void nativePushHandle(EntityHandle handle) {
    nativePush(handle.low);
    nativePush(handle.high);
}
void nativePushPointer(const void* pointer) { nativePush((uint64_t)(uintptr_t)pointer); }

const char* viseStatusName(int32_t status) {
    static const char* const kNames[] = {"invalid_arg", "abi_mismatch", "not_supported",
                                         "already_registered", "out_of_memory", "not_found",
                                         "unavailable", "internal"};
    if (status >= 1 && status <= 8) return kNames[status - 1];
    return "unknown";
}

const NativeResult& nativeInvoke() {
    memset(&g_natives.result, 0, sizeof g_natives.result);
    const ViseHostApi* api = storedHostApi();
    if (!api || !api->invokeNative) return g_natives.result;
    NativeCallContext& c = g_natives.context;
    int32_t status = api->invokeNative(api->userData, g_natives.hash, &c);
    if (status == kViseOk) {
        uint32_t count = c.resultCount < 4 ? c.resultCount : 4;
        memcpy(g_natives.result.bytes, c.results, count * sizeof(uint64_t));
    } else if (g_natives.loggedFailures < kLoggedNativeFailures) {
        g_natives.loggedFailures++;
        hostLog("native 0x%016llX failed: %s", (unsigned long long)g_natives.hash,
                viseStatusName(status));
    }
    return g_natives.result;
}

int32_t resultInt(const NativeResult& r) {
    int32_t v;
    memcpy(&v, r.bytes, sizeof v);
    return v;
}
bool resultBool(const NativeResult& r) {
    uint64_t v;
    memcpy(&v, r.bytes, sizeof v);
    return v != 0;
}
float resultFloat(const NativeResult& r) {
    float v;
    memcpy(&v, r.bytes, sizeof v);
    return v;
}
Vector3 resultVector(const NativeResult& r) {
    Vector3 v;
    memcpy(&v, r.bytes, sizeof v);
    return v;
}
EntityHandle resultHandle(const NativeResult& r) {
    EntityHandle h;
    memcpy(&h, r.bytes, sizeof h);
    return h;
}
