// Sequence mode and playback. Script fiber only.
#pragma once

bool isSequenceMode();
bool isPlaying();
// Playback drives the camera this tick (the shake then follows the playhead).
bool sequenceDrivesCamera();
// Once per tick in Sequence mode; flies the free camera while nothing plays.
void playbackTick();
void enterSequenceMode();
void leaveSequenceMode();
