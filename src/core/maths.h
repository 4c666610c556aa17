// Small maths shared by every layer: the 3-vector, the orientation quaternion
// and angle wrapping. Pure functions; any thread.
#pragma once

struct Vector3 {
    float x, y, z;
};

struct Quaternion {
    float w, x, y, z;
};

constexpr float kDegToRad = 0.017453292f;
constexpr float kRadToDeg = 57.2957763671875f;

// Angle into (-180, 180] by whole turns; non-finite values give 0.
float wrapDegrees(float angle);

// Hamilton product, and the turn by degrees about the camera's x (0), y (1) or z (2) axis.
Quaternion quaternionProduct(Quaternion a, Quaternion b);
Quaternion axisTurn(int axis, float degrees);
