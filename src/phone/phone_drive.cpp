// The jitter buffer and the drive step. The phone's clock and the PC's are
// unrelated: the fastest delivery in the buffer fixes the offset between them,
// and the 90th percentile of how much later the others came sets how far back
// the camera looks, so nearly every pose it needs has arrived.
#include "phone/phone_drive.h"

#include <algorithm>
#include <cmath>

#include "core/maths.h"
#include "core/platform.h"
#include "phone/phone_settings.h"

PhoneDriveState phoneDrive;

static double perfNowMs() {
    return (double)platformPerfCounter() * 1000.0 / (double)platformPerfFrequency();
}

// A float of a double the buffer holds (each within float range already, or
// between two that are): clamped so the conversion is always defined.
static float toFloat(double v) { return (float)std::fmax(-3.0e38, std::fmin(3.0e38, v)); }

// --- Jitter buffer ---------------------------------------------------------------

// Both parts of the lead move in steps: the fastest delivery leaves the buffer
// or a faster one comes, the 90th percentile moves with each late pose. Taken
// as they are, each step would make the shown time, and so the camera, jump a
// little (a shaky camera on a shaky connection): the lead eases toward them
// instead, which only stretches the shown time by a fraction of a percent.
static double easedLead(double measured, double nowMs) {
    PhoneDriveState& d = phoneDrive;
    const uint32_t resets = phoneLink.phoneResetCounter;
    if (!d.leadValid || resets != d.leadResetCount || std::fabs(measured - d.leadMs) > kLeadSnapMs) {
        d.leadMs = measured;
    } else {
        const double seconds = std::fmax(0.0, std::fmin(0.1, (nowMs - d.leadUpdatedMs) / 1000));
        const double tau = measured > d.leadMs ? kLeadRiseSeconds : kLeadFallSeconds;
        d.leadMs += (measured - d.leadMs) * (1 - std::exp(-seconds / tau));
    }
    d.leadValid = true;
    d.leadResetCount = resets;
    d.leadUpdatedMs = nowMs;
    return d.leadMs;
}

// Called under phoneLock with the buffer's samples.
static PhonePoseSample pickSample(const PhonePoseSample* s, int n, double nowMs, double& ageMs) {
    static double delays[kPoseBufferMax + 1];  // the script's alone, reused each tick
    ageMs = nowMs - s[n - 1].received;
    double offset = s[0].received - s[0].t;
    for (int i = 1; i < n; i++) offset = std::fmin(offset, s[i].received - s[i].t);
    for (int i = 0; i < n; i++) delays[i] = (s[i].received - s[i].t) - offset;
    const int at = 9 * n / 10;
    std::nth_element(delays, delays + at, delays + n);
    const double holdBack =
        std::fmax((double)phoneSettings.streamBufferMs, std::fmin(delays[at] + 5, kHoldBackMaxMs));
    phoneDrive.holdBackMs = holdBack;
    const double target = nowMs - easedLead(offset + holdBack, nowMs);
    if (n < 2 || s[n - 1].t <= target) return s[n - 1];
    if (target <= s[0].t) return s[0];
    // The first sample later than the target; the one before it is at or before it.
    const PhonePoseSample* b = std::upper_bound(
        s, s + n, target, [](double t, const PhonePoseSample& p) { return t < p.t; });
    const PhonePoseSample* a = b - 1;
    const double h = (target - a->t) / std::fmax(b->t - a->t, 1e-6);
    PhonePoseSample out = *a;
    out.x = toFloat(a->x + ((double)b->x - a->x) * h);
    out.y = toFloat(a->y + ((double)b->y - a->y) * h);
    out.z = toFloat(a->z + ((double)b->z - a->z) * h);
    double bq[4] = {b->qx, b->qy, b->qz, b->qw};
    const double aq[4] = {a->qx, a->qy, a->qz, a->qw};
    double dot = 0;
    for (int i = 0; i < 4; i++) dot += aq[i] * bq[i];
    if (dot < 0)
        for (double& v : bq) v = -v;
    double q[4], length = 0;
    for (int i = 0; i < 4; i++) {
        q[i] = aq[i] + (bq[i] - aq[i]) * h;
        length += q[i] * q[i];
    }
    length = std::sqrt(length);
    if (length > 1e-6)
        for (double& v : q) v /= length;
    out.qx = toFloat(q[0]);
    out.qy = toFloat(q[1]);
    out.qz = toFloat(q[2]);
    out.qw = toFloat(q[3]);
    out.tracked = a->tracked && b->tracked;
    out.t = target;
    out.received = a->received;
    return out;
}

