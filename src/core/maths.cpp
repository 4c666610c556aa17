// Small maths shared by every layer. Pure functions; any thread.
#include "core/maths.h"

#include <cmath>

float wrapDegrees(float angle) {
    if (!std::isfinite(angle)) return 0;
    float a = std::fmod(angle, 360.0f);  // (-360, 360)
    if (a > 180.0f) a -= 360.0f;
    if (a <= -180.0f) a += 360.0f;
    return a;
}

Quaternion quaternionProduct(Quaternion a, Quaternion b) {
    return Quaternion{a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z,
                      a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                      a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                      a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}

Quaternion axisTurn(int axis, float degrees) {
    float h = degrees * kDegToRad * 0.5f, s = std::sin(h);
    Quaternion q{std::cos(h), 0, 0, 0};
    if (axis == 0) q.x = s;
    if (axis == 1) q.y = s;
    if (axis == 2) q.z = s;
    return q;
}
