// The HUD add-on's exports, the only thing Quillow.asi knows of Quillow.addon64:
// it finds the loaded module by name and these functions by GetProcAddress.
// Plain C, scalars only; callable from any thread, never blocking for long
// (a shared or exclusive slim lock at most).
#pragma once

#include <cstdint>

#define QL_HUD_ADDON_MODULE "Quillow.addon64"

extern "C" {
// Hiding on (hidden != 0) or off; returns the previous state, 0 or 1.
typedef uint8_t (*QL_HudSetHiddenFn)(int hidden);
// Replaces the list of HUD pixel-shader CRC-32s; a null list or a count of 0
// is ignored, so the list is never empty.
typedef void (*QL_HudSetShadersFn)(const uint32_t* hashes, uint32_t count);
// Writes each counter whose pointer is not null.
typedef void (*QL_HudStatsFn)(uint32_t* pipelinesKnown, uint32_t* hudPipelines,
                              uint32_t* hudDrawsLastFrame, uint32_t* skippedSoFar);
}
