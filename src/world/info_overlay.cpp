// Info overlay. Script fiber only. A line is formatted again only when what it
// shows changed (most ticks only the camera's position moves), into a buffer
// of its own, so a tick neither allocates nor formats what it formatted before.
#include "world/info_overlay.h"

#include <cstdio>
#include <cstring>

#include "camera/camera.h"
#include "camera/camera_settings.h"
#include "game/game_natives.h"
#include "overlay/draw.h"
#include "world/time_weather.h"
#include "world/world_settings.h"
#include "world/world_speed.h"

constexpr int kLineBytes = 128;
constexpr float kTextSize = 0.016f;
constexpr float kLineHeight = 0.024f;
constexpr float kRight = 0.995f;
constexpr float kTop = 0.02f;

// What a line shows, as 4-byte values compared bit for bit, and its text.
struct InfoLine {
    uint32_t key[4];
    bool formatted;
    char text[kLineBytes];
};

enum InfoLineKind { LinePos, LineRot, LineFov, LineTime, LineWeather, LineWorld, kLineKinds };

static struct {
    InfoLine lines[kLineKinds];
} g_info;

// True when the line must be formatted: its values differ from the last ones.
static bool changed(InfoLine& line, uint32_t a, uint32_t b = 0, uint32_t c = 0, uint32_t d = 0) {
    const uint32_t key[4] = {a, b, c, d};
    if (line.formatted && memcmp(line.key, key, sizeof key) == 0) return false;
    memcpy(line.key, key, sizeof key);
    line.formatted = true;
    return true;
}

static uint32_t bits(float f) {
    uint32_t u;
    memcpy(&u, &f, sizeof u);
    return u;
}

static const char* positionLine(Vector3 p) {
    InfoLine& line = g_info.lines[LinePos];
    if (changed(line, bits(p.x), bits(p.y), bits(p.z)))
        snprintf(line.text, kLineBytes, "Pos: %.2f, %.2f, %.2f", p.x, p.y, p.z);
    return line.text;
}

static const char* rotationLine() {
    InfoLine& line = g_info.lines[LineRot];
    const CameraPose& p = cameraPose;
    if (changed(line, bits(p.pitch), bits(p.yaw), bits(p.roll)))
        snprintf(line.text, kLineBytes, "Rot: P %.1f  Y %.1f  R %.1f", p.pitch, p.yaw, p.roll);
    return line.text;
}

static const char* fovLine() {
    InfoLine& line = g_info.lines[LineFov];
    if (changed(line, bits(cameraPose.fov), bits(cameraSettings.speed)))
        snprintf(line.text, kLineBytes, "FOV: %.1f   Speed: %.2f", cameraPose.fov,
                 cameraSettings.speed);
    return line.text;
}

static const char* clockLine() {
    InfoLine& line = g_info.lines[LineTime];
    int hour = gameClockHour(), minute = gameClockMinute();
    uint32_t note = timeWeather.pauseTimeOfDay ? 1 : timeWeather.timeLapseSpeed != TimeLapseOff ? 2 : 0;
    static const char* const kNotes[] = {"", "  (held)", "  (time-lapse)"};
    if (changed(line, (uint32_t)hour, (uint32_t)minute, note))
        snprintf(line.text, kLineBytes, "Time: %02d:%02d%s", hour, minute, kNotes[note]);
    return line.text;
}

static const char* weatherLine() {
    InfoLine& line = g_info.lines[LineWeather];
    uint32_t previous = gamePreviousWeather(), current = gameCurrentWeather();
    if (changed(line, previous, current)) {
        char weather[kLineBytes - 16];  // room for "Weather: "
        formatWeatherPair(previous, current, weather, sizeof weather);
        snprintf(line.text, kLineBytes, "Weather: %s", weather);
    }
    return line.text;
}

// An IGCS session's freeze shows no line: only the user's freeze and slow
// motion do. Null: no line.
static const char* worldLine() {
    InfoLine& line = g_info.lines[LineWorld];
    bool fullPause = worldSettings.freezeMethod == FreezeFullPause;
    if (userFreezeInForce()) {
        if (changed(line, 1, fullPause))
            snprintf(line.text, kLineBytes, "World: FROZEN (%s)",
                     fullPause ? "full pause" : "time scale 0");
        return line.text;
    }
    if (!(worldSpeed.slowMotion < 0.999f)) return nullptr;
    if (changed(line, 2, bits(worldSpeed.slowMotion)))
        snprintf(line.text, kLineBytes, "World speed: %.2fx", worldSpeed.slowMotion);
    return line.text;
}

void drawInfoOverlay() {
    if (!worldSettings.showInfoOverlay) return;
    const char* lines[kLineKinds];
    int n = 0;
    if (freeCameraActive) {
        lines[n++] = positionLine(Vector3{cameraPose.x, cameraPose.y, cameraPose.z});
        lines[n++] = rotationLine();
        lines[n++] = fovLine();
    } else {
        lines[n++] = positionLine(entityPosition(playerCharacter()));
    }
    lines[n++] = clockLine();
    lines[n++] = weatherLine();
    if (const char* world = worldLine()) lines[n++] = world;
    float widest = 0;
    for (int i = 0; i < n; i++) {
        float w = textWidth(lines[i], kTextSize);
        if (w > widest) widest = w;
    }
    drawRect(kRight - widest - pxX(16), kTop - pxY(4), pxX(16) + widest,
             pxY(8) + n * kLineHeight, 0x0B0B1290);
    for (int i = 0; i < n; i++)
        drawText(lines[i], kRight - pxX(8), kTop + (i + 0.5f) * kLineHeight, kTextSize,
                 0xE0E0E8FF, TextAlignRight);
}
