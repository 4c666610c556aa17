// The stand-in game image's camera code and the functions behind it. The
// recorder is lock-free over a fixed array, so it stays usable at any moment
// of the process's exit, whichever thread calls.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "sim_camera_code.h"

namespace sim {

constexpr uint32_t kStubsOffset = 0x3CD6A00;    // jumps to the sim's functions, 16 bytes each
constexpr uint32_t kContextOffset = 0x3CD6F00;  // the game's camera context
constexpr uint32_t kOtherContextOffset = 0x3CD6F80;
constexpr size_t kMaxWrites = 1 << 16;

static struct {
    uint8_t* context;
    std::atomic_flag bracket = ATOMIC_FLAG_INIT;  // what the game's begin/end hold
    std::atomic<DWORD> holder{0};                 // thread inside the bracket
    std::atomic<int> faults{0};
    std::atomic<size_t> count{0};
    CameraWrite writes[kMaxWrites];
} g_code;

static void record(char kind, int32_t handle, const float* v, int n, int32_t order) {
    CameraWrite w{};
    w.kind = kind;
    w.handle = handle;
    for (int i = 0; i < n; i++) w.v[i] = v[i];
    w.order = order;
    w.bracketed = g_code.holder.load() == GetCurrentThreadId();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    w.counter = now.QuadPart;
    size_t at = g_code.count.fetch_add(1);
    if (at < kMaxWrites) g_code.writes[at] = w;
}

static void gameBegin(void* context) {
    if (context != g_code.context) g_code.faults++;
    while (g_code.bracket.test_and_set(std::memory_order_acquire)) YieldProcessor();
    g_code.holder = GetCurrentThreadId();
}

static void gameEnd(void* context) {
    if (context != g_code.context || g_code.holder.load() != GetCurrentThreadId()) g_code.faults++;
    g_code.holder = 0;
    g_code.bracket.clear(std::memory_order_release);
}

static void gameSetPosition(int32_t handle, const float* p, int32_t) {
    record('p', handle, p, 3, 0);
}
static void gameSetRotation(int32_t handle, const float* r, int32_t order, int32_t) {
    record('r', handle, r, 3, order);
}
static void gameSetFov(int32_t handle, float fov) { record('f', handle, &fov, 1, 0); }

static void putLea(uint8_t* image, uint32_t at, uint32_t target) {
    const uint8_t op[3] = {0x48, 0x8D, 0x3D};
    int32_t disp = (int32_t)(target - (at + 7));
    memcpy(image + at, op, 3);
    memcpy(image + at + 3, &disp, 4);
}

static void putRelative(uint8_t* image, uint32_t at, uint8_t opcode, uint32_t target) {
    int32_t rel = (int32_t)(target - (at + 5));
    image[at] = opcode;
    memcpy(image + at + 1, &rel, 4);
}

// jmp [rip+0] followed by the address: reaches the sim wherever it lies.
static uint32_t putStub(uint8_t* image, int index, const void* function) {
    uint32_t at = kStubsOffset + 16 * index;
    const uint8_t jump[6] = {0xFF, 0x25, 0, 0, 0, 0};
    uint64_t address = (uint64_t)(uintptr_t)function;
    memcpy(image + at, jump, 6);
    memcpy(image + at + 6, &address, 8);
    return at;
}

bool plantCameraCode(uint8_t* image, CameraCodeShape shape) {
    if (shape == CameraCodeMissing) return true;
    if (!VirtualAlloc(image + kCameraCodePage, 0x1000, MEM_COMMIT, PAGE_EXECUTE_READWRITE)) {
        fprintf(stderr, "sim: cannot commit the camera code page (%lu)\n", GetLastError());
        return false;
    }
    memset(image + kCameraCodePage, 0xCC, 0x1000);
    g_code.context = image + kContextOffset;
    uint32_t begin = putStub(image, 0, (void*)gameBegin);
    uint32_t end = putStub(image, 1, (void*)gameEnd);
    uint32_t setPosition = putStub(image, 2, (void*)gameSetPosition);
    uint32_t setRotation = putStub(image, 3, (void*)gameSetRotation);
    uint32_t setFov = putStub(image, 4, (void*)gameSetFov);
    for (uint32_t at : kContextLeas) putLea(image, at, kContextOffset);
    for (uint32_t at : kBeginCalls) putRelative(image, at, 0xE8, begin);
    putRelative(image, kSetPositionCall, 0xE8, setPosition);
    putRelative(image, kEndJump, shape == CameraCodeOtherOpcodes ? 0xE8 : 0xE9, end);
    putRelative(image, kSetRotationCall, 0xE8, setRotation);
    putRelative(image, kSetFovCall, 0xE8, setFov);
    if (shape == CameraCodeOtherContext) putLea(image, kContextLeas[1], kOtherContextOffset);
    FlushInstructionCache(GetCurrentProcess(), image + kCameraCodePage, 0x1000);
    return true;
}

std::vector<CameraWrite> cameraWrites() {
    size_t n = g_code.count.load();
    if (n > kMaxWrites) n = kMaxWrites;
    return std::vector<CameraWrite>(g_code.writes, g_code.writes + n);
}

void clearCameraWrites() { g_code.count = 0; }
int cameraCodeFaults() { return g_code.faults.load(); }

}  // namespace sim
