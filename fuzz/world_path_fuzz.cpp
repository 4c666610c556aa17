// World paths and polylines of any points, seen from any camera: the dots
// drawn are finite squares on the screen, bounded in number by the pieces, and
// a part the view rules off the screen has no point on it. The first bytes
// make the camera and the dot size; the rest are the points, twelve bytes
// each, in parts of up to seventeen.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "overlay/draw.h"
#include "sequence/world_draw.h"
#include "sequence/world_path.h"
#include "sequence/world_projection.h"

static float floatAt(const uint8_t* p) {
    float f;
    std::memcpy(&f, p, sizeof f);
    return f;
}

// A camera mostly near the points: seven small numbers of four bytes each,
// the raw float now and then for the edges.
static float cameraValue(const uint8_t* p, float scale) {
    return (p[0] & 0x80) ? floatAt(p) : (float)(int8_t)(p[1]) * scale;
}

static void checkDots(size_t from, size_t pieces) {
    const DrawList& list = overlayBackList();
    // Per piece at most 200 gaps and a dot, or the 23 samples of one that
    // leaves the screen and its two ends.
    if (list.size() - from > 226 * pieces + 1) __builtin_trap();
    for (size_t i = from; i < list.size(); i++) {
        const DrawCmd& c = list[i];
        if (c.kind != DrawKindRect || !std::isfinite(c.x) || !std::isfinite(c.y)) __builtin_trap();
        // On the screen, but for the rounding of a few thousand steps along a piece.
        float cx = c.x + c.w / 2, cy = c.y + c.h / 2;
        if (!(cx >= -0.01f && cx <= 1.01f && cy >= -0.01f && cy <= 1.01f)) __builtin_trap();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kHead = 4 * 7 + 1;
    if (size < kHead) return 0;
    worldProjection = WorldProjection{};
    worldProjection.gameFailures = kGameProjectionTries;  // the own projection, which can rule off
    Vector3 eye{cameraValue(data, 2), cameraValue(data + 4, 2), cameraValue(data + 8, 2)};
    Vector3 turn{cameraValue(data + 12, 1.5f), cameraValue(data + 16, 1.5f),
                 cameraValue(data + 20, 3)};
    setOwnProjectionView(eye, turn, cameraValue(data + 24, 1));
    float dotPx = (float)(data[28] & 0x7F) / 16;

    std::vector<Vector3> points;
    for (size_t at = kHead; at + 12 <= size; at += 12) {
        Vector3 p{floatAt(data + at), floatAt(data + at + 4), floatAt(data + at + 8)};
        // Small whole numbers are the common case: a byte's worth of metres.
        if (std::isnan(p.x) && (data[at] & 1)) p = Vector3{(float)data[at + 1], (float)data[at + 5], 0};
        points.push_back(p);
    }
    if (points.size() < 2) return 0;

    clearOverlayList();
    drawWorldPolyline(points.data(), (int)points.size(), 0x11223344, dotPx);
    checkDots(0, points.size() - 1);

    static WorldPath path;
    clearWorldPath(path);
    for (size_t first = 0; first + 1 < points.size(); first += 16) {
        int count = (int)std::min<size_t>(17, points.size() - first);
        addWorldPathPart(path, points.data() + first, count, 0x64B4FF);
        const WorldPathPart& part = path.parts.back();
        if (sphereOnScreen(part.centre, part.radius).off) {
            ScreenPoint screen[17];
            projectPoints(points.data() + first, count, screen);
            for (int i = 0; i < count; i++)
                if (screen[i].on) __builtin_trap();
        }
    }
    size_t before = overlayBackList().size();
    drawWorldPath(path, 150, dotPx);
    checkDots(before, points.size() - 1);
    return 0;
}
