// The sequence overlay. Script fiber only. Everything is drawn from scratch
// each tick through the draw primitives, so it never reaches a captured image;
// it allocates nothing and stays finite (or draws nothing) for any stored value.
#include "sequence/markers.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include "camera/camera.h"
#include "camera/camera_settings.h"
#include "overlay/draw.h"
#include "sequence/playback.h"
#include "sequence/sequence.h"
#include "sequence/sequence_hooks.h"
#include "sequence/sequence_settings.h"
#include "sequence/world_draw.h"
#include "sequence/world_path.h"
#include "sequence/world_projection.h"

// How many times a label that would cover another moves up by its height
// before it is left out: keyframes and events say what a time label repeats.
constexpr int kKeyframeLabelMoves = 3;
constexpr int kEventLabelMoves = 3;
constexpr int kTimeLabelMoves = 0;

// --- The sequence overlay ---------------------------------------------------------------

constexpr uint32_t kNormalRgb = 0x50C850;
constexpr float kNormalMarkerPx = 0.3f * 12 + 6;
constexpr uint32_t kPathRgb = 0x64B4FF;
constexpr uint32_t kLoopRgb = 0x00DCFF;
constexpr uint32_t kNearRgb = 0xFFDC00;
constexpr uint32_t kSelectedRgb = 0xFF00FF;
constexpr uint32_t kLockedRgb = 0x3CB4C8;
constexpr float kPathDotPx = 2;
constexpr float kKeyframeLabelSize = 0.02112f;
constexpr float kTimeLabelSize = 0.01584f;
constexpr int kMaxTimeLabels = 1000;  // a very long sequence labels its first part only

static uint32_t rgba(uint32_t rgb, uint32_t alpha) { return rgb << 8 | alpha; }

// A label's text, built by hand: printf's float conversion alone would cost
// more than all the rest a keyframe draws.
struct LabelText {
    char text[64] = "";
    size_t length = 0;

    void add(const char* s) {
        while (*s && length + 1 < sizeof text) text[length++] = *s++;
        text[length] = 0;
    }
    void addInt(long long v) {
        char digits[24];
        int n = 0;
        unsigned long long u = v < 0 ? 0ull - (unsigned long long)v : (unsigned long long)v;
        do digits[n++] = (char)('0' + u % 10);
        while ((u /= 10) != 0);
        if (v < 0) add("-");
        while (n > 0 && length + 1 < sizeof text) text[length++] = digits[--n];
        text[length] = 0;
    }
    // As "%.1f" writes it, for a float's value or a multiple of 0.5: ten times
    // either is exact in a double, so rounding it to a whole number rounds as
    // printf does.
    void addTenths(double v) {
        if (!(std::fabs(v) < 1e15)) {
            int n = snprintf(text + length, sizeof text - length, "%.1f", v);
            length = n < 0 ? length : std::min(length + (size_t)n, sizeof text - 1);
            return;
        }
        long long tenths = (long long)std::nearbyint(std::fabs(v) * 10);
        if (std::signbit(v)) add("-");
        addInt(tenths / 10);
        char fraction[3] = {'.', (char)('0' + tenths % 10), 0};
        add(fraction);
    }
};

// What every part of the overlay reads, taken once per tick.
struct OverlayFrame {
    const Sequence& seq;
    int count;
    bool closed, playing;
    int nearest;  // keyframe nearest the playhead
    bool near;    // less than 0.5 s from it
    const EntityView& entities;
    bool rigid;
};

static Vector3 positionOf(const PoseKeyframe& k) { return Vector3{k.x, k.y, k.z}; }

static Vector3 moved(Vector3 p, double dx, double dy, double dz) {
    return Vector3{toFloat(p.x + dx), toFloat(p.y + dy), toFloat(p.z + dz)};
}

static Vector3 raised(Vector3 p, double metres) { return moved(p, 0, 0, metres); }

struct MarkerStyle {
    uint32_t rgb, alpha;
    float sizePx;
};

// The keyframe in the editor stands out; then the one at the playhead, the
// loop's start, a locked one and any other, in that order.
static MarkerStyle keyframeStyle(const OverlayFrame& f, int i, bool locked) {
    if (i == highlightedKeyframe()) return {kSelectedRgb, 230, 14};
    uint32_t alpha = f.playing ? 90 : 200;
    bool loopStart = f.closed && i == 0;
    uint32_t loopAlpha = f.playing ? alpha : 230;
    // A closed loop draws no marker for its last keyframe: the first stands for it.
    bool near = f.near && (i == f.nearest || (loopStart && f.nearest == f.count - 1));
    if (near) return {kNearRgb, loopStart ? loopAlpha : alpha, 12};
    if (loopStart) return {kLoopRgb, loopAlpha, 12};
    if (locked) return {kLockedRgb, alpha, 10};
    return {kNormalRgb, alpha, kNormalMarkerPx};
}

