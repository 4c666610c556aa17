// Sequence mode and playback. Script fiber only.
#pragma once

bool isSequenceMode();
bool isPlaying();
// Playback drives the camera this tick (the shake then follows the playhead).
bool sequenceDrivesCamera();
struct CameraContext;
// Once per tick in Sequence mode; flies the free camera while nothing plays.
void playbackTick(const CameraContext& context);
void enterSequenceMode();
void leaveSequenceMode();
