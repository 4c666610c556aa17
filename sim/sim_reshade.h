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
};
struct SimReShadeFrame {
    bool addonLoaded;        // the add-on's module loaded and registered
    uint32_t addonsRegistered;
    uint32_t drawsCancelled;  // last frame
    uint32_t overlayRects, overlayTexts;  // painted through ImGui last frame
};
typedef bool (*SimReShadeStartFn)(const SimReShadeOptions* options);
typedef uint64_t (*SimReShadeCreatePipelineFn)(const void* pixelCode, size_t size);
// Binds the pipeline on the frame's command list and draws with it; false when
// an add-on cancelled the draw.
typedef bool (*SimReShadeDrawFn)(uint64_t pipeline);
// ReShade's overlay over the picture (ImGui painted into dc), then the present.
typedef void (*SimReShadePresentFn)(void* dc, int width, int height);
typedef void (*SimReShadeSetOverlayOpenFn)(bool open);
typedef void (*SimReShadeLastFrameFn)(SimReShadeFrame* out);
}

namespace sim {

enum ReShadeMode {
    ReShadeAbsent,
    ReShadePresent,    // accepts API version 17 and offers the ImGui table
    ReShadeOldApi,     // accepts only an older API version: both add-ons are refused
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

}  // namespace sim
