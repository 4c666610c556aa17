// World-space drawing against the simulated world: where worldToScreen puts a
// point (the game's projection, and the own one once the game's has failed),
// the dotted lines and labels, and what the sequence overlay records: markers by
// keyframe state, the path as flown, time labels and stacked events. A point is
// expected where the sim's picture shows it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "camera/rotation_units.h"
#include "overlay/draw.h"
#include "sequence/markers.h"
#include "sequence/sequence.h"
#include "sequence/sequence_hooks.h"
#include "sequence/sequence_settings.h"
#include "support/fake_draw.h"
#include "support/sequence_fixture.h"

namespace {

constexpr uint64_t kWorldToScreenNative = 0x3374F13934AF2850;
constexpr EntityHandle kCar{2, 0};  // the sim's car, at (6, 10, 0)

// Where the sim's picture shows a world point.
bool pictureAt(Vector3 p, float& x, float& y) {
    return sim::projectToPicture(sim::SimVec{p.x, p.y, p.z}, x, y);
}

// A world point in the frame of the rendering view: x right, y ahead, z up.
Vector3 inView(float right, float ahead, float up) {
    sim::SimView view = sim::renderingView();
    sim::SimVec d = sim::applyRotation(view.rotation, {right, ahead, up});
    return Vector3{view.position.x + d.x, view.position.y + d.y, view.position.z + d.z};
}

int worldToScreenCalls() {
    int n = 0;
    for (const sim::NativeCall& call : sim::nativeCalls())
        if (call.hash == kWorldToScreenNative) n++;
    return n;
}

void useScreen(int width, int height) {
    fakeSetForegroundClient(true, width, height);
    beginDrawFrame();
    sim::world().viewWidth = width;
    sim::world().viewHeight = height;
}

// --- What the overlay list holds ----------------------------------------------------

struct Square {
    float x, y;  // centre
    float sizePx;
    uint32_t colour;
};

struct Label {
    std::u16string text;
    float x, y;  // centre
    uint32_t colour;
};

std::vector<Square> squares(uint32_t colour) {
    std::vector<Square> out;
    for (const DrawCmd& c : overlayBackList())
        if (c.kind == 0 && c.colour == colour)
            out.push_back({c.x + c.w / 2, c.y + c.h / 2, c.w * screenWidthPx(), c.colour});
    return out;
}

std::vector<Label> labels() {
    std::vector<Label> out;
    for (const DrawCmd& c : overlayBackList())
        if (c.kind == 1)
            out.push_back({std::u16string(overlayBackList().text(c)), c.x, c.y + 0.74f * c.h,
                           c.colour});
    return out;
}

// The label with that text, valid until the next call; null for none.
const Label* labelNamed(const std::u16string& text) {
    static std::vector<Label> found;
    found = labels();
    for (const Label& l : found)
        if (l.text == text) return &l;
    return nullptr;
}

std::u16string u16(const char* text) {
    std::u16string out;
    utf8ToUtf16(text, strlen(text), out);
    return out;
}

bool samePoint(float ax, float ay, float bx, float by, float tolerance = 1e-5f) {
    return std::fabs(ax - bx) <= tolerance && std::fabs(ay - by) <= tolerance;
}

// A square of that size centred where the picture shows p.
::testing::AssertionResult squareAt(const std::vector<Square>& list, Vector3 p, float sizePx) {
    float x, y;
    if (!pictureAt(p, x, y)) return ::testing::AssertionFailure() << "the point is off the picture";
    for (const Square& s : list)
        if (samePoint(s.x, s.y, x, y) && std::fabs(s.sizePx - sizePx) < 1e-3f)
            return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "no " << sizePx << " px square at (" << x << ", " << y << ") among " << list.size();
}

// A square of that size within withinPx pixels of where the picture shows p:
// a dotted path's dots are spread over its length, so a point on it has one
// within half a spacing (1.5 px for 2 px dots).
::testing::AssertionResult dotNear(const std::vector<Square>& list, Vector3 p, float sizePx = 2,
                                   float withinPx = 2) {
    float x, y;
    if (!pictureAt(p, x, y)) return ::testing::AssertionFailure() << "the point is off the picture";
    for (const Square& s : list)
        if (std::hypot((s.x - x) * screenWidthPx(), (s.y - y) * screenHeightPx()) <= withinPx &&
            std::fabs(s.sizePx - sizePx) < 1e-3f)
            return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no " << sizePx << " px square within " << withinPx
                                         << " px of (" << x << ", " << y << ") among "
                                         << list.size();
}

int countOfSize(const std::vector<Square>& list, float sizePx) {
    int n = 0;
    for (const Square& s : list)
        if (std::fabs(s.sizePx - sizePx) < 1e-3f) n++;
    return n;
}

PoseKeyframe kf(float t, float x, float y, float z, int path = PathLinear) {
    PoseKeyframe k;
    k.t = t;
    k.x = x;
    k.y = y;
    k.z = z;
    k.path = path;
    return k;
}

int g_clipPathCalls;
float g_clipPlayhead;
bool g_clipPlaying;
void recordClipPaths(float playhead, bool playing) {
    g_clipPathCalls++;
    g_clipPlayhead = playhead;
    g_clipPlaying = playing;
}

// The sequence hooks with only the clip paths' drawer changed.
void useClipPathsDrawer(void (*draw)(float playhead, bool playing)) {
    SequenceHooks hooks = sequenceHooks();
    hooks.drawClipPaths = draw;
    setSequenceHooks(hooks);
}

class Markers : public SequenceTest {
protected:
    void SetUp() override {
        SequenceTest::SetUp();
        worldProjection = WorldProjection{};
        highlightKeyframe(-1);
        g_clipPathCalls = 0;
        useScreen(1920, 1080);
        lookFrom({0, -10, 5}, 0, 0);
    }
    void TearDown() override {
        useClipPathsDrawer(nullptr);
        highlightKeyframe(-1);
        useScreen(1920, 1080);
        SequenceTest::TearDown();
    }
    // The script camera the game renders, placed directly in the sim.
    static void lookFrom(Vector3 eye, float pitch, float yaw) {
        sim::SimScriptCamera* cam = sim::scriptCamera(camera.handle);
        ASSERT_NE(cam, nullptr);
        cam->attached = false;
        cam->position = {eye.x, eye.y, eye.z};
        cam->rotation = {pitch, 0, yaw};
        cam->fov = 50;
        beginWorldDrawing();
    }
    static void drawOverlay() {
        clearOverlayList();
        drawSequenceOverlay(cameraContextNow());
    }
};

}  // namespace

