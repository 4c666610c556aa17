// The phone tick: the server lifecycle by the [Phone] settings, the control
// queue, takes, the statistics every 2 s and the status sent five times a
// second while a phone is connected. Script fiber only.
#include "phone/phone_tick.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "camera/camera.h"
#include "menu/menu.h"
#include "phone/phone_drive.h"
#include "phone/phone_link.h"
#include "phone/phone_server.h"
#include "phone/phone_settings.h"
#include "phone/phone_take.h"

constexpr double kPhoneMessageSeconds = 6;

static struct {
    double nextRestartTime;  // seconds since start; 0 = at once
    double nextStatsTime;    // 0 = not yet set
    double nextStatusTime;
    char message[256];  // the last phoneToast, shown to the phone until messageExpiry
    double messageExpiry;
    char repeated[256];  // that toast's text before its count
    int repeats;         // how often it came while it was shown
    LogFold log;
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

// The same toast again while it shows is counted ("Recentered (×3)"), and its
// log lines are folded, so a phone that sends a message over and over fills
// neither the screens nor the disk.
void phoneToast(const char* format, ...) {
    char text[sizeof g_tick.message];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    const double now = secondsSinceStart();
    if (now < g_tick.messageExpiry && strcmp(text, g_tick.repeated) == 0) {
        g_tick.repeats++;
    } else {
        snprintf(g_tick.repeated, sizeof g_tick.repeated, "%s", text);
        g_tick.repeats = 1;
    }
    if (g_tick.repeats > 1)
        snprintf(g_tick.message, sizeof g_tick.message, "%.200s (\xC3\x97%d)", text,
                 g_tick.repeats);
    else
        snprintf(g_tick.message, sizeof g_tick.message, "%s", text);
    g_tick.messageExpiry = now + kPhoneMessageSeconds;
    menuToast("%s", g_tick.message);
    if (g_tick.log.take(text, now * 1000)) logLine("phone: %s", text);
}

// --- Control messages ---------------------------------------------------------

// The number after the letter and its space; 0 when there is none. A number
// that is not finite counts as none, so it fails every range check below.
static double controlValue(const char* m) {
    if (strlen(m) < 3) return 0;
    double v = strtod(m + 2, nullptr);
    return std::isfinite(v) ? v : 0;
}

static void handleControl(const char* m) {
    const double v = controlValue(m);
    switch (m[0]) {
    case 'C':
        phoneDrive.recenterRequest = true;
        phoneToast("Recentered");
        break;
    case 'F':
        if (v >= 5 && v <= 130) phoneDrive.phoneFov = (float)v;
        break;
    case 'L': phoneSettings.levelHorizon = v != 0; break;
    case 'M':
        phoneSettings.moveMode = v != 0 ? 1 : 0;
        phoneDrive.previousValid = false;
        break;
    case 'R': toggleTake(); break;
    case 'S':
        if (v > 0.01 && v <= 100) phoneSettings.scale = (float)v;
        break;
    default: break;
    }
}

static void controlStep() {
    static PhoneControlQueue queue;  // the script's alone, reused each tick
    phoneTakeControl(queue);
    for (int i = 0; i < queue.count; i++) handleControl(queue.messages[i]);
}

// --- Statistics and status ------------------------------------------------------

static void statisticsStep(double now) {
    if (now < g_tick.nextStatsTime) return;
    const double span = g_tick.nextStatsTime > 0 ? now - (g_tick.nextStatsTime - 2) : 2;
    g_tick.nextStatsTime = now + 2;
    const uint32_t poses = phoneLink.posesCounted.exchange(0);
    const uint32_t untracked = phoneLink.untrackedCounted.exchange(0);
    const uint32_t jumps = phoneLink.jumpsCounted.exchange(0);
    const uint32_t stalls = phoneDrive.stalls;
    phoneDrive.stalls = 0;
    if (poses > 0 || stalls > 0) {
        const unsigned tracked =
            poses > 0 ? (unsigned)((uint64_t)(poses - (untracked < poses ? untracked : poses)) * 100 / poses)
                      : 0;
        logLine("phone: %.0f poses/s, %u%% tracked, buffer %.0f ms, %u stalls, %u jumps ignored, "
                "phone moved %.2f m (camera %.2f m), scale %.1f, %s",
                poses / (span > 0.5 ? span : 0.5), tracked, phoneDrive.holdBackMs, (unsigned)stalls,
                (unsigned)jumps, (double)phoneDrive.phoneMoved, (double)phoneDrive.cameraMoved,
                (double)phoneSettings.scale,
                phoneSettings.moveMode != 0 ? "rotation only" : "phone moves");
    }
    phoneDrive.phoneMoved = phoneDrive.cameraMoved = 0;
}

void buildPhoneStatus() {
    // The phone's JSON string keeps to plain characters: quotes and
    // backslashes of the message become single quotes.
    char msg[sizeof g_tick.message];
    msg[0] = 0;
    if (secondsSinceStart() < g_tick.messageExpiry) {
        size_t i = 0;
        for (; g_tick.message[i] && i + 1 < sizeof msg; i++) {
            char c = g_tick.message[i];
            msg[i] = c == '"' || c == '\\' ? '\'' : c;
        }
        msg[i] = 0;
    }
    char text[kPhoneStatusMax];
    int n = snprintf(text, sizeof text,
                     "{\"cam\":%d,\"drive\":%d,\"rec\":%d,\"recT\":%.2f,\"fov\":%.1f,"
                     "\"scale\":%.3g,\"hold\":%d,\"lockRoll\":%d,\"move\":%d,\"msg\":\"%s\"}",
                     freeCameraActive ? 1 : 0, phoneDrive.phoneDriving ? 1 : 0,
                     isTakeRecording() ? 1 : 0, (double)takeSeconds(), (double)cameraPose.fov,
                     (double)phoneSettings.scale, phoneLink.phoneHold ? 1 : 0,
                     phoneSettings.levelHorizon ? 1 : 0, phoneSettings.moveMode, msg);
    if (n > 0) phoneStoreStatus(text, (size_t)n < sizeof text ? (size_t)n : sizeof text - 1);
}

void phoneTick(const CameraContext& context) {
    const double now = secondsSinceStart();
    phoneLink.maxSpeed = phoneSettings.maxSpeed;
    serverLifecycle(now);
    controlStep();
    takeStep(context);
    if (!freeCameraActive) phoneDrive.phoneDriving = false;
    statisticsStep(now);
    g_tick.log.flush(now * 1000);
    if (phoneLink.phoneConnected && now >= g_tick.nextStatusTime) {
        g_tick.nextStatusTime = now + 0.2;
        buildPhoneStatus();
    }
}

const char* phoneStatusLine() {
    static char line[160];
    if (!phoneSettings.enabled) return "Off";
    if (!phoneLink.phoneListening)
        return phoneLink.portInUse ? "Port in use (change Port in Quillow.ini)" : "Starting";
    if (!phoneLink.phoneConnected) return "Waiting for the phone";
    if (isTakeRecording()) {
        snprintf(line, sizeof line, "Recording %.1f s", (double)takeSeconds());
        return line;
    }
    if (!freeCameraActive) return "Phone connected: turn on a camera";
    if (!phoneDrive.phoneDriving) return "Phone connected: tap Start on it";
    if (phoneDrive.phoneStalled) return "Connection stalled: holding the shot";
    if (phoneLink.phoneHold) return "Holding";
    return "Driving the camera";
}

void resetPhoneTick() { g_tick = {}; }