bool samplePhonePoseAt(double nowMs, PhonePoseSample& out, double& ageMs) {
    std::lock_guard<std::mutex> lock(phoneLink.phoneLock);
    if (phoneLink.poseCount <= 0) return false;
    out = pickSample(phoneLink.poses, phoneLink.poseCount, nowMs, ageMs);
    return true;
}

bool samplePhonePose(PhonePoseSample& out, double& ageMs) {
    return samplePhonePoseAt(perfNowMs(), out, ageMs);
}

// --- Drive ---------------------------------------------------------------------------

static const float kRollTurns[4] = {0, 90, 180, -90};

// The phone's orientation as a unit quaternion in doubles. Each component may
// be as large as a float gets, so it is scaled down before it is squared; a
// zero quaternion counts as no turn.
static void unitQuaternion(const PhonePoseSample& s, double q[4]) {
    q[0] = s.qx, q[1] = s.qy, q[2] = s.qz, q[3] = s.qw;
    double largest = 0;
    for (int i = 0; i < 4; i++) largest = std::fmax(largest, std::fabs(q[i]));
    if (!(largest > 0)) {
        q[0] = q[1] = q[2] = 0, q[3] = 1;
        return;
    }
    double length = 0;
    for (int i = 0; i < 4; i++) {
        q[i] /= largest;
        length += q[i] * q[i];
    }
    length = std::sqrt(length);
    for (int i = 0; i < 4; i++) q[i] /= length;
}

static void forgetPosition() { phoneDrive.previousValid = false; }

static void dropMotion() {
    phoneDrive.previousValid = false;
    phoneDrive.remainderX = phoneDrive.remainderY = phoneDrive.remainderZ = 0;
}

bool phoneDriveCamera(float dt, CameraPose& pose) { return phoneDriveCameraAt(perfNowMs(), dt, pose); }

// Where the phone points, from its orientation: the forward vector, its
// heading about +Y and the roll of its up vector.
struct PhoneAim {
    double fx, fy, fz;  // forward, WebXR axes
    double heading;     // radians
    double ry, uy;      // the right vector's y and the up vector's y
};

static PhoneAim aimOf(const PhonePoseSample& s) {
    double q[4];
    unitQuaternion(s, q);
    const double qx = q[0], qy = q[1], qz = q[2], qw = q[3];
    PhoneAim a;
    a.fx = -2 * (qx * qz + qw * qy);
    a.fy = 2 * (qw * qx - qy * qz);
    a.fz = 1 - 2 * (qx * qx + qy * qy);
    a.ry = 2 * (qx * qy + qw * qz);
    a.uy = 1 - 2 * (qx * qx + qz * qz);
    a.heading = std::atan2(-a.fx, a.fz);
    return a;
}

// The heading reference: taken anew at the first drive, on a recentre and
// when HOLD is let go, so the camera keeps its view and follows from there.
static void keepReference(const CameraPose& pose, double heading, bool hold) {
    PhoneDriveState& d = phoneDrive;
    if (!d.referenceValid || d.recenterRequest || (d.previousHold && !hold)) {
        d.yawOffset = wrapDegrees(pose.yaw - (float)(heading * kRadToDeg));
        d.referenceValid = true;
        d.recenterRequest = false;
        forgetPosition();
    }
    d.previousHold = hold;
}

// The phone's step since the last tracked pose, in game axes (x, y flat, z up),
// scaled and added to the motion still to apply. A step faster than the
// fastest a hand carries a phone, or one across a reset, is no motion.
static void walkStep(const PhonePoseSample& s, double cosC, double sinC) {
    PhoneDriveState& d = phoneDrive;
    const double gx = s.x * cosC + s.z * sinC, gy = -s.z * cosC + s.x * sinC, gz = s.y;
    const bool walk = phoneSettings.moveMode == 0;
    const uint32_t resets = phoneLink.phoneResetCounter;
    if (walk && d.previousValid && s.tracked && resets == d.previousResetCount) {
        const double dx = gx - d.previousX, dy = gy - d.previousY, dz = gz - d.previousZ;
        const double dist = std::sqrt(dx * dx + dy * dy + dz * dz);
        const double seconds = std::fmax(s.t - d.previousT, 1.0) / 1000.0;
        if (dist / seconds <= std::fmax((double)phoneSettings.maxSpeed, 0.5)) {
            const double scale = phoneSettings.scale;
            // A pose far out with a time far ahead passes the speed check:
            // every sum is kept in the float range.
            d.phoneMoved = toFloat(d.phoneMoved + dist);
            d.cameraMoved = toFloat(d.cameraMoved + dist * scale);
            d.remainderX = toFloat(d.remainderX + dx * scale);
            d.remainderY = toFloat(d.remainderY + dy * scale);
            d.remainderZ = toFloat(d.remainderZ + dz * scale);
        }
    }
    d.previousX = gx, d.previousY = gy, d.previousZ = gz, d.previousT = s.t;
    d.previousResetCount = resets;
    d.previousValid = s.tracked && walk;
}

