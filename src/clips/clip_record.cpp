// Vehicle clip recording: the car the player is in is sampled while the user
// drives it, with the world running and the game's own camera following it;
// earlier clips replay around it. Script fiber only.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "camera/camera.h"
#include "camera/flight.h"
#include "camera/frame_timing.h"
#include "clips/clips.h"
#include "core/key_settings.h"
#include "core/log.h"
#include "game/game_natives.h"
#include "input/input.h"
#include "input/pad.h"
#include "menu/menu.h"
#include "overlay/draw.h"
#include "world/world_speed.h"

enum : uint64_t {
    kDriverSeat = 0x8F49AC9944BF22DDull,
};

constexpr uint16_t kPadLb = 0x0100, kPadRb = 0x0200;
// Floating-point slack of the sample-rate test: 60 Hz at 60 ticks still samples every tick.
constexpr float kSampleSlack = 0.000001f;

bool clipRecording = false;

static struct {
    EntityHandle vehicle{};
    uint64_t model = 0;
    std::vector<VehicleSample> samples;  // kept between recordings, so its buffer is reused
    float t = 0;
    float lastSampleT = 0;
} g_record;

static EntityHandle driverOf(EntityHandle vehicle) {
    nativeBegin(kDriverSeat);
    nativePushHandle(vehicle);
    nativePushInt(-1);
    return resultHandle(nativeInvoke());
}

static void addSample(float t) {
    Vector3 p = entityPosition(g_record.vehicle);
    Vector3 r = entityRotation(g_record.vehicle);
    g_record.samples.push_back(VehicleSample{t, p.x, p.y, p.z, r.x, r.y, r.z});
}

float clipRecordTime() { return clipRecording ? g_record.t : 0.0f; }

bool startClipRecording() {
    if (clipRecording) return true;
    EntityHandle player = playerCharacter();
    EntityHandle v = playerVehicle();
    if (!entityExists(v)) {
        menuToast("Get in a vehicle and drive it to record");
        return false;
    }
    for (const VehicleClip& clip : clipList) {
        if (sameEntity(clip.vehicle, v)) {
            menuToast("This car already has a clip: delete that clip or use another car");
            return false;
        }
    }
    g_record.vehicle = v;
    g_record.model = v.isNone() ? 0 : entityModel(v);
    g_record.samples.clear();
    g_record.t = 0;
    g_record.lastSampleT = 0;
    addSample(0);
    clipRecording = true;
    holdWorld(WorldHolderClipRecording, 1.0f);
    suspendCameraForDriving();
    EntityHandle driver = driverOf(v);
    logLine("vehicle clip: recording model 0x%016llX (ped in seat: %s)",
            (unsigned long long)g_record.model,
            sameEntity(driver, player) ? "driver" : "other/unknown");
    return true;
}

void clipRecordTick() {
    if (!clipRecording) return;
    if (!entityExists(g_record.vehicle)) {
        stopClipRecording();
        return;
    }
    g_record.t += gameDt;
    float interval = clipSampleHz <= 0 ? 0.0f : 1.0f / (float)clipSampleHz;
    if (g_record.t - g_record.lastSampleT >= interval - kSampleSlack) {
        addSample(g_record.t);
        g_record.lastSampleT = g_record.t;
    }
    for (VehicleClip& clip : clipList) replayClip(clip, g_record.t, true);
    if (g_record.t >= kClipRecordLimit) stopClipRecording();
}

void stopClipRecording() {
    if (!clipRecording) return;
    clipRecording = false;
    if (g_record.samples.size() > 1) {
        VehicleClip clip;
        clip.samples = g_record.samples;
        clip.model = g_record.model;
        clip.vehicle = g_record.vehicle;
        clip.ghost = false;
        addClip(std::move(clip));
        logLine("vehicle clip %d: %llu samples, %.1f s", clipCount(),
                (unsigned long long)g_record.samples.size(), (double)g_record.t);
        menuToast("Vehicle %d recorded: %.1f s", clipCount(), (double)g_record.t);
    }
    g_record.samples.clear();
    releaseWorld(WorldHolderClipRecording);
    resumeCameraAfterDriving();
}

bool clipStopKeysPressed() {
    if (keyPressed(keySettings.menuKey)) return true;
    return padHeld(kPadLb) && padHeld(kPadRb) && (padPressed(kPadLb) || padPressed(kPadRb));
}

void clipRecordBanner() {
    if (!clipRecording) return;
    char text[160];
    snprintf(text, sizeof text, "REC  vehicle %d   %.1f s   drive; %s (or pad LB+RB) stops",
             clipCount() + 1, (double)g_record.t,
             keySettings.menuKey == 0x70 ? "F1" : "the menu key");
    float w = textWidth(text, 0.022f);
    float pad = pxX(32);
    float left = 0.5f - (w + pad) * 0.5f;
    drawRect(left, 0.038f, w + pad, 0.044f, 0x200008C0);
    drawRect(left, 0.038f, pxX(4), 0.044f, 0xFF3040FF);
    drawText(text, 0.5f, 0.06f, 0.022f, 0xFFFFFFFF, TextAlignCenter);
}

// --- The clip list as the pages and the timeline see it ------------------------------

float clipListTimelineEnd() {
    float e = clipRecording ? g_record.t : 0.0f;
    for (const VehicleClip& clip : clipList) {
        if (!clip.enabled || clip.samples.size() < 2) continue;
        e = std::max(e, clip.samples.back().t / clipSpeedFactor(clip) + clip.offset);
    }
    return e;
}

bool anyClipEnabled() {
    for (const VehicleClip& clip : clipList)
        if (clip.enabled && clip.samples.size() >= 2) return true;
    return false;
}

void clipLabel(int i, char* out, size_t size) {
    if (!out || size == 0) return;
    if (i < 0 || i >= clipCount())
        snprintf(out, size, "-");
    else if (!clipList[(size_t)i].label.empty())
        snprintf(out, size, "%s", clipList[(size_t)i].label.c_str());
    else
        snprintf(out, size, "Vehicle %d", i + 1);
}

float clipLength(int i) {
    if (i < 0 || i >= clipCount() || clipList[(size_t)i].samples.empty()) return 0;
    return clipList[(size_t)i].samples.back().t;
}

int clipSampleCount(int i) {
    if (i < 0 || i >= clipCount()) return 0;
    return (int)clipList[(size_t)i].samples.size();
}
