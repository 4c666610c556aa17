// The world projection. Script fiber only.
#include "sequence/world_projection.h"

#include <cmath>
#include <cstdint>

#include "camera/camera.h"
#include "game/game_natives.h"
#include "game/natives.h"
#include "overlay/draw.h"

constexpr uint64_t kWorldToScreenNative = 0x3374F13934AF2850;
constexpr uint64_t kRenderedCamRotation = 0x7A22D9359FD97A42;
constexpr uint64_t kRenderedCamFov = 0xE1AF7095FB508868;

WorldProjection worldProjection;

void beginWorldDrawing() { worldProjection.viewRead = false; }

static bool onScreen(double x, double y) { return x >= 0 && x <= 1 && y >= 0 && y <= 1; }

// The first result byte says whether the game placed the point; x and y come
// back through the two addresses.
static bool gameProjection(Vector3 p, float& x, float& y) {
    float gx = -1, gy = -1;
    nativeBegin(kWorldToScreenNative);
    nativePushVector(p);
    nativePushPointer(&gx);
    nativePushPointer(&gy);
    if (nativeInvoke().bytes[0] == 0 || !onScreen(gx, gy)) return false;
    x = gx;
    y = gy;
    return true;
}

static double dot(const double a[3], const double d[3]) {
    return a[0] * d[0] + a[1] * d[1] + a[2] * d[2];
}

// The camera the game renders.
static void readRenderedCamera() {
    Vector3 eye = renderedCameraPosition();
    nativeBegin(kRenderedCamRotation);
    nativePushInt(2);
    Vector3 rotation = rotationFromGameUnits(resultVector(nativeInvoke()));
    nativeBegin(kRenderedCamFov);
    setOwnProjectionView(eye, rotation, resultFloat(nativeInvoke()));
}

// In the game's rotation order: pitch about x, roll about y, yaw about z.
void setOwnProjectionView(Vector3 eye, Vector3 rotation, float fov) {
    WorldProjection& v = worldProjection;
    if (!(fov > 1 && fov < 170)) fov = 50;
    double pitch = (double)rotation.x * kDegToRad, roll = (double)rotation.y * kDegToRad,
           yaw = (double)rotation.z * kDegToRad;
    double cp = std::cos(pitch), sp = std::sin(pitch), cy = std::cos(yaw), sy = std::sin(yaw),
           cr = std::cos(roll), sr = std::sin(roll);
    const double forward[3] = {-sy * cp, cy * cp, sp};
    const double right[3] = {sy * sp * sr + cr * cy, cr * sy - cy * sp * sr, sr * cp};
    const double up[3] = {sy * sp * cr - sr * cy, -sy * sr - cy * sp * cr, cr * cp};
    std::copy(forward, forward + 3, v.forward);
    std::copy(right, right + 3, v.right);
    std::copy(up, up + 3, v.up);
    v.eye[0] = eye.x;
    v.eye[1] = eye.y;
    v.eye[2] = eye.z;
    float width = screenWidthPx(), height = screenHeightPx();
    double aspect = height >= 65 ? (double)width / height : 16.0 / 9.0;
    v.halfOverTan = 0.5 / std::tan(fov * 0.5 * kDegToRad);
    v.halfOverTanAspect = v.halfOverTan / aspect;
    v.tanX = 0.5 / v.halfOverTanAspect;
    v.tanY = 0.5 / v.halfOverTan;
    v.planeX = std::sqrt(1 + v.tanX * v.tanX);
    v.planeY = std::sqrt(1 + v.tanY * v.tanY);
    v.spreadPx = v.halfOverTan * height * std::sqrt(1 + v.tanX * v.tanX + v.tanY * v.tanY);
    v.viewRead = true;
}

// One division per point, for the depth.
static inline bool projectWithView(const WorldProjection& v, Vector3 p, float& x, float& y) {
    const double d[3] = {p.x - v.eye[0], p.y - v.eye[1], p.z - v.eye[2]};
    double depth = dot(v.forward, d);
    if (!(depth >= 0.1)) return false;  // NaN too
    double inverseDepth = 1 / depth;
    double sx = dot(v.right, d) * inverseDepth * v.halfOverTanAspect + 0.5;
    double sy = 0.5 - dot(v.up, d) * inverseDepth * v.halfOverTan;
    if (!onScreen(sx, sy)) return false;
    x = (float)sx;
    y = (float)sy;
    return true;
}

static bool ownProjection(Vector3 p, float& x, float& y) {
    if (!worldProjection.viewRead) readRenderedCamera();
    return projectWithView(worldProjection, p, x, y);
}

bool worldToScreen(Vector3 p, float& x, float& y) {
    x = y = 0;
    WorldProjection& s = worldProjection;
    if (s.gameFailures < kGameProjectionTries) {
        if (gameProjection(p, x, y)) {
            s.gameWorks = true;
            return true;
        }
        // Once it has worked, a point it does not place is simply not on the screen.
        if (s.gameWorks) return false;
        s.gameFailures++;
    }
    return ownProjection(p, x, y);
}