// What a keyframe's marker, look tick and label are drawn from, but for the
// style, which follows the playhead and the editor.
struct KeyframeMark {
    Vector3 position;
    double look[3];  // the camera's forward, a unit vector
    bool locked;
    LabelText label;  // "KF 0 / Loop [L]  0.0s", "KF 3  1.5s"
};

static KeyframeMark keyframeMark(const OverlayFrame& f, int i) {
    PoseKeyframe k = resolveKeyframe(f.seq, i, f.closed, f.entities, f.rigid);
    KeyframeMark m;
    m.position = positionOf(k);
    double pitch = (double)k.pitch * kDegToRad, yaw = (double)k.yaw * kDegToRad;
    m.look[0] = -std::sin(yaw) * std::cos(pitch);
    m.look[1] = std::cos(yaw) * std::cos(pitch);
    m.look[2] = std::sin(pitch);
    m.locked = !k.lockEntity.isNone() && f.entities.exists(k.lockEntity);
    if (f.closed && i == 0) {
        m.label.add("KF 0 / Loop");
    } else {
        m.label.add("KF ");
        m.label.addInt(i);
    }
    m.label.add(m.locked ? " [L]  " : "  ");
    m.label.addTenths(k.t);
    m.label.add("s");
    return m;
}

// A keyframe's three points: its marker, the end of its look tick and its label.
constexpr int kKeyframePoints = 3;

// The look tick runs along the camera's forward.
static void keyframePoints(const KeyframeMark& m, bool highlighted, Vector3* points) {
    double length = highlighted ? 1.2 : 0.8;
    points[0] = m.position;
    points[1] = moved(m.position, m.look[0] * length, m.look[1] * length, m.look[2] * length);
    points[2] = raised(m.position, 0.5);
}


// An event's label over its stem's foot on the path.
struct EventMark {
    Vector3 foot, label;
    uint32_t rgb;
    char text[64];
};

// The path's world points, the keyframes' marks, the time labels and the
// events' labels as last made, and the keyframes, events and setting they
// came from. Sampling the splines is most of what the overlay costs, and all
// of it seldom changes from one tick to the next; a sequence with a locked
// keyframe rides its entity, so it is made afresh each tick.
static struct {
    std::vector<PoseKeyframe> poses;
    bool closed = false, rigid = false, valid = false;
    std::vector<KeyframeMark> marks;  // one per keyframe drawn
    // Each mark's points (the highlighted one's longer look tick is put in
    // for a tick), and where they land on the screen.
    std::vector<Vector3> markPoints;
    std::vector<ScreenPoint> markScreen;
    std::vector<MarkerStyle> styles;  // this tick's, one per mark
    WorldPath path;  // a part per segment
    // The time labels and the events, with the setting and the events they
    // were made from.
    int timeLabelSetting = 0;
    std::vector<LabelText> timeLabels;  // "2s", "2.5s"
    std::vector<Vector3> timeAnchors;   // where they stand, and land on the screen
    std::vector<ScreenPoint> timeScreen;
    std::vector<EffectEvent> events;
    std::vector<EventMark> eventMarks;
} g_path;

// Keyframes compare as stored, bit for bit, so a NaN matches itself. Their
// fields lie end to end; only the tail after the last one is padding.
constexpr size_t kPoseBytes = offsetof(PoseKeyframe, lEpZ) + sizeof(float);
static_assert(kPoseBytes == 23 * 4 && offsetof(PoseKeyframe, lockEntity) == 10 * 4,
              "a field of PoseKeyframe is left out of samePoses, or padding is compared");
static bool samePoses(const std::vector<PoseKeyframe>& a, const std::vector<PoseKeyframe>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (std::memcmp(&a[i], &b[i], kPoseBytes) != 0) return false;
    return true;
}

static bool anyLocked(const std::vector<PoseKeyframe>& poses) {
    for (const PoseKeyframe& k : poses)
        if (!k.lockEntity.isNone()) return true;
    return false;
}

static bool sameEvents(const std::vector<EffectEvent>& a, const std::vector<EffectEvent>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (std::memcmp(&a[i].t, &b[i].t, sizeof a[i].t) != 0 || a[i].kind != b[i].kind ||
            std::memcmp(&a[i].value, &b[i].value, sizeof a[i].value) != 0 || a[i].ramp != b[i].ramp)
            return false;
    return true;
}

static void makeMarkPoints();
static void sampleTimeLabels(const OverlayFrame& f);
static void sampleEvents(const OverlayFrame& f);

