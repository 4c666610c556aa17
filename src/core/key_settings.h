// The configurable keys, bound to [Keys]; values are virtual-key codes.
#pragma once

struct KeySettings {
    int menuKey = 0x70;       // F1
    int freezeKey = 0x46;     // F
    int addKeyframe = 0x4B;   // K
    int playPause = 0x50;     // P
    int stop = 0x4F;          // O
    int nextKeyframe = 0x4E;  // N
    int undo = 0x5A;          // Z: not a flying key, so it works while the camera flies
    int redo = 0x59;          // Y
};
extern KeySettings keySettings;
