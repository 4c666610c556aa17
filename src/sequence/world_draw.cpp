// World-space drawing: markers, dotted lines and labels at world points, drawn
// from scratch each tick through the draw primitives. Script fiber only; it
// allocates nothing once its buffers have grown and stays finite (or draws
// nothing) for any value.
#include "sequence/world_draw.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "overlay/draw.h"

// A label's dark box on the screen.
struct LabelBox {
    float left, top, right, bottom;
};

// Four floats side by side, as one SSE register holds them (GCC and Clang).
typedef float BoxLanes __attribute__((vector_size(16)));
typedef int32_t BoxMask __attribute__((vector_size(16)));

// Whether any lane's comparison held: the lanes' sign bits at once where the
// processor has them.
static inline bool anyLane(BoxMask m) {
#if defined(__SSE__)
    return __builtin_ia32_movmskps((BoxLanes)m) != 0;
#else
    return (m[0] | m[1] | m[2] | m[3]) != 0;
#endif
}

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

static void drawScreenSquare(float x, float y, float sizePx, uint32_t colour) {
    float w = pxX(sizePx), h = pxY(sizePx);
    drawRect(x - w / 2, y - h / 2, w, h, colour);
}

void drawWorldMarker(Vector3 p, float sizePx, uint32_t colour) {
    float x, y;
    if (worldToScreen(p, x, y)) drawScreenSquare(x, y, sizePx, colour);
}

// Dots 1.5 dot sizes apart over the line's length on the screen, 1 to 200 gaps.
static int dotGaps(double lengthPx, float dotPx) {
    double gaps = lengthPx / (1.5 * dotPx);
    if (!(gaps >= 1)) return 1;
    return gaps >= 200 ? 200 : (int)gaps;
}

// The dots being gathered as records, handed over in one call whenever the
// room is full and at the end of each line: a path has a thousand and more a
// tick. A stage's records up to `filled` already hold its kind of dot (size
// and colour), so a dot only writes its corner. A tick draws a handful of
// kinds over and over (markers, look ticks, the path, stems), each kept in a
// stage of its own; the room is small, so they stay in the nearest cache.
constexpr int kLineSamples = 24;
constexpr int kDotRoom = 64;
constexpr int kDotStages = 8;
struct DotStage {
    DrawCmd records[kDotRoom];
    int filled = 0;
    DrawCmd dot{};   // the kind's record, but for its corner
    float px = NAN;  // its size, and the screen's when it was made
    float widthPx = 0, heightPx = 0;
};
static struct {
    DotStage stages[kDotStages];
    int next;         // the stage a new kind takes, the oldest
    DotStage* stage;  // the one in use
    int count;        // its records gathered
    float px, w, h;           // the dot's size
    float widthPx, heightPx;  // the screen's
} g_dots;

static void beginDots(float dotPx, uint32_t colour) {
    float widthPx = screenWidthPx(), heightPx = screenHeightPx();
    DotStage* use = nullptr;
    for (DotStage& st : g_dots.stages)
        if (dotPx == st.px && colour == st.dot.colour && widthPx == st.widthPx &&
            heightPx == st.heightPx)
            use = &st;
    if (!use) {
        use = &g_dots.stages[g_dots.next];
        g_dots.next = (g_dots.next + 1) % kDotStages;
        use->dot = DrawCmd{DrawKindRect, TextAlignLeft, 0, 0, 0, pxX(dotPx), pxY(dotPx), colour, 0};
        use->filled = 0;
        use->px = dotPx;
        use->widthPx = widthPx;
        use->heightPx = heightPx;
    }
    g_dots.stage = use;
    g_dots.count = 0;
    g_dots.px = dotPx;
    g_dots.w = use->dot.w;
    g_dots.h = use->dot.h;
    g_dots.widthPx = widthPx;
    g_dots.heightPx = heightPx;
}

static void drawDots() {
    if (g_dots.stage) drawRectRecords(g_dots.stage->records, g_dots.count);
    g_dots.count = 0;
}

// n dots centred from (x, y) on, each a step further.
static void addDotsInParts(float x, float y, float stepX, float stepY, int n) {
    x -= g_dots.w / 2;
    y -= g_dots.h / 2;
    DotStage& st = *g_dots.stage;
    while (n > 0) {
        if (g_dots.count == kDotRoom) drawDots();
        int room = std::min(n, kDotRoom - g_dots.count);
        while (st.filled < g_dots.count + room) st.records[st.filled++] = st.dot;
        DrawCmd* dot = st.records + g_dots.count;
        for (int i = 0; i < room; i++, x += stepX, y += stepY) {
            dot[i].x = x;
            dot[i].y = y;
        }
        g_dots.count += room;
        n -= room;
    }
}

