// A dotted line through many world points, kept from tick to tick: the
// sequence's path and the clips' paths. Its points lie in parts with a sphere
// round each, so that each tick a part surely off the screen is left out and
// one far away is drawn through fewer of its points. Script fiber only.
#pragma once

#include <cstdint>
#include <vector>

#include "core/maths.h"
#include "sequence/world_projection.h"

struct WorldPathPart {
    int first, count;  // its points in WorldPath::points
    Vector3 centre;
    float radius;  // NaN when a point is not finite: then it is never left out
    uint32_t rgb;  // 0xRRGGBB
    bool continues;  // it starts where the part before ends (bit for bit), in its colour
};

struct WorldPath {
    std::vector<Vector3> points;
    std::vector<WorldPathPart> parts;
    // A sphere round all of it, made at the first draw after a change: a path
    // wholly off the screen skips its parts' tests.
    bool wholeMade = false;
    Vector3 centre{};
    float radius = 0;
    // This tick's: the points drawn, where they land, and the lines made of
    // parts one after the other.
    struct Line {
        int first, count;
        uint32_t rgb;
    };
    std::vector<Vector3> drawn;
    std::vector<ScreenPoint> screen;
    std::vector<Line> lines;
};

void clearWorldPath(WorldPath& path);
// A part through count points; a part that starts where the one before ends,
// in its colour, continues its line.
void addWorldPathPart(WorldPath& path, const Vector3* points, int count, uint32_t rgb);
// Dots of dotPx, in each part's colour with this alpha.
void drawWorldPath(WorldPath& path, uint32_t alpha, float dotPx);