// --- worldToScreen ------------------------------------------------------------------

// Cameras in the game's rotation order; roll stays 0 here, as the sim turns
// roll the other way from the own projection.
struct ViewCase {
    const char* name;
    sim::SimVec eye, rotation;  // pitch, roll, yaw in degrees
    float fov;
    int width, height;
    bool radians;
};
const ViewCase kViews[] = {
    {"the start view", {0, -8, 3}, {-10, 0, 0}, 50, 1920, 1080, false},
    {"steep and turned, radians, 5:4", {12, 4, 30}, {-60, 0, 135}, 30, 1280, 1024, true},
    {"looking up and west, wide", {-5, 5, 2}, {20, 0, -90}, 90, 1920, 1080, false},
    {"far out, yaw past 180, 4:3", {1e4f, -3e3f, 500}, {5, 0, 200}, 70, 800, 600, false},
};
// In the view's frame: right, ahead, up.
const sim::SimVec kViewPoints[] = {
    {0, 10, 0},    {3, 10, -2},  {-4, 20, 3},   {0.2f, 1, 0.1f}, {2, 300, -40},
    {0, 0.05f, 0}, {0, -5, 0},   {-1, -30, 2},  {30, 10, 0},     {0, 10, 40},
};

class WorldToScreen : public CameraTest {
protected:
    void SetUp() override {
        CameraTest::SetUp();
        worldProjection = WorldProjection{};
    }
    void TearDown() override {
        useScreen(1920, 1080);
        CameraTest::TearDown();
    }
    static void useView(const ViewCase& v) {
        sim::world().gameCamPosition = v.eye;
        sim::world().gameCamRotation = v.rotation;
        sim::world().gameCamFov = v.fov;
        sim::world().rotationsInRadians = v.radians;
        rotationProbe.units = v.radians ? RotationUnitsRadians : RotationUnitsDegrees;
        useScreen(v.width, v.height);
        beginWorldDrawing();
    }
};

TEST_F(WorldToScreen, TheGamesProjectionPlacesPointsWhereThePictureShowsThem) {
    for (const ViewCase& v : kViews) {
        SCOPED_TRACE(v.name);
        useView(v);
        int visible = 0;
        for (sim::SimVec local : kViewPoints) {
            SCOPED_TRACE(testing::Message() << local.x << " " << local.y << " " << local.z);
            Vector3 p = inView(local.x, local.y, local.z);
            float x = -1, y = -1, wantX = 0, wantY = 0;
            bool want = pictureAt(p, wantX, wantY);
            ASSERT_EQ(worldToScreen(p, x, y), want);
            if (!want) continue;
            visible++;
            EXPECT_FLOAT_EQ(x, wantX);
            EXPECT_FLOAT_EQ(y, wantY);
        }
        EXPECT_EQ(visible, 5) << "ahead on the picture; too near, behind and off the edges not";
        EXPECT_TRUE(worldProjection.gameWorks);
        EXPECT_EQ(worldProjection.gameFailures, 0);
    }
    float x, y;
    EXPECT_FALSE(worldToScreen(Vector3{NAN, 0, 0}, x, y));
    EXPECT_FALSE(worldToScreen(Vector3{INFINITY, -INFINITY, 0}, x, y));
}

TEST_F(WorldToScreen, AfterSixHundredFailuresItsOwnProjectionAgreesWithinAPixel) {
    sim::world().worldToScreenFails = true;
    for (const ViewCase& v : kViews) {
        SCOPED_TRACE(v.name);
        worldProjection = WorldProjection{};
        useView(v);
        Vector3 ahead = inView(0, 10, 0);
        float x, y;
        for (int i = 0; i < kGameProjectionTries; i++) worldToScreen(ahead, x, y);
        EXPECT_EQ(worldToScreenCalls(), kGameProjectionTries) << "each call asks the game first";
        sim::clearNativeCalls();
        for (sim::SimVec local : kViewPoints) {
            SCOPED_TRACE(testing::Message() << local.x << " " << local.y << " " << local.z);
            Vector3 p = inView(local.x, local.y, local.z);
            float wantX = 0, wantY = 0;
            x = y = -1;
            bool want = pictureAt(p, wantX, wantY);
            ASSERT_EQ(worldToScreen(p, x, y), want);
            if (!want) continue;
            EXPECT_NEAR(x, wantX, 1.0f / v.width);
            EXPECT_NEAR(y, wantY, 1.0f / v.height);
        }
        EXPECT_EQ(worldToScreenCalls(), 0) << "the game's projection is no longer asked";
    }
}

