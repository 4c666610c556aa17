// The smooth camera driver: a thread that, every 4 ms between script ticks,
// extrapolates the camera from the last two ticks and writes it straight into
// the game's own camera functions, on the one game build whose code it knows.
// The setters, publish and handle run on the script fiber; the thread reads
// their values only through the driver's lock and atomics.
#pragma once

#include <cstdint>

// --- Script fiber ------------------------------------------------------------
// Start-up: where the game's image lies (null: the driver stays off).
void setUpSmoothDriver(const void* imageBase);
// -1: no camera. A handle of 0 or more finds the game's functions (once) and
// starts the thread.
void smoothDriverSetHandle(int handle);
void smoothDriverSetPosition(float x, float y, float z);
void smoothDriverSetRotation(float pitch, float roll, float yaw);
void smoothDriverSetFov(float fov);
void smoothDriverSetAttached(bool attached);  // attached: rotation and FOV only
void smoothDriverSetPaused(bool paused);      // a render holds the thread still
void smoothDriverPublish();                   // last step of each tick

// Unload (loader lock): no camera and the thread ends within one loop. The
// script's camera is remembered: after a new init, the next publish with it
// still up starts the thread again.
void smoothDriverStop();
// Host shutdown: the same, then waits up to waitMs for the thread to leave;
// true when it has.
bool smoothDriverStopAndWait(int waitMs);

bool smoothDriverReady();    // the game's functions were found
bool smoothDriverRunning();  // the thread runs

// --- The game's camera functions ---------------------------------------------
struct GameCameraFunctions {
    void (*begin)(void* context);
    void (*end)(void* context);
    void (*setPosition)(int32_t handle, const float* position, int32_t zero);
    void (*setRotation)(int32_t handle, const float* rotation, int32_t order, int32_t zero);
    void (*setFov)(int32_t handle, float fov);
    void* context;
};
// Decodes the known build's code at base through guarded reads: all six
// targets found and both cross-checks agreeing, else false and *out zeroed.
bool findGameCameraFunctions(uintptr_t base, GameCameraFunctions* out);
// The two instruction shapes: a RIP-relative lea into RDI gives its address,
// a relative call (E8) or jump (E9) its target; 0 when unreadable or another opcode.
uintptr_t decodeLeaRdi(uintptr_t address);
uintptr_t decodeRelative(uintptr_t address, uint8_t opcode);

// --- Extrapolation -------------------------------------------------------------
// One camera state as a tick set it.
struct DriverSnapshot {
    float x, y, z, pitch, roll, yaw, fov;  // degrees
    uint8_t hasPosition, hasRotation, hasFov;
    double time;  // performance-counter seconds
};
// What a pass writes at `now` from the last two snapshots (count of them, 0..2);
// false when it writes nothing (no snapshot, or the script stalled).
bool extrapolateDriverPose(const DriverSnapshot& previous, const DriverSnapshot& current, int count,
                           double now, DriverSnapshot* out);

// One pass of the thread's loop at `now`, after its sleep. Driver thread, and
// tests and benchmarks in its place.
void smoothDriverPass(double now);
double driverClockSeconds();

// Tests: stopped, nothing found, no snapshots; the functions, when given, in
// place of the game's (as if found). Without thread, no thread starts and the
// test runs the passes itself.
void resetSmoothDriver(const GameCameraFunctions* functions = nullptr, bool thread = true);
