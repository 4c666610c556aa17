// The Phone Camera page. Its state is the phone's own: the settings, the take
// and the drive's recentre request.
#include "phone/phone_pages.h"

#include <cstdio>

#include "core/settings.h"
#include "menu/menu.h"
#include "phone/phone_drive.h"
#include "phone/phone_settings.h"
#include "phone/phone_take.h"
#include "phone/phone_tick.h"

static const char* const kMoveModeNames[] = {"Phone (walk around)", "Rotation Only (WASD / pad move)"};
static const char* const kRollTurnNames[] = {"None", "+90", "180", "-90"};

void phoneCameraPage(MenuFrame& f) {
    f.subtitle = "Phone Camera";
    f.toggle("Enabled", phoneSettings.enabled,
             "Serve the phone page on this PC (localhost only unless Wi-Fi is allowed).");
    f.info("Status", phoneStatusLine());
    char text[64];
    snprintf(text, sizeof text, "adb reverse tcp:%d tcp:%d", phoneSettings.port, phoneSettings.port);
    f.info("PC (once per cable)", text);
    snprintf(text, sizeof text, "localhost:%d", phoneSettings.port);
    f.info("Phone (Chrome)", text);

    f.header("Shot");
    if (f.button(isTakeRecording() ? "Stop Recording" : "Record Take",
                 "Records the phone's motion as a new sequence (Phone take N), ready to play and render."))
        toggleTake();
    if (f.button("Recenter",
                 "The camera keeps its view; the way the phone points now becomes straight ahead."))
        phoneDrive.recenterRequest = true;
    f.choice("Movement", phoneSettings.moveMode, kMoveModeNames, 2,
             "Phone: walking with the phone moves the camera. Rotation Only: the phone just aims; "
             "move with WASD or the pad (for sitting at the desk, or when AR tracking is poor). "
             "The phone's Walk / Aim button switches it too.");
    f.sliderFloat("Movement Scale", phoneSettings.scale, 0.1f, 50.0f, 0.1f, "%.1fx",
                  "In-game metres per metre you move the phone (the phone's Scale buttons set it too).");
    f.sliderFloat("Smoothing", phoneSettings.smoothing, 0.0f, 0.5f, 0.01f, "%.2f s",
                  "Softens hand jitter. 0 = raw phone motion.");
    f.toggle("Level Horizon", phoneSettings.levelHorizon,
             "Ignore the phone's roll: the horizon stays level.");
    f.toggle("Zoom From Phone", phoneSettings.zoomFromPhone,
             "The phone's FOV slider sets the field of view.");

    f.header("Setup");
    f.choice("Roll Correction", phoneSettings.rollTurn, kRollTurnNames, 4,
             "Only if the picture comes out rotated: turns the phone's roll by this much.");
    f.sliderFloat("Record Rate", phoneSettings.recordRate, 5.0f, 60.0f, 5.0f, "%.0f / s",
                  "Keyframes per second in a recorded take.");
    f.sliderFloat("Stream Buffer", phoneSettings.streamBufferMs, 0.0f, 150.0f, 5.0f, "%.0f ms",
                  "Minimum hold-back of the phone's stream. It grows by itself on a shaky connection "
                  "(up to 250 ms); lower = less lag on a good one.");
    f.toggle("Allow Wi-Fi Connections", phoneSettings.allowNetwork,
             "Also accept the phone over the local network (Chrome flag route instead of adb). "
             "Windows may ask about the firewall.");
    f.header("");
    if (f.button("Save Settings", "Writes Quillow.ini ([Phone]).")) {
        bool saved = saveSettings();
        menuToast("%s", saveSettingsOutcome(saved));
    }
}