// Spheres about the view points: one said to be off has no point on the
// screen, and no two of its points on the screen lie farther apart than its
// extent. Only the own projection rules a sphere off.
TEST_F(WorldToScreen, ASphereOffTheScreenHasNoPointOnItAndItsExtentBoundsItsPoints) {
    sim::world().worldToScreenFails = true;
    int off = 0, bounded = 0;
    for (const ViewCase& v : kViews) {
        SCOPED_TRACE(v.name);
        worldProjection = WorldProjection{};
        worldProjection.gameFailures = kGameProjectionTries;
        useView(v);
        for (sim::SimVec local : kViewPoints)
            for (float radius : {0.05f, 1.0f, 6.0f}) {
                SCOPED_TRACE(testing::Message() << local.x << " " << local.y << " " << local.z
                                                << " r " << radius);
                Vector3 c = inView(local.x, local.y, local.z);
                SphereOnScreen sphere = sphereOnScreen(c, radius);
                std::vector<std::pair<float, float>> shown;
                for (int i = -2; i <= 2; i++)
                    for (int j = -2; j <= 2; j++)
                        for (int k = -2; k <= 2; k++) {
                            float d = std::sqrt((float)(i * i + j * j + k * k));
                            float u = d > 0 ? radius / d * 0.999f : 0;
                            float x, y;
                            if (worldToScreen(Vector3{c.x + i * u, c.y + j * u, c.z + k * u}, x, y))
                                shown.push_back({x * v.width, y * v.height});
                        }
                if (sphere.off) EXPECT_TRUE(shown.empty()) << shown.size() << " points on it";
                off += sphere.off;
                bounded += std::isfinite(sphere.extentPx);
                for (const auto& a : shown)
                    for (const auto& b : shown)
                        EXPECT_LE(std::hypot(a.first - b.first, a.second - b.second),
                                  sphere.extentPx + 1e-3f);
            }
    }
    EXPECT_GT(off, 10);
    EXPECT_GT(bounded, 30);

    worldProjection.gameFailures = 0;
    beginWorldDrawing();
    EXPECT_FALSE(sphereOnScreen(inView(0, -10, 0), 1).off) << "the game's projection decides";
    EXPECT_FALSE(sphereOnScreen(inView(0, 10, 0), NAN).off);
    EXPECT_EQ(sphereOnScreen(inView(0, 10, 0), NAN).extentPx, INFINITY);
    EXPECT_EQ(sphereOnScreen(inView(0, 1, 0), 2).extentPx, INFINITY) << "round the camera";
}

TEST_F(WorldToScreen, OnceTheGamesProjectionWorkedItsFailureMeansOffTheScreen) {
    useView(kViews[0]);
    Vector3 ahead = inView(0, 10, 0);
    float x, y;
    ASSERT_TRUE(worldToScreen(ahead, x, y));
    sim::world().worldToScreenFails = true;
    for (int i = 0; i < 2 * kGameProjectionTries; i++) ASSERT_FALSE(worldToScreen(ahead, x, y));
    EXPECT_EQ(worldProjection.gameFailures, 0);
    sim::world().worldToScreenFails = false;
    EXPECT_TRUE(worldToScreen(ahead, x, y)) << "still asked";
}

TEST_F(WorldToScreen, TheOwnProjectionTakesFiftyDegreesForAFovOutsideOneTo170) {
    sim::world().worldToScreenFails = true;
    worldProjection.gameFailures = kGameProjectionTries;
    useView(kViews[0]);
    const Vector3 points[] = {inView(3, 10, -2), inView(-4, 20, 3)};
    float wantX[2], wantY[2];
    for (int i = 0; i < 2; i++) ASSERT_TRUE(worldToScreen(points[i], wantX[i], wantY[i]));
    for (float fov : {0.0f, 1.0f, 170.0f, 175.0f, -50.0f, NAN, INFINITY}) {
        SCOPED_TRACE(fov);
        sim::world().gameCamFov = fov;
        beginWorldDrawing();
        for (int i = 0; i < 2; i++) {
            float x, y;
            ASSERT_TRUE(worldToScreen(points[i], x, y));
            EXPECT_FLOAT_EQ(x, wantX[i]);
            EXPECT_FLOAT_EQ(y, wantY[i]);
        }
    }
    sim::world().gameCamFov = 30;
    beginWorldDrawing();
    float x, y;
    ASSERT_TRUE(worldToScreen(points[0], x, y));
    EXPECT_GT(std::fabs(x - wantX[0]), 0.01f) << "a FOV inside the range is taken";
}

// --- Lines, markers and labels ------------------------------------------------------

