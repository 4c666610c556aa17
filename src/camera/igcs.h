// IGCS camera tools: connection and screenshot-session state, and the offsets a
// session moves the camera by on top of the pose. Script fiber, except the
// exports the Connector calls.
#pragma once

struct IgcsState {
    bool connected = false;
    bool sessionActive = false;
    float offsetX = 0, offsetY = 0, offsetZ = 0;
    float offsetPitch = 0, offsetYaw = 0, offsetRoll = 0;
    bool reattachMark = false;  // re-attach at the remembered offset once the session ends
};
extern IgcsState igcs;

void clearIgcsOffsets();