// The view's four side planes go through the eye; a point is on the screen
// while it lies inside all four, so a sphere whose centre is more than its
// radius outside one of them is off. The test's small margin covers the
// floats' rounding of points right on an edge.
static bool sphereOutsideView(const WorldProjection& v, const double d[3], double depth,
                              double radius) {
    double beyond = radius * 1.001 + 1e-3;
    double x = std::fabs(dot(v.right, d)), y = std::fabs(dot(v.up, d));
    return depth + beyond < 0.1 || x - depth * v.tanX > beyond * v.planeX ||
           y - depth * v.tanY > beyond * v.planeY;
}

SphereOnScreen sphereOnScreen(Vector3 centre, float radius) {
    WorldProjection& v = worldProjection;
    if (!v.viewRead) readRenderedCamera();
    const double d[3] = {centre.x - v.eye[0], centre.y - v.eye[1], centre.z - v.eye[2]};
    double depth = dot(v.forward, d), r = radius;
    SphereOnScreen s{INFINITY, false};
    if (!(r >= 0 && r < 1e30 && std::isfinite(depth))) return s;
    s.off = v.gameFailures >= kGameProjectionTries && sphereOutsideView(v, d, depth, r);
    // A point a from the view's axis at depth z lands a * focal / z from the
    // screen's middle. Two points of the sphere lie at most 2r apart and at
    // depths of at least depth - r; where they are on the screen, a / z is at
    // most the corner's, which bounds how much their difference in depth adds.
    if (depth - r > 0.1) s.extentPx = toFloat(2 * r * v.spreadPx / (depth - r));
    return s;
}

ScreenPoint projectPoint(Vector3 p) {
    ScreenPoint s;
    s.on = worldToScreen(p, s.x, s.y);
    return s;
}

// The own projection of many points at once, in floats, four points side by
// side: the path projects some two thousand points a tick. Agrees with
// projectWithView to a float's rounding.
struct ProjectionBatch {
    static constexpr int kLanes = kProjectionLanes;
    float eye[3], right[3], up[3], forward[3];
    float halfOverTan, halfOverTanAspect;
};

static ProjectionBatch projectionBatch(const WorldProjection& v) {
    ProjectionBatch b;
    for (int i = 0; i < 3; i++) {
        b.eye[i] = toFloat(v.eye[i]);
        b.right[i] = (float)v.right[i];
        b.up[i] = (float)v.up[i];
        b.forward[i] = (float)v.forward[i];
    }
    b.halfOverTan = (float)v.halfOverTan;
    b.halfOverTanAspect = (float)v.halfOverTanAspect;
    return b;
}

// Four floats side by side, as one SSE register holds them (GCC and Clang).
typedef float Lanes __attribute__((vector_size(16)));
typedef int32_t LaneMask __attribute__((vector_size(16)));

// Inlined in the batch loop: a call per four points costs more than it does.
static inline __attribute__((always_inline)) void projectLanes(const ProjectionBatch& b,
                                                               const Vector3* p,
                                                               ScreenPoint* out) {
    Lanes dx = Lanes{p[0].x, p[1].x, p[2].x, p[3].x} - b.eye[0];
    Lanes dy = Lanes{p[0].y, p[1].y, p[2].y, p[3].y} - b.eye[1];
    Lanes dz = Lanes{p[0].z, p[1].z, p[2].z, p[3].z} - b.eye[2];
    Lanes depth = b.forward[0] * dx + b.forward[1] * dy + b.forward[2] * dz;
    Lanes inverseDepth = 1 / depth;
    Lanes sx = (b.right[0] * dx + b.right[1] * dy + b.right[2] * dz) * inverseDepth *
                   b.halfOverTanAspect +
               0.5f;
    Lanes sy = 0.5f - (b.up[0] * dx + b.up[1] * dy + b.up[2] * dz) * inverseDepth * b.halfOverTan;
    // NaN fails every comparison.
    LaneMask on = (depth >= 0.1f) & (sx >= 0) & (sx <= 1) & (sy >= 0) & (sy <= 1);
    // Off the screen both are +0: the mask clears every bit, without a branch.
    Lanes x = (Lanes)((LaneMask)sx & on), y = (Lanes)((LaneMask)sy & on);
    for (int j = 0; j < ProjectionBatch::kLanes; j++) {
        out[j].x = x[j];
        out[j].y = y[j];
        out[j].on = on[j] != 0;
    }
}

// Once the own projection has taken over, it runs here in batches without a
// call per point; the last few points go through a batch of their own.
void projectPoints(const Vector3* points, int count, ScreenPoint* out) {
    if (worldProjection.gameFailures < kGameProjectionTries) {
        for (int i = 0; i < count; i++) out[i] = projectPoint(points[i]);
        return;
    }
    if (!worldProjection.viewRead) readRenderedCamera();
    ProjectionBatch batch = projectionBatch(worldProjection);
    constexpr int kLanes = ProjectionBatch::kLanes;
    int i = 0;
    for (; i + kLanes <= count; i += kLanes) projectLanes(batch, points + i, out + i);
    if (i == count) return;
    Vector3 tail[kLanes] = {};
    ScreenPoint tailOut[kLanes];
    std::copy(points + i, points + count, tail);
    projectLanes(batch, tail, tailOut);
    std::copy(tailOut, tailOut + (count - i), out + i);
}
