// IGCS state. Script fiber only; no Connector is bound yet.
#include "camera/igcs.h"

IgcsState igcs;

void clearIgcsOffsets() {
    igcs.offsetX = igcs.offsetY = igcs.offsetZ = 0;
    igcs.offsetPitch = igcs.offsetYaw = igcs.offsetRoll = 0;
}
