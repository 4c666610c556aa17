// Game natives through the host's invokeNative. Script fiber only: the one call
// context and result buffer are not shared with any other thread.
#pragma once

#include <cstdint>

#include "core/maths.h"

struct NativeResult {
    uint8_t bytes[128];
};

// 16 bytes as a native returned it; all zero means none.
struct EntityHandle {
    uint64_t low, high;
    bool isNone() const { return low == 0 && high == 0; }
};

void nativeBegin(uint64_t hash);
void nativePush(uint64_t slot);  // a 33rd argument is dropped
// The result stays valid until the next call; a failed call reads as zero.
const NativeResult& nativeInvoke();

// --- Argument encoding -----------------------------------------------------
void nativePushInt(int32_t value);
void nativePushBool(bool value);
void nativePushFloat(float value);
void nativePushVector(Vector3 v);
void nativePushHandle(EntityHandle handle);
void nativePushPointer(const void* pointer);

// --- Result reading --------------------------------------------------------
int32_t resultInt(const NativeResult& r);
bool resultBool(const NativeResult& r);
float resultFloat(const NativeResult& r);
Vector3 resultVector(const NativeResult& r);
EntityHandle resultHandle(const NativeResult& r);

// Name of a host status in the log ("invalid_arg" ... "internal", else "unknown").
const char* viseStatusName(int32_t status);
constexpr int kLoggedNativeFailures = 40;
