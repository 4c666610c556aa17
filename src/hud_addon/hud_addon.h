// The HUD add-on's logic: the pipeline map with each pixel shader's CRC-32, the
// HUD mark on command lists, the cancelled draws and the counters. ReShade's
// render threads call the event handlers, possibly several at once; the
// exports come from Quillow.asi's script fiber. The draw handlers take no lock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/reshade_api.h"

// The game's HUD shaders, the list in force until QL_HudSetShaders replaces it.
constexpr uint32_t kBuiltInHudShaders[] = {0xEFE4FFFA, 0x72F3CBB3};
// Private-data key of the HUD mark on a command list.
extern const uint8_t kHudMarkKey[16];

// Standard CRC-32 (zlib's), over the whole bytecode.
uint32_t hudCrc32(const void* bytes, size_t length);

// --- Event handlers (ReShade's signatures) -------------------------------------
void hudOnInitPipeline(ReShadeApiObject* device, uint64_t layout, uint32_t subobjectCount,
                       const ReShadePipelineSubobject* subobjects, uint64_t pipeline);
void hudOnDestroyPipeline(ReShadeApiObject* device, uint64_t pipeline);
void hudOnBindPipeline(ReShadeApiObject* commandList, uint32_t stages, uint64_t pipeline);
bool hudOnDraw(ReShadeApiObject* commandList, uint32_t vertexCount, uint32_t instanceCount,
               uint32_t firstVertex, uint32_t firstInstance);
bool hudOnDrawIndexed(ReShadeApiObject* commandList, uint32_t indexCount, uint32_t instanceCount,
                      uint32_t firstIndex, int32_t vertexOffset, uint32_t firstInstance);
bool hudOnDrawOrDispatchIndirect(ReShadeApiObject* commandList, uint32_t type, uint64_t buffer,
                                 uint64_t offset, uint32_t drawCount, uint32_t stride);
void hudOnResetCommandList(ReShadeApiObject* commandList);
void hudOnPresent(ReShadeApiObject* queue, ReShadeApiObject* swapchain, const void* sourceRect,
                  const void* destRect, uint32_t dirtyRectCount, const void* dirtyRects);

// --- What the exports do ----------------------------------------------------------
uint8_t hudSetHidden(int hidden);
void hudSetShaders(const uint32_t* hashes, uint32_t count);
void hudStats(uint32_t* pipelinesKnown, uint32_t* hudPipelines, uint32_t* hudDrawsLastFrame,
              uint32_t* skippedSoFar);

// Back to the state of a fresh load (tests only: the map, the list, the counters).
void hudResetForTest();
