// Whether the game reports camera rotations in degrees or radians, decided
// once by watching the game camera look at the player. Script fiber only.
#pragma once

enum RotationUnits { RotationUnitsUndecided = 0, RotationUnitsDegrees = 1, RotationUnitsRadians = 2 };

struct RotationProbeState {
    int units = RotationUnitsUndecided;
    int degreeVotes = 0, radianVotes = 0;
};
extern RotationProbeState rotationProbe;

// One look each tick until decided; then nothing.
void rotationUnitProbe();
bool rotationsAreDegrees();