// Most lines fit in the room, all of it filled: then only the corners are
// written, here, without a call.
static inline void addDots(float x, float y, float stepX, float stepY, int n) {
    if (g_dots.count + n > g_dots.stage->filled) return addDotsInParts(x, y, stepX, stepY, n);
    DrawCmd* dot = g_dots.stage->records + g_dots.count;
    x -= g_dots.w / 2;
    y -= g_dots.h / 2;
    for (int i = 0; i < n; i++, x += stepX, y += stepY) {
        dot[i].x = x;
        dot[i].y = y;
    }
    g_dots.count += n;
}

static void addDot(float x, float y) { addDots(x, y, 0, 0, 1); }

// Both ends on the screen, so the length is a few thousand pixels at most: a
// plain square root does, without hypot's guards against overflow.
static inline float screenLengthPx(ScreenPoint a, ScreenPoint b) {
    float px = (b.x - a.x) * g_dots.widthPx, py = (b.y - a.y) * g_dots.heightPx;
    return std::sqrt(px * px + py * py);
}

// One end off the screen (or behind the camera): the screen line would be
// wrong, so the segment is sampled in the world and its visible part drawn.
static void addSampledLineDots(Vector3 a, Vector3 b, ScreenPoint sa, ScreenPoint sb,
                               bool startDrawn) {
    Vector3 samples[kLineSamples - 1];
    ScreenPoint screen[kLineSamples - 1];
    // In floats: a sample a rounding off the segment is off it by far less
    // than a pixel, and one beyond the float range is simply not drawn.
    float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    for (int i = 1; i < kLineSamples; i++) {
        float u = (float)i / kLineSamples;
        samples[i - 1] = Vector3{a.x + dx * u, a.y + dy * u, a.z + dz * u};
    }
    projectPoints(samples, kLineSamples - 1, screen);
    if (sa.on && !startDrawn) addDot(sa.x, sa.y);
    for (const ScreenPoint& s : screen)
        if (s.on) addDot(s.x, s.y);
    if (sb.on) addDot(sb.x, sb.y);
}

// The dots of a line whose ends are already projected, both ends included.
static void addLineDots(Vector3 a, Vector3 b, ScreenPoint sa, ScreenPoint sb) {
    if (!sa.on || !sb.on) {
        if (sa.on || sb.on) addSampledLineDots(a, b, sa, sb, false);
        return;
    }
    int n = dotGaps(screenLengthPx(sa, sb), g_dots.px);
    addDots(sa.x, sa.y, (sb.x - sa.x) / (float)n, (sb.y - sa.y) / (float)n, n);
    addDot(sb.x, sb.y);
}

static bool g_squaresOpen;  // between beginSquares and endSquares

void beginSquares(uint32_t colour, float sizePx) {
    if (g_squaresOpen && colour == g_dots.stage->dot.colour && sizePx == g_dots.px) return;
    if (g_squaresOpen) drawDots();
    beginDots(sizePx, colour);
    g_squaresOpen = true;
}

void addSquare(float x, float y) { addDot(x, y); }

void addDottedLine(Vector3 a, Vector3 b, ScreenPoint sa, ScreenPoint sb) {
    addLineDots(a, b, sa, sb);
}

void endSquares() {
    drawDots();
    g_squaresOpen = false;
}

static void drawProjectedLine(Vector3 a, Vector3 b, ScreenPoint sa, ScreenPoint sb,
                              uint32_t colour, float dotPx) {
    beginDots(dotPx, colour);
    addLineDots(a, b, sa, sb);
    drawDots();
}

void drawWorldLine(Vector3 a, Vector3 b, uint32_t colour, float dotPx) {
    drawProjectedLine(a, b, projectPoint(a), projectPoint(b), colour, dotPx);
}

static std::vector<float> g_pieceLengths;  // a run's, capacity kept from tick to tick

