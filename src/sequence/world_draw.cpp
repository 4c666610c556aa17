// World-space drawing: markers, dotted lines and labels at world points, drawn
// from scratch each tick through the draw primitives. Script fiber only; it
// allocates nothing once its buffers have grown and stays finite (or draws
// nothing) for any value.
#include "sequence/world_draw.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "overlay/draw.h"
#include "sequence/sequence.h"

// A label's dark box on the screen.
struct LabelBox {
    float left, top, right, bottom;
};

// Four floats side by side, as one SSE register holds them (GCC and Clang).
typedef float BoxLanes __attribute__((vector_size(16)));
typedef int32_t BoxMask __attribute__((vector_size(16)));

// Four placed boxes, one per lane. A lane without a box covers nothing: its
// left is above every right and its top below every bottom.
struct BoxGroup {
    BoxLanes left{INFINITY, INFINITY, INFINITY, INFINITY};
    BoxLanes top{INFINITY, INFINITY, INFINITY, INFINITY};
    BoxLanes right{-INFINITY, -INFINITY, -INFINITY, -INFINITY};
    BoxLanes bottom{-INFINITY, -INFINITY, -INFINITY, -INFINITY};
};

// The labels of this tick while they are being placed: a label that would
// cover one of them moves up or is left out. Each new label is checked against
// all placed before it, some hundred and fifty a tick, four at a time.
static struct {
    bool placing = false;
    std::vector<BoxGroup> groups;  // cleared each placement, its capacity kept
    size_t count = 0;
} g_labels;

void beginLabelPlacement() {
    g_labels.groups.clear();
    g_labels.count = 0;
    g_labels.placing = true;
}

void endLabelPlacement() { g_labels.placing = false; }

void drawScreenSquare(float x, float y, float sizePx, uint32_t colour) {
    float w = pxX(sizePx), h = pxY(sizePx);
    drawRect(x - w / 2, y - h / 2, w, h, colour);
}

void drawWorldMarker(Vector3 p, float sizePx, uint32_t colour) {
    float x, y;
    if (worldToScreen(p, x, y)) drawScreenSquare(x, y, sizePx, colour);
}

static float mix(float a, float b, double u) { return toFloat(a + ((double)b - a) * u); }

static Vector3 mix(Vector3 a, Vector3 b, double u) {
    return Vector3{mix(a.x, b.x, u), mix(a.y, b.y, u), mix(a.z, b.z, u)};
}

// Dots 1.5 dot sizes apart over the line's length on the screen, 1 to 200 gaps.
static int dotGaps(double lengthPx, float dotPx) {
    double gaps = lengthPx / (1.5 * dotPx);
    if (!(gaps >= 1)) return 1;
    return gaps >= 200 ? 200 : (int)gaps;
}

// A line's dots, gathered before they are drawn in one call: the path has
// some two thousand pieces a tick, most of them a dot or two long.
constexpr int kLineSamples = 24;
constexpr int kMaxLineDots = 201;
static_assert(kMaxLineDots > kLineSamples, "a sampled line fits where a dotted one does");
constexpr int kDotRoom = kMaxLineDots * kSplinePathPieces;
static struct {
    float xy[2 * kMaxLineDots * kSplinePathPieces];  // top left corners of kDotRoom dots
    int count;
    float px, w, h;            // the dot's size
    float widthPx, heightPx;   // the screen's
} g_dots;

static void beginDots(float dotPx) {
    g_dots.count = 0;
    g_dots.px = dotPx;
    g_dots.w = pxX(dotPx);
    g_dots.h = pxY(dotPx);
    g_dots.widthPx = screenWidthPx();
    g_dots.heightPx = screenHeightPx();
}

static void addDot(float x, float y) {
    int i = g_dots.count;
    g_dots.xy[2 * i] = x - g_dots.w / 2;
    g_dots.xy[2 * i + 1] = y - g_dots.h / 2;
    g_dots.count = i + 1;
}

static void drawDots(uint32_t colour) {
    drawSquares(g_dots.xy, g_dots.count, g_dots.w, g_dots.h, colour);
}

// One end off the screen (or behind the camera): the screen line would be
// wrong, so the segment is sampled in the world and its visible part drawn.
static void addSampledLineDots(Vector3 a, Vector3 b, ScreenPoint sa, ScreenPoint sb,
                               bool startDrawn) {
    if (sa.on && !startDrawn) addDot(sa.x, sa.y);
    for (int i = 1; i < kLineSamples; i++) {
        ScreenPoint s = projectPoint(mix(a, b, (double)i / kLineSamples));
        if (s.on) addDot(s.x, s.y);
    }
    if (sb.on) addDot(sb.x, sb.y);
}

