// Drawing in the world over the game picture: a world point projected onto the
// screen, square markers, dotted lines and boxed labels at world points, and the
// active sequence's overlay in Sequence mode (keyframes, path, time labels,
// effect events). Script fiber only; it records draw commands and changes
// nothing of the camera or the sequences.
#pragma once

#include <cstdint>

#include "core/maths.h"

struct CameraContext;

// Where a world point is on the screen: x, y as fractions of it (y down), true
// when it is on it. Behind the camera, nearer than 0.1 m in front of it or off
// the edges it is not (x, y then 0).
bool worldToScreen(Vector3 p, float& x, float& y);
// Colours are 0xRRGGBBAA; sizes of markers and dots in pixels.
void drawWorldMarker(Vector3 p, float sizePx, uint32_t colour);
// A dotted line: squares of dotPx, about 1.5 dots apart.
void drawWorldLine(Vector3 a, Vector3 b, uint32_t colour, float dotPx);
// A text centred on the point over a dark box; size is the text's height as a
// fraction of the screen's.
void drawWorldLabel(Vector3 p, const char* text, float size, uint32_t colour);

// How worldToScreen projects. The game's projection is asked first until it
// has failed kGameProjectionTries times without ever working; from then on
// the own projection is used, from the rendered camera read once per tick.
constexpr int kGameProjectionTries = 600;
struct WorldProjection {
    int gameFailures = 0;
    bool gameWorks = false;  // it has answered a point on the screen once
    // The rendered camera of this tick, for the own projection.
    bool viewRead = false;
    double eye[3] = {};
    double right[3] = {}, up[3] = {}, forward[3] = {};
    double halfOverTan = 0, halfOverTanAspect = 0;  // 0.5 / tan(fov / 2), and that / aspect
};
extern WorldProjection worldProjection;
// The rendered camera is read again at the next own projection. Once per tick,
// before the tick's world drawing (drawSequenceOverlay does it).
void beginWorldDrawing();

// Once per tick in Sequence mode, right after playbackTick. Draws nothing
// while rendering, with [Sequence] ShowMarkers off or outside Sequence mode.
void drawSequenceOverlay(const CameraContext& context);
