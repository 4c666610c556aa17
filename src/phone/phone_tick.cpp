// The phone tick: the server lifecycle by the [Phone] settings and the status
// sent five times a second while a phone is connected. Script fiber only.
#include "phone/phone_tick.h"

#include <cstdio>

#include "camera/camera.h"
#include "core/log.h"
#include "phone/phone_link.h"
#include "phone/phone_server.h"
#include "phone/phone_settings.h"

static struct {
    double nextRestartTime;  // seconds since start; 0 = at once
    double nextStatusTime;
} g_tick;

// A settings change stops the server and starts it again 0.3 s later; a start
// that could not listen is tried again 5 s later.
static void serverLifecycle(double now) {
    const bool listening = phoneLink.phoneListening;
    if (listening && (!phoneSettings.enabled || phoneSettings.port != phoneServerPortInUse() ||
                      phoneSettings.allowNetwork != phoneServerNetworkInUse())) {
        phoneServerStop();
        g_tick.nextRestartTime = now + 0.3;
    }
    if (phoneSettings.enabled && !listening && now >= g_tick.nextRestartTime) {
        phoneServerStart();
        if (!phoneLink.phoneListening) g_tick.nextRestartTime = now + 5.0;
    }
}

void buildPhoneStatus() {
    // Nothing drives the camera from the phone yet and no take records, so
    // "drive", "rec" and "recT" stay 0 and there is no phone message.
    char text[kPhoneStatusMax];
    int n = snprintf(text, sizeof text,
                     "{\"cam\":%d,\"drive\":%d,\"rec\":%d,\"recT\":%.2f,\"fov\":%.1f,"
                     "\"scale\":%.3g,\"hold\":%d,\"lockRoll\":%d,\"move\":%d,\"msg\":\"%s\"}",
                     freeCameraActive ? 1 : 0, 0, 0, 0.0, (double)cameraPose.fov,
                     (double)phoneSettings.scale, phoneLink.phoneHold ? 1 : 0,
                     phoneSettings.levelHorizon ? 1 : 0, phoneSettings.moveMode, "");
    if (n > 0) phoneStoreStatus(text, (size_t)n < sizeof text ? (size_t)n : sizeof text - 1);
}

void phoneTick() {
    const double now = secondsSinceStart();
    phoneLink.maxSpeed = phoneSettings.maxSpeed;
    serverLifecycle(now);
    if (phoneLink.phoneConnected && now >= g_tick.nextStatusTime) {
        g_tick.nextStatusTime = now + 0.2;
        buildPhoneStatus();
    }
}