// The dots of a line whose ends are already projected. Within a polyline each
// piece after the first leaves out its first dot: the piece before has it.
static inline void addLineDots(Vector3 a, Vector3 b, ScreenPoint sa, ScreenPoint sb,
                               bool startDrawn) {
    if (!sa.on || !sb.on) {
        if (sa.on || sb.on) addSampledLineDots(a, b, sa, sb, startDrawn);
        return;
    }
    // Both ends on the screen, so the length is a few thousand pixels at most:
    // a plain square root does, without hypot's guards against overflow.
    float dx = sb.x - sa.x, dy = sb.y - sa.y;
    float px = dx * g_dots.widthPx, py = dy * g_dots.heightPx;
    int n = dotGaps(std::sqrt(px * px + py * py), g_dots.px);
    float step = 1.0f / (float)n;
    for (int i = startDrawn ? 1 : 0; i <= n; i++) {
        float u = (float)i * step;
        addDot(sa.x + dx * u, sa.y + dy * u);
    }
}

void drawProjectedLine(Vector3 a, Vector3 b, ScreenPoint sa, ScreenPoint sb,
                              uint32_t colour, float dotPx) {
    beginDots(dotPx);
    addLineDots(a, b, sa, sb, false);
    drawDots(colour);
}

void drawWorldLine(Vector3 a, Vector3 b, uint32_t colour, float dotPx) {
    drawProjectedLine(a, b, projectPoint(a), projectPoint(b), colour, dotPx);
}

// A long polyline is drawn in parts, whenever the next line's dots might not fit.
void drawProjectedPolyline(const Vector3* points, const ScreenPoint* screen, int count,
                           uint32_t colour, float dotPx) {
    if (count < 2) return;
    beginDots(dotPx);
    for (int i = 1; i < count; i++) {
        if (g_dots.count + kMaxLineDots > kDotRoom) {
            drawDots(colour);
            g_dots.count = 0;
        }
        addLineDots(points[i - 1], points[i], screen[i - 1], screen[i], i > 1);
    }
    drawDots(colour);
}

static std::vector<ScreenPoint> g_polylineScreen;  // capacity kept from tick to tick

void drawWorldPolyline(const Vector3* points, int count, uint32_t colour, float dotPx) {
    if (count < 2) return;
    g_polylineScreen.resize((size_t)count);
    projectPoints(points, count, g_polylineScreen.data());
    drawProjectedPolyline(points, g_polylineScreen.data(), count, colour, dotPx);
}

static LabelBox labelBox(float x, float y, float w, float size) {
    return LabelBox{x - w / 2 - pxX(4), y - 0.6f * size, x + w / 2 + pxX(4), y + 0.6f * size};
}

// Two boxes overlap where each starts before the other ends, both ways; a NaN
// overlaps nothing.
static bool coversAPlacedLabel(const LabelBox& b) {
    for (const BoxGroup& o : g_labels.groups) {
        BoxMask m = (b.left < o.right) & (o.left < b.right) & (b.top < o.bottom) & (o.top < b.bottom);
        if (m[0] | m[1] | m[2] | m[3]) return true;
    }
    return false;
}

static void placeLabel(const LabelBox& b) {
    size_t lane = g_labels.count % 4;
    if (lane == 0) g_labels.groups.emplace_back();
    BoxGroup& g = g_labels.groups.back();
    g.left[lane] = b.left;
    g.top[lane] = b.top;
    g.right[lane] = b.right;
    g.bottom[lane] = b.bottom;
    g_labels.count++;
}

void drawProjectedLabel(ScreenPoint s, const char* text, float size, uint32_t colour,
                               int moves) {
    if (!s.on) return;
    float x = s.x, y = s.y;
    if (!text) text = "";
    float w = textWidth(text, size);
    if (g_labels.placing) {
        LabelBox b = labelBox(x, y, w, size);
        for (int k = 0; coversAPlacedLabel(b); k++) {
            if (k == moves) return;
            y -= 1.25f * size;
            b = labelBox(x, y, w, size);
        }
        placeLabel(b);
    }
    uint32_t boxAlpha = (colour & 0xFF) <= 96 ? 48 : 112;
    drawRect(x - w / 2 - pxX(4), y - 0.6f * size, w + pxX(8), 1.2f * size, boxAlpha);
    drawText(text, x, y, size, colour, TextAlignCenter);
}

void drawWorldLabel(Vector3 p, const char* text, float size, uint32_t colour) {
    drawProjectedLabel(projectPoint(p), text, size, colour, kWorldLabelMoves);
}

void drawWorldLabelWithMoves(Vector3 p, const char* text, float size, uint32_t colour,
                             int moves) {
    drawProjectedLabel(projectPoint(p), text, size, colour, moves);
}