static void samplePath(const OverlayFrame& f) {
    if (g_path.valid && g_path.closed == f.closed && g_path.rigid == f.rigid &&
        g_path.timeLabelSetting == sequenceSettings.timeLabels &&
        samePoses(g_path.poses, f.seq.poses) && sameEvents(g_path.events, f.seq.events))
        return;
    g_path.marks.clear();
    int drawn = f.closed ? f.count - 1 : f.count;
    for (int i = 0; i < drawn; i++) g_path.marks.push_back(keyframeMark(f, i));
    makeMarkPoints();
    clearWorldPath(g_path.path);
    Vector3 points[kSplinePathPieces + 1];
    for (int s = 0; s + 1 < f.count; s++) {
        int n = segmentPathPoints(f.seq, s, f.closed, f.entities, f.rigid, points);
        bool closing = f.closed && s == f.count - 2;
        addWorldPathPart(g_path.path, points, n, closing ? kLoopRgb : kPathRgb);
    }
    sampleTimeLabels(f);
    sampleEvents(f);
    g_path.poses = f.seq.poses;
    g_path.events = f.seq.events;
    g_path.timeLabelSetting = sequenceSettings.timeLabels;
    g_path.closed = f.closed;
    g_path.rigid = f.rigid;
    g_path.valid = !anyLocked(f.seq.poses);
}

// The marks' points, but for the highlighted keyframe's longer look tick,
// made with the marks.
static void makeMarkPoints() {
    g_path.markPoints.resize(kKeyframePoints * g_path.marks.size());
    g_path.markScreen.resize(g_path.markPoints.size());
    for (size_t i = 0; i < g_path.marks.size(); i++)
        keyframePoints(g_path.marks[i], false, g_path.markPoints.data() + kKeyframePoints * i);
}

// All the keyframes' points are projected in one batch first; then come the
// markers, the look ticks (those of one colour after another in one call)
// and the labels over them.
static void drawKeyframes(const OverlayFrame& f) {
    int count = (int)g_path.marks.size();
    Vector3* points = g_path.markPoints.data();
    const ScreenPoint* screen = g_path.markScreen.data();
    int lit = highlightedKeyframe();
    bool anyLit = lit >= 0 && lit < count;
    Vector3 unlit[kKeyframePoints];
    if (anyLit) {
        std::copy(points + kKeyframePoints * lit, points + kKeyframePoints * (lit + 1), unlit);
        keyframePoints(g_path.marks[(size_t)lit], true, points + kKeyframePoints * lit);
    }
    projectPoints(points, kKeyframePoints * count, g_path.markScreen.data());
    g_path.styles.resize((size_t)count);
    for (int i = 0; i < count; i++)
        g_path.styles[(size_t)i] = keyframeStyle(f, i, g_path.marks[(size_t)i].locked);
    for (int i = 0; i < count; i++) {
        const ScreenPoint* s = screen + kKeyframePoints * i;
        const MarkerStyle& style = g_path.styles[(size_t)i];
        beginSquares(rgba(style.rgb, style.alpha), style.sizePx);
        if (s[0].on) addSquare(s[0].x, s[0].y);
    }
    for (int i = 0; i < count; i++) {
        const Vector3* p = points + kKeyframePoints * i;
        const ScreenPoint* s = screen + kKeyframePoints * i;
        const MarkerStyle& style = g_path.styles[(size_t)i];
        beginSquares(rgba(style.rgb, style.alpha), 2);
        addDottedLine(p[0], p[1], s[0], s[1]);
    }
    endSquares();
    // A label's text is ASCII, a character a byte: its width is its length's.
    float characterWidth = textWidth("M", kKeyframeLabelSize);
    for (int i = 0; i < count; i++) {
        const MarkerStyle& style = g_path.styles[(size_t)i];
        const LabelText& label = g_path.marks[(size_t)i].label;
        drawProjectedLabelOfWidth(screen[kKeyframePoints * i + 2], label.text,
                                  (float)label.length * characterWidth, kKeyframeLabelSize,
                                  rgba(style.rgb, f.playing ? 140 : 230), kKeyframeLabelMoves);
    }
    if (anyLit) std::copy(unlit, unlit + kKeyframePoints, points + kKeyframePoints * lit);
}

// Each segment as it will be flown, without the easing: the line shows the
// way, not the timing.
static void drawPath(const OverlayFrame& f) {
    drawWorldPath(g_path.path, f.playing ? 80 : 150, kPathDotPx);
}

static float timeLabelInterval(int setting) {
    static const float kIntervals[] = {0, 0.5f, 1, 2, 5};
    return setting >= 0 && setting <= 4 ? kIntervals[setting] : kIntervals[2];
}

