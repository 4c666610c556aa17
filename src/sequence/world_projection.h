// Where a world point lands on the screen: the game's own projection while it
// answers, else one made from the camera the game renders, for one point or
// many at once. Script fiber only.
#pragma once

#include <algorithm>
#include <cfloat>

#include "core/maths.h"

// Where a world point is on the screen: x, y as fractions of it (y down), true
// when it is on it. Behind the camera, nearer than 0.1 m in front of it or off
// the edges it is not (x, y then 0).
bool worldToScreen(Vector3 p, float& x, float& y);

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
    // For spheres: the tangents of half the view's width and height, how far a
    // side plane lies from a point per metre of its depth, and the focal
    // length in pixels times the corner's spread.
    double tanX = 0, tanY = 0, planeX = 0, planeY = 0, spreadPx = 0;
};
extern WorldProjection worldProjection;
// The rendered camera is read again at the next own projection. Once per tick,
// before the tick's world drawing.
void beginWorldDrawing();
// The own projection's view from a camera at eye, turned by rotation (pitch,
// roll, yaw in degrees) with that vertical FOV (50 for one outside 1..170),
// on the screen as last measured; kept until the next beginWorldDrawing.
void setOwnProjectionView(Vector3 eye, Vector3 rotation, float fov);

struct ScreenPoint {
    float x, y;
    bool on;
};
ScreenPoint projectPoint(Vector3 p);
// projectPoint for each of count points into out; once the own projection has
// taken over, in floats, kProjectionLanes points at a time.
constexpr int kProjectionLanes = 4;
void projectPoints(const Vector3* points, int count, ScreenPoint* out);

// What the rendered camera makes of a sphere: how far apart on the screen two
// of its points may land at most, in pixels (infinite when it reaches the
// camera, or nothing can be said), and whether every point in it is surely off
// the screen. Only the own projection rules points off: the game's decides
// for itself.
struct SphereOnScreen {
    float extentPx;
    bool off;
};
SphereOnScreen sphereOnScreen(Vector3 centre, float radius);

// Into the float range; NaN stays NaN.
inline float toFloat(double v) { return (float)std::clamp(v, -(double)FLT_MAX, (double)FLT_MAX); }
