// The simulated VISE host: a host API record, frame-callback registration, the
// "natives" capability and a native dispatch table keyed by hash. Every native
// call is recorded. Portable: native unit tests use it as well as the sim game.
// The frame thread calls in; the host log may also be written from other threads.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/vise_api.h"

namespace sim {

// Answers one native: reads args, writes up to 4 result slots; returns a status.
using NativeHandler =
    std::function<int32_t(const uint64_t* args, uint32_t argCount, uint64_t* results,
                          uint32_t* resultCount)>;

struct NativeCall {
    uint64_t hash;
    std::vector<uint64_t> args;
    int32_t status;
    uint32_t resultCount;
    uint64_t results[4];
};

// A fresh host: a valid record (ABI 1.1, 88 bytes), no natives, natives available.
void resetHost();
ViseHostApi* hostApi();

void setNative(uint64_t hash, NativeHandler handler);
void failNative(uint64_t hash, int32_t status);  // 0 stops failing
// Every native call answers status, handled or not, over failNative; 0 stops.
void failAllNatives(int32_t status);
// Status of natives with no handler (default 6, not_found).
void setUnknownNativeStatus(int32_t status);
void setNativesAvailable(bool available);
void setRegisterStatus(int32_t status);  // what registerFrameCallback answers
// Copies host log lines to standard output as they arrive.
void setEchoHostLog(bool echo);

bool frameCallbackRegistered();
int unregisterCount();
// Calls the registered frame callback once; false when none is registered.
bool runFrame();
uint64_t frameNumber();  // frames run so far

std::vector<NativeCall> nativeCalls();
void clearNativeCalls();
std::vector<std::string> hostLogLines();
bool hostLogContains(const std::string& text);

}  // namespace sim