// Labels every interval along the path, except next to a keyframe, whose
// own label tells its time.
static void sampleTimeLabels(const OverlayFrame& f) {
    g_path.timeLabels.clear();
    g_path.timeAnchors.clear();
    float interval = timeLabelInterval(sequenceSettings.timeLabels);
    float last = finiteTime(f.seq.poses.back().t);
    if (!(interval > 0 && interval < last)) return;
    size_t next = 0;  // the first keyframe not more than 0.2 s before T
    for (int i = 1; i <= kMaxTimeLabels; i++) {
        double t = (double)i * interval;
        if (!(t < last)) break;
        while (next < f.seq.poses.size() && finiteTime(f.seq.poses[next].t) < t - 0.2) next++;
        if (next < f.seq.poses.size() && finiteTime(f.seq.poses[next].t) <= t + 0.2) continue;
        LabelText label;
        if (t == std::floor(t))
            label.addInt((long long)t);
        else
            label.addTenths(t);
        label.add("s");
        g_path.timeLabels.push_back(label);
        g_path.timeAnchors.push_back(raised(evaluatePosition((float)t, f.seq, f.entities, f.rigid), 0.15));
    }
}

// All projected at once; their texts are ASCII, a character a byte.
static void drawTimeLabels(const OverlayFrame& f) {
    uint32_t colour = rgba(kPathRgb, f.playing ? 110 : 180);
    size_t count = g_path.timeLabels.size();
    g_path.timeScreen.resize(count);
    projectPoints(g_path.timeAnchors.data(), (int)count, g_path.timeScreen.data());
    float characterWidth = textWidth("M", kTimeLabelSize);
    for (size_t i = 0; i < count; i++) {
        const LabelText& text = g_path.timeLabels[i];
        drawProjectedLabelOfWidth(g_path.timeScreen[i], text.text, (float)text.length * characterWidth,
                                  kTimeLabelSize, colour, kTimeLabelMoves);
    }
}

static uint32_t eventRgb(int kind) {
    if (kind == EffectRandomizePattern) return 0xFF50DC;
    return kind < kEffectKindCount ? 0xFFA050 : 0x8C8C8C;
}

// Events at (nearly) the same time stack their labels upward.
static void sampleEvents(const OverlayFrame& f) {
    g_path.eventMarks.clear();
    double base = -1;
    int level = 0;
    for (const EffectEvent& e : f.seq.events) {
        float t = finiteTime(e.t);
        if (std::fabs(t - base) < 0.05) {
            level++;
        } else {
            level = 0;
            base = t;
        }
        EventMark m;
        m.foot = evaluatePosition(t, f.seq, f.entities, f.rigid);
        m.label = raised(m.foot, 0.9 + 0.3 * level);
        m.rgb = eventRgb(e.kind);
        effectEventLabel(e, m.text, sizeof m.text);
        g_path.eventMarks.push_back(m);
    }
}

static void drawEvents(const OverlayFrame& f) {
    for (const EventMark& m : g_path.eventMarks) {
        drawWorldLabelWithMoves(m.label, m.text, 0.01848f, rgba(m.rgb, f.playing ? 130 : 220),
                                kEventLabelMoves);
        drawWorldLine(m.foot, raised(m.label, -0.1), rgba(m.rgb, f.playing ? 65 : 110), 2);
    }
}

static int nearestKeyframe(const Sequence& seq, float playhead, float& distance) {
    int nearest = 0;
    distance = INFINITY;
    for (size_t i = 0; i < seq.poses.size(); i++) {
        float d = std::fabs(finiteTime(seq.poses[i].t) - playhead);
        if (d < distance) {
            distance = d;
            nearest = (int)i;
        }
    }
    return nearest;
}

static void drawOverlayLabelled(const CameraContext& context);

// Labels of the clips, the keyframes, the path and the events are placed in
// that order, each kept clear of those before it.
void drawSequenceOverlay(const CameraContext& context) {
    beginLabelPlacement();
    drawOverlayLabelled(context);
    endLabelPlacement();
}

static void drawOverlayLabelled(const CameraContext& context) {
    if (context.rendering || !sequenceSettings.showMarkers || !isSequenceMode()) return;
    beginWorldDrawing();
    float playhead = getPlayhead();
    bool playing = isPlaying();
    if (sequenceHooks().drawClipPaths) sequenceHooks().drawClipPaths(playhead, playing);
    const Sequence* seq = activeSequence();
    if (!seq || seq->poses.empty()) return;
    float distance;
    int nearest = nearestKeyframe(*seq, playhead, distance);
    OverlayFrame f{.seq = *seq,
                   .count = (int)seq->poses.size(),
                   .closed = isLoopClosed(*seq),
                   .playing = playing,
                   .nearest = nearest,
                   .near = distance < 0.5f,
                   .entities = gameEntities(),
                   .rigid = followSettings.rigid};
    samplePath(f);
    drawKeyframes(f);
    drawPath(f);
    drawTimeLabels(f);
    drawEvents(f);
}
