// The sim's stand-in ReShade (SimReShade.dll) and the game's side of it. The
// DLL offers ReShade's registration exports and ImGui table, loads the HUD
// add-on beside it, and runs the game's pipelines, draws and frame through the
// add-ons' events; the control exports below are the game's way in. Game
// thread only (the sim renders on it).
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {
struct SimReShadeOptions {
    uint32_t apiVersion;  // add-ons of this API version are accepted (ReShade's own is 17)
    bool offerImGui;      // ReShadeGetImGuiFunctionTable answers for 1.91.9b
    const char* addonPath;  // the add-on loaded at start ("" for none)
    bool limited;  // a build with limited add-on functionality: no add-on file is loaded
};
struct SimReShadeFrame {
    bool addonLoaded;        // the add-on's module loaded and registered
    uint32_t addonsRegistered;
    uint32_t drawsCancelled;  // last frame
    uint32_t overlayRects, overlayTexts;  // painted through ImGui last frame
    bool addonSkipped;        // a limited build skipped the add-on file
    uint32_t imguiTrapHits;   // calls of ImGui table slots the stand-in does not offer
    int32_t imguiFirstTrap;   // the first such slot, -1 for none
    // The stand-in's own render thread: frames it walked, texts drawn there, and
    // changes of the lists from any other thread while it ran.
    uint32_t renderThreadFrames, renderThreadTexts, unsafeListChanges;
};
typedef bool (*SimReShadeStartFn)(const SimReShadeOptions* options);
typedef uint64_t (*SimReShadeCreatePipelineFn)(const void* pixelCode, size_t size);
// Binds the pipeline on the frame's command list and draws with it (pipeline 0:
// with what is bound already); false when an add-on cancelled the draw.
typedef bool (*SimReShadeDrawFn)(uint64_t pipeline);
// ReShade's overlay over the picture (ImGui painted into dc), then the present.
typedef void (*SimReShadePresentFn)(void* dc, int width, int height);
typedef void (*SimReShadeSetOverlayOpenFn)(bool open);
typedef void (*SimReShadeLastFrameFn)(SimReShadeFrame* out);
// An indirect draw or dispatch of this command type with the pipeline bound;
// false when an add-on cancelled it.
typedef bool (*SimReShadeDrawIndirectFn)(uint64_t pipeline, uint32_t type);
// The frame's command list reset to its initial state (reset_command_list).
typedef void (*SimReShadeResetCommandListFn)();
// The add-ons unloaded and loaded again, as with the game's last device gone.
typedef void (*SimReShadeReloadAddonsFn)();
// Starts or stops a render thread of the stand-in's own that walks the overlay
// list every 2 ms without a lock, as ReShade's present does.
typedef void (*SimReShadeRenderThreadFn)(bool run);
}

namespace sim {

enum ReShadeMode {
    ReShadeAbsent,
    ReShadePresent,    // accepts API version 17 and offers the ImGui table
    ReShadeOldApi,     // accepts only an older API version: both add-ons are refused
    ReShadeLimited,    // ReShade's standard download: no add-on file loaded, no HUD events
};

enum SimPipeline { PipelineWorld, PipelineMinimap, PipelineCash, PipelineCount };

// Loads the stand-in beside the executable, which loads Quillow.addon64 from
// there, and creates the game's pipelines. False when the DLL is missing.
bool startReShade(ReShadeMode mode);
bool reshadeLoaded();
// The game's draw with one of its pipelines: true when it is to be painted.
bool reshadeDraw(SimPipeline pipeline);
void reshadePresent(void* dc, int width, int height);
void setReShadeOverlayOpen(bool open);
SimReShadeFrame reshadeLastFrame();
// The add-ons unloaded and loaded again (the game's device made anew), then the
// game's pipelines created again.
void reloadReShadeAddons();
void setReShadeRenderThread(bool run);

}  // namespace sim
