// In-frame drawing through ReShade: the plug-in registers as a ReShade add-on
// and replays the script's last handed-over draw list with ReShade's ImGui,
// inside the game's own frame. The attach runs in the plug-in's DllMain, the
// hand-over and the clearing on the script fiber; the two callbacks on
// ReShade's render thread. The
// render-list lock is held for a swap, a clear or one replay, nothing else.
#pragma once

#include <cstdint>
#include <vector>

#include "game/reshade_api.h"
#include "overlay/draw.h"

constexpr uint64_t kReShadeAttachEveryMs = 2000;
constexpr uint64_t kInFrameStaleMs = 750;  // no hand-over for longer: nothing is drawn

// In the plug-in's DllMain, under the loader lock: when ReShade is already in
// the process, pins the plug-in and registers it with the two callbacks. The
// only registration there is: ReShade's render thread walks its lists unlocked.
void attachReShadeAtLoad();
// Every tick: logs once what the load-time attach found (a ReShade that came
// later is looked for every 2 s and reported, never registered with).
void tryAttachReShade();
bool isReShadeAttached();
// Swaps the list with the render list; the caller gets the old one back.
void handOverDrawList(DrawList& list);
void clearRenderList();
// The callbacks stop drawing. Nothing is unregistered: the module is pinned,
// and erasing from ReShade's lists could race its render thread.
void detachReShade();
// Width of one character per unit of text size as ReShade's font measures it
// (0.52 until measured). Any thread.
float inFrameAverageCharWidth();

// --- The two callbacks (ReShade's render thread) ----------------------------------
void onReShadeOverlay(ReShadeApiObject* runtime);
bool onReShadeOpenOverlay(ReShadeApiObject* runtime, bool open, uint32_t source);
// The replay itself, with a table and a time of one's choosing.
void replayRenderList(const ImGuiFunctionTable& imgui, uint64_t nowMs);

// --- Seam -------------------------------------------------------------------------
// ReShade's exports, found among the loaded modules by inframe_platform_win.cpp.
struct ReShadeExports {
    void* module;
    ReShadeRegisterAddonFn registerAddon;
    ReShadeUnregisterAddonFn unregisterAddon;
    ReShadeRegisterEventFn registerEvent;
    ReShadeUnregisterEventFn unregisterEvent;
    ReShadeGetImGuiFunctionTableFn getImGuiFunctionTable;
};
// The first loaded module (of at most 1024) exporting both ReShadeRegisterAddon
// and ReShadeUnregisterAddon, with its exports; false when there is none.
bool reshadePlatformFind(ReShadeExports* out);
// The module holding this address, its reference count unchanged; null if none.
void* reshadePlatformModuleOf(const void* address);
// Pins the module holding this address for the life of the process.
bool reshadePlatformPinModule(const void* address);

void resetInFrameForTest();
