// The few system services the portable code needs. platform_win.cpp implements
// them with the Windows API; tests link a stand-in whose clock, keys, memory map
// and files they control. Nothing here is called from two threads unless noted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// --- Clock (any thread) ----------------------------------------------------
uint64_t platformTickMs();          // system tick counter, ms
int64_t platformPerfCounter();      // high-resolution counter
int64_t platformPerfFrequency();    // its ticks per second

struct LocalTime {
    int hour, minute, second, millisecond;
};
LocalTime platformLocalTime();

// --- Keyboard (frame thread) -----------------------------------------------
bool platformGameHasFocus();        // foreground window exists and is this process's
bool platformAsyncKeyDown(int vk);  // top bit of the asynchronous key state
uint8_t platformScanCode(int vk);   // virtual key to scan code, low byte

// --- Fibers (frame thread) -------------------------------------------------
// Opaque fiber handles. platformCurrentFiber returns null when the thread is
// not a fiber.
typedef void (*FiberEntry)(void* arg);
void* platformCurrentFiber();
void* platformConvertThreadToFiber();
void platformConvertFiberToThread();
void* platformCreateFiber(size_t stackBytes, FiberEntry entry, void* arg);
void platformSwitchToFiber(void* fiber);

// --- Module ----------------------------------------------------------------
bool platformPinModule();  // keep the plug-in mapped for the life of the process
// Copies the plug-in file's full path, terminated, and returns its length.
// Returns size or more when the buffer is too small (grow it and ask again),
// 0 when the path cannot be read.
size_t platformModuleFileName(char* out, size_t size);
void platformDebugOutput(const char* text);

// --- Memory map (frame thread) ---------------------------------------------
struct MemoryRegion {
    uintptr_t base;
    uintptr_t allocationBase;
    uint64_t size;
    bool committed;
    bool accessible;      // neither guard nor no-access protection
    bool imageOrPrivate;  // an image mapping or private memory
};
// The region that contains addr; false when the query gives no full record.
bool platformQueryRegion(uintptr_t addr, MemoryRegion* out);
// Copies n bytes; false (instead of a fault) when the memory cannot be read.
// Any thread.
bool platformGuardedCopy(void* dst, const void* src, size_t n);
// Writes n bytes into memory we did not allocate (the game's); false instead of
// a fault when it cannot be written. Any thread.
bool platformGuardedWrite(void* dst, const void* src, size_t n);

// --- Files -----------------------------------------------------------------
// Paths may be longer than 260 characters.
// Opens the log for appending so that other processes may read and write it too.
FILE* platformOpenLogFile(const char* path);
bool platformFileExists(const char* path);
// Private-profile (INI) access, with the semantics of the system's functions.
// platformProfileRead copies at most size-1 characters and returns how many.
size_t platformProfileRead(const char* path, const char* section, const char* key, char* out,
                           size_t size);
int platformProfileReadInt(const char* path, const char* section, const char* key, int fallback);
bool platformProfileWrite(const char* path, const char* section, const char* key,
                          const char* value);

// Whole files, for the files written at once (sequences). Script fiber.
// Creates the folder (not its parents); nothing happens when it exists or
// cannot be made.
void platformCreateFolder(const char* path);
// Names (not paths) of the files, not folders, in the folder whose names end
// in suffix, in the order the system lists them.
std::vector<std::string> platformListFiles(const char* folder, const char* suffix);
// The whole file into out; false when it cannot be opened or read, or holds
// more than maxBytes.
bool platformReadFile(const char* path, size_t maxBytes, std::string& out);
// The steps of a file replaced whole.
enum FileStep : int { FileStepNone, FileStepCreate, FileStepWrite, FileStepFlush, FileStepMove };
// Writes data to "<path>.tmp", flushes it to the disk and moves it over path
// (made if missing). On a failure the file at path is as it was and the
// temporary file is gone; the step that failed is returned, with the system's
// error number in *error. FileStepNone on success.
FileStep platformReplaceFile(const char* path, const void* data, size_t size, int* error);
// For tests: every later replacement fails at this step, as the system would
// fail it there, until it is set back to FileStepNone.
void platformFailFileReplacements(FileStep step);
// False when the file is read-only or cannot be deleted.
bool platformDeleteFile(const char* path);
