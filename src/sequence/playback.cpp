// Entering and leaving Sequence mode. The sequence list, the playhead and
// playback come with the sequence work; the mode itself already owns the
// free camera as it will then.
#include "sequence/playback.h"

#include "camera/camera.h"
#include "camera/camera_settings.h"
#include "camera/flight.h"

static struct {
    bool sequenceMode = false;
} g_playback;

bool isSequenceMode() { return g_playback.sequenceMode; }
bool isPlaying() { return false; }
bool sequenceDrivesCamera() { return false; }

void playbackTick() { flyCamera(); }

void enterSequenceMode() {
    if (g_playback.sequenceMode) return;
    g_playback.sequenceMode = true;
    if (!freeCameraActive) cameraOn();
    droneSettings.enabled = false;
}

void leaveSequenceMode() {
    if (!g_playback.sequenceMode) return;
    g_playback.sequenceMode = false;
    if (freeCameraActive) cameraOff();
}
