// Entering and leaving Sequence mode. Until the sequence list and the
// playhead exist, the mode only owns the free camera. Script fiber only.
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

void playbackTick(const CameraContext& context) { flyCamera(context); }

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
