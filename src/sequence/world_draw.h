// Drawing at world points over the game picture: square markers, dotted lines
// and boxed labels. Script fiber only; it records draw commands and changes
// nothing of the camera.
#pragma once

#include <cstdint>

#include "core/maths.h"
#include "sequence/world_projection.h"

// Colours are 0xRRGGBBAA; sizes of markers and dots in pixels.
void drawWorldMarker(Vector3 p, float sizePx, uint32_t colour);
// A dotted line: squares of dotPx, about 1.5 dots apart.
void drawWorldLine(Vector3 a, Vector3 b, uint32_t colour, float dotPx);
// A text centred on the point over a dark box; size is the text's height as a
// fraction of the screen's.
void drawWorldLabel(Vector3 p, const char* text, float size, uint32_t colour);

// --- Points already projected ------------------------------------------------------
// Squares and dotted lines (of dots that size) in few draw calls: begin with
// their colour and size before adding each, end after the last; nothing else
// may be drawn in between. Squares of the same colour and size one after the
// other go in one call.
void beginSquares(uint32_t colour, float sizePx);
void addSquare(float x, float y);  // centred there
void addDottedLine(Vector3 a, Vector3 b, ScreenPoint sa, ScreenPoint sb);
void endSquares();
// A dotted line through the points, all projected at once: its dots spread
// over each run of points on the screen, 1.5 dot sizes apart; a piece with an
// end off the screen is sampled in the world, as drawWorldLine does.
void drawWorldPolyline(const Vector3* points, int count, uint32_t colour, float dotPx);
void drawProjectedPolyline(const Vector3* points, const ScreenPoint* screen, int count,
                           uint32_t colour, float dotPx);

// --- Labels kept clear of each other -------------------------------------------------
// Between the two calls, a label that would cover one placed before it moves up
// by its height, at most `moves` times, and is left out after that.
constexpr int kWorldLabelMoves = 2;  // drawWorldLabel's
void beginLabelPlacement();
void endLabelPlacement();
// A label at a projected point, for a text whose width (as textWidth gives it)
// is known.
void drawProjectedLabelOfWidth(ScreenPoint s, const char* text, float width, float size,
                               uint32_t colour, int moves);
void drawWorldLabelWithMoves(Vector3 p, const char* text, float size, uint32_t colour, int moves);