// The camera moves by the share k of the motion still to apply and turns the
// same share toward the phone's aim.
static void applyStep(CameraPose& pose, float k, float pitch, float yaw, float roll) {
    PhoneDriveState& d = phoneDrive;
    pose.x = toFloat(pose.x + (double)k * d.remainderX);
    pose.y = toFloat(pose.y + (double)k * d.remainderY);
    pose.z = toFloat(pose.z + (double)k * d.remainderZ);
    d.remainderX *= 1 - k;
    d.remainderY *= 1 - k;
    d.remainderZ *= 1 - k;
    pose.pitch += (pitch - pose.pitch) * k;
    pose.yaw = wrapDegrees(pose.yaw + wrapDegrees(yaw - pose.yaw) * k);
    pose.roll = wrapDegrees(pose.roll + wrapDegrees(roll - pose.roll) * k);
}

// The pose to drive from this tick. False when nothing drives (no phone, no
// pose, none for kLostMs); *stalled when the newest is older than kStallMs.
static bool drivingSample(double nowMs, PhonePoseSample& s, bool* stalled) {
    double age = 0;
    if (!phoneSettings.enabled || !phoneLink.phoneConnected || !samplePhonePoseAt(nowMs, s, age) ||
        age > kLostMs)
        return false;
    *stalled = age > kStallMs;
    return true;
}

bool phoneDriveCameraAt(double nowMs, float dt, CameraPose& pose) {
    PhoneDriveState& d = phoneDrive;
    d.phoneDriving = false;
    PhonePoseSample s;
    bool stalled = false;
    if (!drivingSample(nowMs, s, &stalled)) {
        forgetPosition();
        return false;
    }
    d.phoneDriving = true;
    if (stalled) {
        dropMotion();
        if (!d.phoneStalled) d.stalls++;
        d.phoneStalled = true;
        return true;  // the camera holds its pose
    }
    d.phoneStalled = false;

    const PhoneAim aim = aimOf(s);
    const bool hold = phoneLink.phoneHold;
    keepReference(pose, aim.heading, hold);
    const double kdt = std::fmax((double)dt, 0.0);
    if (phoneSettings.zoomFromPhone && d.phoneFov > 0)
        pose.fov += (float)(1 - std::exp(-8 * kdt)) * (d.phoneFov - pose.fov);
    if (hold) {
        dropMotion();
        return true;  // the camera stays while the user moves freely
    }

    const double c = (double)d.yawOffset * kDegToRad, cosC = std::cos(c), sinC = std::sin(c);
    const double hx = aim.fx * cosC - aim.fz * sinC, hz = aim.fz * cosC + aim.fx * sinC;
    const float yaw = (float)(std::atan2(-hx, hz) * kRadToDeg);
    const float pitch = std::fmax(
        -89.0f, std::fmin(89.0f, (float)(std::asin(std::fmax(-1.0, std::fmin(1.0, aim.fy))) * kRadToDeg)));
    float roll = 0;
    if (!phoneSettings.levelHorizon) {
        const int turn = phoneSettings.rollTurn >= 0 && phoneSettings.rollTurn < 4 ? phoneSettings.rollTurn : 0;
        roll = wrapDegrees((float)(std::atan2(-aim.ry, aim.uy) * kRadToDeg) + kRollTurns[turn]);
    }
    walkStep(s, cosC, sinC);
    const float k = phoneSettings.smoothing <= 0.001f
                        ? 1.0f
                        : (float)(1 - std::exp(-kdt / (double)phoneSettings.smoothing));
    applyStep(pose, k, pitch, yaw, roll);
    return true;
}

bool phoneDriveCamera(float dt) { return phoneDriveCamera(dt, cameraPose); }

bool phoneMoveModeWalk() { return phoneSettings.moveMode == 0; }

void resetPhoneDrive() { phoneDrive = PhoneDriveState{}; }
