// The active sequence's overlay in Sequence mode, drawn in the world over the
// game picture: keyframes, path, time labels, effect events. Script fiber
// only; it records draw commands and changes nothing of the camera or the
// sequences. The world drawing it is made of (world_draw.h, world_projection.h)
// comes with it.
#pragma once

#include <cstdint>

#include "sequence/world_draw.h"
#include "sequence/world_projection.h"

struct CameraContext;

// Once per tick in Sequence mode, right after playbackTick. Draws nothing
// while rendering, with [Sequence] ShowMarkers off or outside Sequence mode.
void drawSequenceOverlay(const CameraContext& context);
