// The rotation-unit probe: the game camera looks roughly at the player, so
// whichever reading of its rotation points at the player is the unit.
#include "camera/rotation_units.h"

#include <cmath>
#include <cstdint>

#include "core/log.h"
#include "core/maths.h"
#include "game/game_natives.h"

RotationProbeState rotationProbe;

enum : uint64_t { kStateCheck = 0xB7CB1BED799F158Eull };

bool rotationsAreDegrees() { return rotationProbe.units == RotationUnitsDegrees; }

// (-sin Y cos P, cos Y cos P, sin P), angles in radians.
static Vector3 forwardOf(float pitch, float yaw) {
    return Vector3{-std::sin(yaw) * std::cos(pitch), std::cos(yaw) * std::cos(pitch),
                   std::sin(pitch)};
}

static float dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

void rotationUnitProbe() {
    RotationProbeState& s = rotationProbe;
    if (s.units != RotationUnitsUndecided) return;
    nativeBegin(kStateCheck);
    if (!resultBool(nativeInvoke())) return;
    EntityHandle player = playerCharacter();
    if (player.isNone()) return;
    Vector3 c = gameCameraPosition();
    Vector3 r = gameCameraRotationRaw();
    Vector3 p = entityPosition(player);
    Vector3 d{p.x - c.x, p.y - c.y, p.z + 0.4f - c.z};
    float length = std::sqrt(dot(d, d));
    if (!(length >= 0.5f)) return;
    const float k = 1.0f / length;
    d = Vector3{d.x * k, d.y * k, d.z * k};
    float b = dot(forwardOf(r.x * kDegToRad, r.z * kDegToRad), d);
    float h = dot(forwardOf(r.x, r.z), d);
    if (!(std::fabs(b - h) >= 0.4f)) return;
    if (b > 0.8f && b > h) s.degreeVotes++;
    if (h > 0.8f && h > b) s.radianVotes++;
    if (s.degreeVotes >= 12 && s.degreeVotes > 4 * s.radianVotes) {
        s.units = RotationUnitsDegrees;
        logLine("rotations are degrees");
    } else if (s.radianVotes >= 12 && s.radianVotes > 4 * s.degreeVotes) {
        s.units = RotationUnitsRadians;
        logLine("rotations are radians");
    }
}