// Points first to last all on the screen: dots spread evenly over the run's
// whole length, as on one line, both ends included (but the first when the
// piece before has drawn it). A path's pieces are mostly shorter than a dot's
// spacing, so the spacing is the run's and not each piece's.
static void addRunDots(const ScreenPoint* s, int first, int last, bool startDrawn) {
    int pieces = last - first;
    g_pieceLengths.resize((size_t)pieces);
    float* lengths = g_pieceLengths.data();
    double total = 0;
    for (int i = 0; i < pieces; i++) {
        lengths[i] = screenLengthPx(s[first + i], s[first + i + 1]);
        total += lengths[i];
    }
    double gaps = std::floor(total / (1.5 * g_dots.px));
    // At most 200 gaps a piece, as on a line, and never more than an int counts.
    gaps = !(gaps >= 1) ? 1 : std::min({gaps, 200.0 * pieces, 1e9});
    int n = (int)gaps;
    float spacing = (float)(total / n);
    // Dot k stands spacing * k along the run; within a piece each next one a
    // step further on.
    int k = startDrawn ? 1 : 0;
    float walked = 0;
    for (int i = 0; i < pieces && k < n; i++) {
        float length = lengths[i], along = (float)k * spacing - walked;
        walked += length;
        if (!(along <= length)) continue;
        ScreenPoint a = s[first + i], b = s[first + i + 1];
        float inverse = length > 0 ? 1 / length : 0;
        float ux = (b.x - a.x) * inverse, uy = (b.y - a.y) * inverse;
        // A run all on one pixel has no spacing: its dots stand on it.
        int dots = spacing > 0 ? std::min(n - k, 1 + (int)((length - along) / spacing)) : n - k;
        addDots(a.x + ux * along, a.y + uy * along, ux * spacing, uy * spacing, dots);
        k += dots;
    }
    // The last dot always stands on the last point, whatever the rounding.
    addDot(s[last].x, s[last].y);
}

// Runs of points on the screen are dotted along their length; a piece with an
// end off it is sampled in the world.
void drawProjectedPolyline(const Vector3* points, const ScreenPoint* screen, int count,
                           uint32_t colour, float dotPx) {
    if (count < 2) return;
    beginDots(dotPx, colour);
    int i = 0;
    while (i + 1 < count) {
        if (screen[i].on && screen[i + 1].on) {
            int last = i + 1;
            while (last + 1 < count && screen[last + 1].on) last++;
            addRunDots(screen, i, last, i > 0);
            i = last;
        } else {
            if (screen[i].on || screen[i + 1].on)
                addSampledLineDots(points[i], points[i + 1], screen[i], screen[i + 1], i > 0);
            i++;
        }
    }
    drawDots();
}

static std::vector<ScreenPoint> g_polylineScreen;  // capacity kept from tick to tick

void drawWorldPolyline(const Vector3* points, int count, uint32_t colour, float dotPx) {
    if (count < 2) return;
    g_polylineScreen.resize((size_t)count);
    projectPoints(points, count, g_polylineScreen.data());
    drawProjectedPolyline(points, g_polylineScreen.data(), count, colour, dotPx);
}

// The box reaches pad beyond the text on either side.
static LabelBox labelBox(float x, float y, float w, float pad, float size) {
    return LabelBox{x - w / 2 - pad, y - 0.6f * size, x + w / 2 + pad, y + 0.6f * size};
}

// Two boxes overlap where each starts before the other ends, both ways; a NaN
// overlaps nothing. Labels along a path meet their neighbours most, so the
// newest are looked at first.
static bool coversAPlacedLabel(const LabelBox& b) {
    for (size_t i = g_labels.groups.size(); i-- > 0;) {
        const BoxGroup& o = g_labels.groups[i];
        if (anyLane((b.left < o.right) & (o.left < b.right) & (b.top < o.bottom) & (o.top < b.bottom)))
            return true;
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

static void drawProjectedLabel(ScreenPoint s, const char* text, float size, uint32_t colour,
                               int moves) {
    if (!s.on) return;
    if (!text) text = "";
    drawProjectedLabelOfWidth(s, text, textWidth(text, size), size, colour, moves);
}

void drawProjectedLabelOfWidth(ScreenPoint s, const char* text, float w, float size,
                               uint32_t colour, int moves) {
    if (!s.on) return;
    float x = s.x, y = s.y, pad = pxX(4);
    if (g_labels.placing) {
        LabelBox b = labelBox(x, y, w, pad, size);
        for (int k = 0; coversAPlacedLabel(b); k++) {
            if (k == moves) return;
            y -= 1.25f * size;
            b = labelBox(x, y, w, pad, size);
        }
        placeLabel(b);
    }
    uint32_t boxAlpha = (colour & 0xFF) <= 96 ? 48 : 112;
    drawRect(x - w / 2 - pad, y - 0.6f * size, w + 2 * pad, 1.2f * size, boxAlpha);
    drawText(text, x, y, size, colour, TextAlignCenter);
}

void drawWorldLabel(Vector3 p, const char* text, float size, uint32_t colour) {
    drawProjectedLabel(projectPoint(p), text, size, colour, kWorldLabelMoves);
}

void drawWorldLabelWithMoves(Vector3 p, const char* text, float size, uint32_t colour,
                             int moves) {
    drawProjectedLabel(projectPoint(p), text, size, colour, moves);
}