TEST_F(Markers, ALineIsDottedOnTheScreenOrSampledInTheWorldWhenAnEndIsBehind) {
    const uint32_t colour = 0x11223344;
    Vector3 a = inView(-2, 10, 0), b = inView(2, 10, 0);
    float ax, ay, bx, by;
    ASSERT_TRUE(pictureAt(a, ax, ay) && pictureAt(b, bx, by));
    double lengthPx = std::hypot((bx - ax) * 1920.0, (by - ay) * 1080.0);

    struct Case {
        const char* name;
        Vector3 a, b;
        float dotPx;
        int dots;
    } cases[] = {
        {"both ends on the screen", a, b, 2, (int)(lengthPx / 3) + 1},
        {"fine dots stop at 201", a, b, 0.25f, 201},
        {"a zero dot size too", a, b, 0, 201},
        {"ends on one pixel", a, a, 2, 2},
        {"both behind", inView(-2, -10, 0), inView(2, -10, 0), 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearOverlayList();
        drawWorldLine(c.a, c.b, colour, c.dotPx);
        std::vector<Square> dots = squares(colour);
        ASSERT_EQ((int)dots.size(), c.dots);
        if (c.dots < 2) continue;
        float x0, y0, x1, y1;
        ASSERT_TRUE(pictureAt(c.a, x0, y0) && pictureAt(c.b, x1, y1));
        for (size_t i = 0; i < dots.size(); i++) {
            float u = (float)i / (float)(dots.size() - 1);
            EXPECT_TRUE(samePoint(dots[i].x, dots[i].y, x0 + (x1 - x0) * u, y0 + (y1 - y0) * u))
                << "dot " << i;
            EXPECT_FLOAT_EQ(dots[i].sizePx, c.dotPx);
        }
    }

    // From 10 m ahead to 10 m behind: the visible samples of the world segment.
    Vector3 behind = inView(2, -10, 1);
    clearOverlayList();
    drawWorldLine(a, behind, colour, 2);
    std::vector<Square> dots = squares(colour);
    ASSERT_GT(dots.size(), 5u);
    ASSERT_LE(dots.size(), 25u);
    for (const Square& d : dots) {
        bool onSample = false;
        for (int i = 0; i <= 24 && !onSample; i++) {
            float u = (float)i / 24, x, y;
            Vector3 p{a.x + (behind.x - a.x) * u, a.y + (behind.y - a.y) * u,
                      a.z + (behind.z - a.z) * u};
            onSample = pictureAt(p, x, y) && samePoint(d.x, d.y, x, y, 1e-4f);
        }
        EXPECT_TRUE(onSample) << "a dot at (" << d.x << ", " << d.y << ")";
    }
}

// A polyline's dots are spread over its whole length, whatever its pieces:
// a hundred pieces of a pixel get a dot every 3 px, not one each.
TEST_F(Markers, APolylineSpreadsItsDotsEvenlyOverItsWholeLength) {
    const uint32_t colour = 0x11223344;
    Vector3 a = inView(-2, 10, 0), b = inView(2, 10, 0);
    float ax, ay, bx, by;
    ASSERT_TRUE(pictureAt(a, ax, ay) && pictureAt(b, bx, by));
    double lengthPx = std::hypot((bx - ax) * 1920.0, (by - ay) * 1080.0);
    for (int pieces : {1, 7, 400}) {
        SCOPED_TRACE(pieces);
        std::vector<Vector3> points;
        for (int i = 0; i <= pieces; i++) {
            float u = (float)i / (float)pieces;
            points.push_back(Vector3{a.x + (b.x - a.x) * u, a.y + (b.y - a.y) * u, a.z + (b.z - a.z) * u});
        }
        clearOverlayList();
        drawWorldPolyline(points.data(), (int)points.size(), colour, 2);
        std::vector<Square> dots = squares(colour);
        ASSERT_EQ((int)dots.size(), (int)(lengthPx / 3) + 1);
        EXPECT_TRUE(samePoint(dots.front().x, dots.front().y, ax, ay)) << "the ends are dotted";
        EXPECT_TRUE(samePoint(dots.back().x, dots.back().y, bx, by));
        double gap = lengthPx / (double)(dots.size() - 1);
        for (size_t i = 1; i < dots.size(); i++)
            EXPECT_NEAR(std::hypot((dots[i].x - dots[i - 1].x) * 1920.0,
                                   (dots[i].y - dots[i - 1].y) * 1080.0),
                        gap, 0.05)
                << "dot " << i;
    }

    // Ahead, then through the camera to behind it: the part on the screen is
    // dotted along, the piece that leaves it sampled in the world.
    Vector3 line[] = {inView(-2, 10, 0), inView(-1, 10, 0), inView(0, 10, 0), inView(1, -10, 1)};
    clearOverlayList();
    drawWorldPolyline(line, 4, colour, 2);
    std::vector<Square> dots = squares(colour);
    float x, y;
    ASSERT_TRUE(pictureAt(line[2], x, y));
    int onTheLine = 0;
    for (const Square& d : dots) onTheLine += std::fabs(d.y - y) < 1e-5f && d.x <= x + 1e-5f;
    EXPECT_EQ(onTheLine, (int)(std::fabs(x - ax) * 1920 / 3) + 1);
    EXPECT_GT(dots.size(), (size_t)onTheLine) << "and samples of the last piece";
    for (const Square& d : dots) EXPECT_TRUE(std::isfinite(d.x) && std::isfinite(d.y));
}

TEST_F(Markers, AMarkerIsASquareAndALabelItsTextOverADarkBox) {
    Vector3 p = inView(1, 12, 0.5f);
    float x, y;
    ASSERT_TRUE(pictureAt(p, x, y));
    clearOverlayList();
    drawWorldMarker(p, 9.6f, 0x50C850C8);
    EXPECT_TRUE(squareAt(squares(0x50C850C8), p, 9.6f));

    struct Case {
        const char* text;
        uint32_t colour;
        uint32_t box;  // black, by the text's alpha
        bool hasText;
    };
    const Case cases[] = {
        {"KF 3  1.5s", 0xFFDC00E6, 0x00000070, true},
        {"KF 3  1.5s", 0xFFDC0060, 0x00000030, true},
        {"", 0xFFDC00E6, 0x00000070, false},
        {"hidden", 0xFFDC0000, 0x00000030, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "'" << c.text << "' " << std::hex << c.colour);
        clearOverlayList();
        drawWorldLabel(p, c.text, 0.02112f, c.colour);
        const DrawList& list = overlayBackList();
        ASSERT_EQ(list.size(), c.hasText ? 2u : 1u);
        const DrawCmd& box = list[0];
        float w = textWidth(c.text, 0.02112f);
        EXPECT_EQ(box.colour, c.box);
        EXPECT_FLOAT_EQ(box.w, w + 8.0f / 1920);
        EXPECT_FLOAT_EQ(box.h, 1.2f * 0.02112f);
        EXPECT_NEAR(box.x + box.w / 2, x, 1e-6f) << "centred";
        EXPECT_NEAR(box.y + box.h / 2, y, 1e-6f);
        if (!c.hasText) continue;
        std::vector<Label> text = labels();
        EXPECT_EQ(text[0].text, u16(c.text));
        EXPECT_EQ(list[1].align, TextAlignCenter);
        EXPECT_TRUE(samePoint(text[0].x, text[0].y, x, y));
        EXPECT_EQ(text[0].colour, c.colour);
    }

    clearOverlayList();
    Vector3 behind = inView(0, -3, 0);
    drawWorldMarker(behind, 12, 0xFFFFFFFF);
    drawWorldLabel(behind, "KF 0", 0.02f, 0xFFFFFFFF);
    drawWorldLabel(inView(0, 0.05f, 0), "too near", 0.02f, 0xFFFFFFFF);
    EXPECT_TRUE(overlayBackList().empty());
}

// --- The sequence overlay -------------------------------------------------------------

TEST_F(Markers, EachKeyframesMarkerAndLabelShowItsState) {
    struct Case {
        const char* name;
        bool loop;
        bool lockSecond;
        int highlighted;
        float playhead;
        bool playing;
        int index;
        uint32_t colour;
        float sizePx;
        const char* label;
    } cases[] = {
        {"normal", false, false, -1, 5.0f, false, 1, 0x50C850C8, 9.6f, "KF 1  2.0s"},
        {"normal while playing", false, false, -1, 5.0f, true, 1, 0x50C8505A, 9.6f, "KF 1  2.0s"},
        {"in the editor", false, false, 1, 5.0f, false, 1, 0xFF00FFE6, 14, "KF 1  2.0s"},
        {"in the editor while playing", false, false, 1, 5.0f, true, 1, 0xFF00FFE6, 14,
         "KF 1  2.0s"},
        {"at the playhead", false, false, -1, 2.3f, false, 1, 0xFFDC00C8, 12, "KF 1  2.0s"},
        {"half a second off the playhead", false, false, -1, 2.5f, false, 1, 0x50C850C8, 9.6f,
         "KF 1  2.0s"},
        {"locked to a car", false, true, -1, 5.0f, false, 1, 0x3CB4C8C8, 10, "KF 1 [L]  2.0s"},
        {"the loop's start", true, false, -1, 3.0f, false, 0, 0x00DCFFE6, 12,
         "KF 0 / Loop  0.0s"},
        {"the loop's start while playing", true, false, -1, 3.0f, true, 0, 0x00DCFF5A, 12,
         "KF 0 / Loop  0.0s"},
        {"the loop's start with the playhead at its end", true, false, -1, 5.8f, false, 0,
         0xFFDC00E6, 12, "KF 0 / Loop  0.0s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stopPlayback();
        sequenceList.clear();
        Sequence& s = useSequence({kf(0, 0, 0, 5), kf(2, 2, 10, 5), kf(4, -2, 20, 6),
                                   kf(6, 0, 0, 5)},
                                  c.loop);
        if (c.lockSecond) {
            // Locked when the car stood 1 m further west: the keyframe rides along.
            s.poses[1].lockEntity = kCar;
            s.poses[1].lEpX = 5;
            s.poses[1].lEpY = 10;
        }
        highlightKeyframe(c.highlighted);
        setPlayhead(c.playhead);
        if (c.playing) startPlayback();
        ASSERT_EQ(isPlaying(), c.playing);
        lookFrom({0, -10, 5}, 0, 0);  // playback moved the camera
        drawOverlay();

        PoseKeyframe k = s.poses[(size_t)c.index];
        Vector3 at{k.x + (c.lockSecond ? 1.0f : 0.0f), k.y, k.z};
        EXPECT_TRUE(squareAt(squares(c.colour), at, c.sizePx));
        const Label* label = labelNamed(u16(c.label));
        ASSERT_NE(label, nullptr);
        float x, y;
        ASSERT_TRUE(pictureAt(Vector3{at.x, at.y, at.z + 0.5f}, x, y));
        EXPECT_TRUE(samePoint(label->x, label->y, x, y));
        EXPECT_EQ(label->colour, (c.colour & 0xFFFFFF00) | (c.playing ? 140 : 230));
        // The look tick runs 0.8 m (1.2 m in the editor) ahead, in the marker's colour.
        float length = c.highlighted == c.index ? 1.2f : 0.8f;
        EXPECT_TRUE(squareAt(squares(c.colour), Vector3{at.x, at.y + length, at.z}, 2));
    }
}

TEST_F(Markers, KeyframeLabelsWriteTheirTimesAsPrintfDoes) {
    // Halves that round to even, floats just below a half, a negative zero's
    // sign, and times too long for the short way.
    const float times[] = {-0.04f, 0.05f, 0.15f, 0.25f, 0.35f, 2.05f, 123456.75f, 1e9f, 3e38f};
    std::vector<PoseKeyframe> poses;
    for (size_t i = 0; i < std::size(times); i++)
        poses.push_back(
            kf(times[i], (float)i - 4, 12, 2 + 0.6f * (float)i));  // labels clear of each other
    useSequence(poses);
    drawOverlay();
    for (size_t i = 0; i < std::size(times); i++) {
        char want[96];
        snprintf(want, sizeof want, "KF %d  %.1fs", (int)i, (double)times[i]);
        EXPECT_NE(labelNamed(u16(want)), nullptr) << want;
    }
}

TEST_F(Markers, OneMarkerPerKeyframeOnTheScreenAndAClosedLoopDrawsItsLastAsTheFirst) {
    useSequence({kf(0, 0, 0, 5), kf(2, 2, 10, 5), kf(4, -2, 20, 6), kf(6, 0, -30, 5),
                 kf(8, 0, 0, 5)});
    drawOverlay();
    // The playhead at 0 marks the first as the one at the playhead.
    EXPECT_EQ(countOfSize(squares(0x50C850C8), 9.6f), 3) << "none for the one behind the camera";
    EXPECT_EQ(countOfSize(squares(0xFFDC00C8), 12), 1);
    EXPECT_NE(labelNamed(u16("KF 4  8.0s")), nullptr);
    EXPECT_EQ(labelNamed(u16("KF 3  6.0s")), nullptr);

    sequenceList.clear();
    Sequence& loop = useSequence({kf(0, 0, 0, 5), kf(2, 4, 10, 5), kf(4, -4, 15, 6),
                                  kf(6, 0.5f, 0, 5)},
                                 true);
    ASSERT_TRUE(isLoopClosed(loop));
    setPlayhead(3);
    drawOverlay();
    EXPECT_TRUE(squareAt(squares(0x00DCFFE6), inView(0, 10, 0), 12)) << "the loop's start";
    EXPECT_EQ(countOfSize(squares(0x50C850C8), 9.6f), 2);
    EXPECT_EQ(labelNamed(u16("KF 3  6.0s")), nullptr) << "the closing keyframe has no label";
    // The closing segment runs back to the first keyframe, in the loop's colour.
    std::vector<Square> closing = squares(0x00DCFF96);
    ASSERT_FALSE(closing.empty());
    EXPECT_TRUE(squareAt(closing, Vector3{0, 0, 5}, 2)) << "a line's ends are dotted";
    EXPECT_TRUE(squareAt(closing, Vector3{-4, 15, 6}, 2));
    EXPECT_FALSE(dotNear(closing, Vector3{0.5f, 0, 5})) << "not to the last's own place";
    EXPECT_TRUE(dotNear(squares(0x64B4FF96), Vector3{4, 10, 5}));
}

// How far from a polyline a screen point is, in pixels.
double pixelsOffPolyline(float x, float y, const std::vector<std::pair<float, float>>& line) {
    double best = INFINITY;
    for (size_t i = 0; i + 1 < line.size(); i++) {
        double ax = line[i].first * 1920.0, ay = line[i].second * 1080.0;
        double bx = line[i + 1].first * 1920.0, by = line[i + 1].second * 1080.0;
        double px = x * 1920.0, py = y * 1080.0, dx = bx - ax, dy = by - ay;
        double length2 = dx * dx + dy * dy;
        double u = length2 > 0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / length2, 0.0, 1.0) : 0;
        best = std::min(best, std::hypot(px - ax - u * dx, py - ay - u * dy));
    }
    return best;
}

// The path runs where evaluateSequence puts the camera at even steps of each
// segment's time (Linear eases, so time and way agree): each of those points
// has a dot near it, and every dot lies on the line through them.
void expectPathThroughFlownPoses(const Sequence& s) {
    bool closed = isLoopClosed(s);
    std::vector<std::vector<std::pair<float, float>>> flown[2];  // by colour: path, closing
    for (int segment = 0; segment + 1 < (int)s.poses.size(); segment++) {
        SCOPED_TRACE(testing::Message() << "segment " << segment);
        bool closing = closed && segment + 2 == (int)s.poses.size();
        const std::vector<Square> path = squares(closing ? 0x00DCFF96 : 0x64B4FF96);
        float t0 = s.poses[(size_t)segment].t, t1 = s.poses[(size_t)segment + 1].t;
        flown[closing].emplace_back();
        for (int j = 0; j <= 64; j++) {
            SequencePose pose;
            ASSERT_TRUE(evaluateSequence(t0 + (t1 - t0) * (float)j / 64, s, gameEntities(), false,
                                         pose));
            Vector3 p{pose.pose.x, pose.pose.y, pose.pose.z};
            float x, y;
            ASSERT_TRUE(pictureAt(p, x, y));
            flown[closing].back().push_back({x, y});
            if (j % 4 == 0) EXPECT_TRUE(dotNear(path, p)) << "point " << j / 4;
        }
    }
    for (int closing = 0; closing < 2; closing++)
        for (const Square& d : squares(closing ? 0x00DCFF96 : 0x64B4FF96)) {
            double off = INFINITY;
            for (const auto& line : flown[closing]) off = std::min(off, pixelsOffPolyline(d.x, d.y, line));
            EXPECT_LT(off, 1.0) << "a dot at (" << d.x << ", " << d.y << ")";
        }
}

TEST_F(Markers, TheSplinePathIsDrawnThroughThePosesItIsFlownThrough) {
    // A closed loop takes its outer neighbours from around the loop.
    Sequence& loop = useSequence({kf(0, -6, 0, 5, PathSpline), kf(2, 6, 10, 5, PathSpline),
                                  kf(4, -6, 20, 6, PathSpline), kf(6, -6.5f, 0.5f, 5, PathSpline)},
                                 true);
    ASSERT_TRUE(isLoopClosed(loop));
    setPlayhead(10);  // no keyframe near
    lookFrom({0, -25, 30}, -40, 0);  // from above: the curve shows as one
    drawOverlay();
    {
        SCOPED_TRACE("closed loop");
        expectPathThroughFlownPoses(loop);
    }

    sequenceList.clear();
    Sequence& s = useSequence({kf(0, -6, 0, 5), kf(2, 6, 10, 5, PathSpline),
                               kf(4, -6, 20, 6, PathSpline), kf(6, 6, 30, 5, PathSpline)});
    drawOverlay();
    expectPathThroughFlownPoses(s);
    const std::vector<Square> path = squares(0x64B4FF96);
    // Half way along the first segment the curve is clearly off the straight chord.
    float ax, ay, bx, by, mx, my;
    ASSERT_TRUE(pictureAt(Vector3{-6, 0, 5}, ax, ay) && pictureAt(Vector3{6, 10, 5}, bx, by));
    SequencePose middle;
    evaluateSequence(1, s, gameEntities(), false, middle);
    ASSERT_TRUE(pictureAt(Vector3{middle.pose.x, middle.pose.y, middle.pose.z}, mx, my));
    double chordX = ((double)bx - ax) * 1920, chordY = ((double)by - ay) * 1080;
    double toMidX = ((double)mx - ax) * 1920, toMidY = ((double)my - ay) * 1080;
    double off = std::fabs(chordX * toMidY - chordY * toMidX) / std::hypot(chordX, chordY);
    EXPECT_GT(off, 10) << "pixels off the chord";

    // Easing changes when the camera passes, not where: the same dots.
    for (PoseKeyframe& k : s.poses) k.ease = EaseInOut;
    s.poses[2].ease = EaseHold;
    drawOverlay();
    std::vector<Square> eased = squares(0x64B4FF96);
    ASSERT_EQ(eased.size(), path.size());
    for (size_t i = 0; i < path.size(); i++)
        EXPECT_TRUE(samePoint(eased[i].x, eased[i].y, path[i].x, path[i].y)) << "dot " << i;
}

// The path is sampled again only when its keyframes change, so every change
// between two ticks must show on the next one.
// The path and the keyframes' marks are kept from tick to tick while the
// keyframes stand; every edit shows on the next tick.
TEST_F(Markers, ThePathFollowsEachEditOnTheNextTick) {
    Sequence& s = useSequence({kf(0, -6, 0, 5), kf(2, 6, 10, 5, PathSpline),
                               kf(4, -6, 20, 5, PathSpline)});
    setPlayhead(10);
    lookFrom({0, -25, 30}, -40, 0);
    drawOverlay();
    ASSERT_TRUE(dotNear(squares(0x64B4FF96), Vector3{6, 10, 5}));

    s.poses[1].x = 0;  // moved
    drawOverlay();
    EXPECT_TRUE(dotNear(squares(0x64B4FF96), Vector3{0, 10, 5}));
    EXPECT_FALSE(dotNear(squares(0x64B4FF96), Vector3{6, 10, 5}));
    EXPECT_TRUE(squareAt(squares(0x50C850C8), Vector3{0, 10, 5}, 9.6f)) << "its marker";

    s.poses[1].t = 2.5f;  // retimed
    drawOverlay();
    EXPECT_TRUE(labelNamed(u"KF 1  2.5s"));
    EXPECT_FALSE(labelNamed(u"KF 1  2.0s"));

    sequenceSettings.timeLabels = 0;
    s.events = {EffectEvent{1.0f, EffectShakeOnOff, 1, false}};  // an event
    drawOverlay();
    EXPECT_TRUE(labelNamed(u"Shake On"));
    s.events[0].value = 0;  // changed
    drawOverlay();
    EXPECT_TRUE(labelNamed(u"Shake Off"));
    EXPECT_FALSE(labelNamed(u"Shake On"));
    s.events[0].t = 3;  // moved along the path
    drawOverlay();
    Vector3 foot = evaluatePosition(3, s, gameEntities(), false);
    EXPECT_TRUE(squareAt(squares(0xFFA0506E), foot, 2)) << "its stem";
    s.events.clear();
    sequenceSettings.timeLabels = 2;
    drawOverlay();
    EXPECT_FALSE(labelNamed(u"Shake Off"));

    s.poses.push_back(kf(6, 6, 30, 5));  // one more
    drawOverlay();
    EXPECT_TRUE(squareAt(squares(0x64B4FF96), Vector3{6, 30, 5}, 2));

    s.poses.pop_back();  // and gone again, the loop closed on the first
    s.poses.back() = kf(4, -6, 0.2f, 5, PathSpline);
    s.loop = true;
    ASSERT_TRUE(isLoopClosed(s));
    drawOverlay();
    EXPECT_FALSE(dotNear(squares(0x64B4FF96), Vector3{6, 30, 5}));
    EXPECT_TRUE(squareAt(squares(0x00DCFF96), Vector3{0, 10, 5}, 2)) << "the closing segment";
}

TEST_F(Markers, ALockedPathRidesItsEntityAsPlaybackWould) {
    // Both ends locked to the car, which has moved 3 m north since: the
    // segment is drawn where it will be flown, with the car.
    Sequence& s = useSequence({kf(0, 0, 0, 5), kf(2, 4, 20, 5)});
    for (PoseKeyframe& k : s.poses) {
        k.lockEntity = kCar;
        k.lEpX = 6;
        k.lEpY = 7;
    }
    setPlayhead(10);
    lookFrom({0, -25, 30}, -40, 0);
    drawOverlay();
    const std::vector<Square> path = squares(0x64B4FF96);
    EXPECT_TRUE(squareAt(path, Vector3{0, 3, 5}, 2));
    EXPECT_TRUE(squareAt(path, Vector3{4, 23, 5}, 2));
    EXPECT_FALSE(squareAt(path, Vector3{0, 0, 5}, 2));
    EXPECT_TRUE(squareAt(squares(0x3CB4C8C8), Vector3{0, 3, 5}, 10));
}

TEST_F(Markers, TimeLabelsStandAtTheChosenIntervalAwayFromKeyframes) {
    Sequence& s = useSequence({kf(0, -2, 0, 4), kf(2.1f, 2, 14, 6)});
    struct Case {
        int setting;
        std::vector<const char*> texts;
    } cases[] = {
        {0, {}},
        {1, {"0.5s", "1s", "1.5s"}},  // 2.0 is within 0.2 s of the keyframe at 2.1
        {2, {"1s"}},
        {3, {}},
        {4, {}},                       // 5 s is past the end
        {-1, {"1s"}},                  // any other value counts as 2
        {9, {"1s"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        sequenceSettings.timeLabels = c.setting;
        drawOverlay();
        std::vector<Label> times;
        for (const Label& l : labels())
            if (l.colour == 0x64B4FFB4) times.push_back(l);
        ASSERT_EQ(times.size(), c.texts.size());
        for (size_t i = 0; i < times.size(); i++) {
            EXPECT_EQ(times[i].text, u16(c.texts[i]));
            float t = std::stof(c.texts[i]);
            Vector3 p = evaluatePosition(t, s, gameEntities(), false);
            float x, y;
            ASSERT_TRUE(pictureAt(Vector3{p.x, p.y, p.z + 0.15f}, x, y));
            EXPECT_TRUE(samePoint(times[i].x, times[i].y, x, y));
        }
    }

    // A very long sequence labels a bounded stretch of it.
    s.poses[1].t = 3e38f;
    sequenceSettings.timeLabels = 1;
    drawOverlay();
    int count = 0;
    for (const Label& l : labels()) count += l.colour == 0x64B4FFB4;
    EXPECT_GT(count, 0);
    EXPECT_LE(count, 1000);
}

TEST_F(Markers, EffectEventsStackTheirLabelsOnStems) {
    // Seen from near enough that the stacked labels stand clear of each other
    // and of the keyframes'.
    lookFrom({0, -2, 5}, 0, 0);
    Sequence& s = useSequence({kf(0, -2, 0, 4), kf(4, 6, 20, 4)});
    EffectEvent on{1.0f, EffectShakeOnOff, 1, false};
    EffectEvent randomize{1.02f, EffectRandomizePattern, 0, false};
    EffectEvent legacy{2.0f, 12, 0, true};
    s.events = {on, randomize, legacy};
    sequenceSettings.timeLabels = 0;
    setPlayhead(10);
    struct Expect {
        const char* text;
        float t;
        int level;
        uint32_t rgb;
    } expects[] = {
        {"Shake On", 1.0f, 0, 0xFFA050},
        {"Randomize!", 1.02f, 1, 0xFF50DC},
        {"~(legacy)", 2.0f, 0, 0x8C8C8C},
    };
    for (bool playing : {false, true}) {
        SCOPED_TRACE(playing ? "playing" : "paused");
        if (playing) {
            setPlayhead(0);
            startPlayback();
            lookFrom({0, -2, 5}, 0, 0);
        }
        drawOverlay();
        for (const Expect& e : expects) {
            SCOPED_TRACE(e.text);
            Vector3 p = evaluatePosition(e.t, s, gameEntities(), false);
            float top = p.z + 0.9f + 0.3f * (float)e.level;
            const Label* label = labelNamed(u16(e.text));
            ASSERT_NE(label, nullptr);
            float x, y;
            ASSERT_TRUE(pictureAt(Vector3{p.x, p.y, top}, x, y));
            EXPECT_TRUE(samePoint(label->x, label->y, x, y));
            EXPECT_EQ(label->colour, e.rgb << 8 | (playing ? 130u : 220u));
            std::vector<Square> stem = squares(e.rgb << 8 | (playing ? 65u : 110u));
            EXPECT_TRUE(squareAt(stem, p, 2)) << "from the path";
            EXPECT_TRUE(squareAt(stem, Vector3{p.x, p.y, top - 0.1f}, 2)) << "to under the label";
        }
    }
}

// Labels that would be drawn over each other: a keyframe's moves up clear of
// the one before it, a time label under a keyframe's is left out, and no two
// texts overlap on the screen.
TEST_F(Markers, LabelsThatWouldCollideMoveApartOrTheLesserIsLeftOut) {
    struct Case {
        const char* name;
        std::vector<PoseKeyframe> poses;
        std::vector<const char*> drawn, left;
    } cases[] = {
        {"keyframes half a metre apart, a time label between them",
         {kf(0, 0, 12, 5), kf(2, 0, 12.5f, 5)},
         {"KF 0  0.0s", "KF 1  2.0s"},
         {"1s"}},
        {"apart on the screen: everything where it stands",
         {kf(0, -4, 12, 5), kf(2, 4, 12, 5)},
         {"KF 0  0.0s", "KF 1  2.0s", "1s"},
         {}},
        {"four keyframes on one spot: the fifth would need a fourth move",
         {kf(0, 0, 12, 5), kf(2, 0, 12, 5), kf(4, 0, 12, 5), kf(6, 0, 12, 5), kf(8, 0, 12, 5)},
         {"KF 0  0.0s", "KF 1  2.0s", "KF 2  4.0s", "KF 3  6.0s"},
         {"KF 4  8.0s", "1s"}},
    };
    sequenceSettings.timeLabels = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sequenceList.clear();
        useSequence(c.poses);
        setPlayhead(100);
        drawOverlay();
        for (const char* text : c.drawn) EXPECT_NE(labelNamed(u16(text)), nullptr) << text;
        for (const char* text : c.left) EXPECT_EQ(labelNamed(u16(text)), nullptr) << text;
        // The texts' boxes, from the overlay's commands (their top is 0.74 sizes up).
        struct Box {
            std::u16string text;
            float left, right, top, bottom;
        };
        std::vector<Box> boxes;
        for (const DrawCmd& cmd : overlayBackList()) {
            if (cmd.kind != 1) continue;
            std::u16string_view units = overlayBackList().text(cmd);
            std::string text(units.begin(), units.end());
            float w = textWidth(text.c_str(), cmd.h), mid = cmd.y + 0.74f * cmd.h;
            boxes.push_back(
                {std::u16string(units), cmd.x - w / 2, cmd.x + w / 2, mid - cmd.h / 2, mid + cmd.h / 2});
        }
        for (size_t i = 0; i < boxes.size(); i++)
            for (size_t j = i + 1; j < boxes.size(); j++) {
                const Box &a = boxes[i], &b = boxes[j];
                EXPECT_FALSE(a.left < b.right && b.left < a.right && a.top < b.bottom &&
                             b.top < a.bottom)
                    << std::string(a.text.begin(), a.text.end()) << " over "
                    << std::string(b.text.begin(), b.text.end());
            }
    }
}

TEST_F(Markers, NothingIsDrawnWithMarkersOffWhileRenderingOrOutsideSequenceMode) {
    useSequence({kf(0, 0, 0, 5), kf(2, 2, 10, 5)});
    useClipPathsDrawer(recordClipPaths);
    setPlayhead(1.5f);
    drawOverlay();
    EXPECT_FALSE(overlayBackList().empty());
    EXPECT_EQ(g_clipPathCalls, 1);
    EXPECT_FLOAT_EQ(g_clipPlayhead, 1.5f);
    EXPECT_FALSE(g_clipPlaying);

    enum What { MarkersOff, Rendering, NotInSequenceMode };
    for (What what : {MarkersOff, Rendering, NotInSequenceMode}) {
        SCOPED_TRACE(what);
        g_clipPathCalls = 0;
        sequenceSettings.showMarkers = what != MarkersOff;
        CameraContext context = cameraContextNow();
        context.rendering = what == Rendering;
        if (what == NotInSequenceMode) leaveSequenceMode();
        clearOverlayList();
        drawSequenceOverlay(context);
        EXPECT_TRUE(overlayBackList().empty());
        EXPECT_EQ(g_clipPathCalls, 0) << "nor the clips' paths";
    }
    sequenceSettings.showMarkers = true;

    // An empty sequence draws only the clips' paths.
    setCameraMode(CameraModeSequence);
    sequenceList.clear();
    useSequence({});
    g_clipPathCalls = 0;
    drawOverlay();
    EXPECT_TRUE(overlayBackList().empty());
    EXPECT_EQ(g_clipPathCalls, 1);
}

TEST_F(Markers, StoredValuesThatAreNotFiniteDrawNothingWrong) {
    PoseKeyframe wild = kf(NAN, NAN, 1e38f, -INFINITY, PathSpline);
    wild.pitch = NAN;
    wild.yaw = 3e38f;
    useSequence({kf(0, 0, 0, 5), wild, kf(INFINITY, 3e38f, -3e38f, 3e38f, PathSpline)});
    sequenceList.back().events = {EffectEvent{NAN, -7, NAN, true},
                                  EffectEvent{1e30f, 99, 0, false}};
    sequenceSettings.timeLabels = 1;
    drawOverlay();
    for (const DrawCmd& c : overlayBackList()) {
        EXPECT_TRUE(std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.w) &&
                    std::isfinite(c.h));
        EXPECT_TRUE(c.x > -0.1f && c.x < 1.1f && c.y > -0.1f && c.y < 1.1f);
    }
}
