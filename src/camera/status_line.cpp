// The camera's status line at the bottom centre. It is drawn on the overlay,
// so screenshots and renders never show it.
#include "camera/status_line.h"

#include <cstdio>

#include "camera/camera.h"
#include "camera/camera_settings.h"
#include "camera/igcs.h"
#include "overlay/draw.h"

void formatCameraStatus(char* out, int size, bool worldFrozen) {
    snprintf(out, (size_t)size, "%s%s   speed %.2f   FOV %.0f   roll %.0f%s%s",
             cameraMode == CameraModeSequence ? "SEQUENCE" : "FREE CAMERA",
             worldFrozen ? "   WORLD FROZEN" : "",
             cameraSettings.speed, cameraPose.fov, cameraPose.roll, igcs.connected ? "   IGCS" : "",
             igcs.sessionActive ? " (session)" : "");
}

// What the line was last made from: while the camera flies, speed, lens and
// roll rarely change, and formatting three floats costs more than the rest of
// the tick's drawing.
static struct {
    bool valid;
    int mode;
    bool frozen, connected, session;
    float speed, fov, roll;
    char text[200];
} g_status;

static const char* statusText(bool worldFrozen) {
    bool same = g_status.valid && g_status.mode == cameraMode && g_status.frozen == worldFrozen &&
                g_status.connected == igcs.connected && g_status.session == igcs.sessionActive &&
                g_status.speed == cameraSettings.speed && g_status.fov == cameraPose.fov &&
                g_status.roll == cameraPose.roll;
    if (!same) {
        g_status.valid = true;
        g_status.mode = cameraMode;
        g_status.frozen = worldFrozen;
        g_status.connected = igcs.connected;
        g_status.session = igcs.sessionActive;
        g_status.speed = cameraSettings.speed;
        g_status.fov = cameraPose.fov;
        g_status.roll = cameraPose.roll;
        formatCameraStatus(g_status.text, sizeof g_status.text, worldFrozen);
    }
    return g_status.text;
}

void cameraStatusLine(const CameraContext& context) {
    if (!cameraSettings.showHud || !freeCameraActive || context.menuOpen) return;
    const char* text = statusText(context.worldFrozen);
    float width = textWidth(text, 0.016f) + pxX(24);
    drawRect(0.5f - width / 2, 0.9522f, width, 0.0256f, 0x0B0B12A0);
    drawText(text, 0.5f, 0.965f, 0.016f, 0xE8E8F0FF, TextAlignCenter);
}
