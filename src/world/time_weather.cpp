// Time and weather. Script fiber only. Every change reaches the game through
// natives; a refused native reads as zero, which prints as an identifier of no
// weather and is never restored as the game's own.
#include "world/time_weather.h"

#include <cstdio>

#include "core/log.h"
#include "core/platform.h"
#include "game/natives.h"

TimeWeatherState timeWeather;

enum : uint64_t {
    kClockHour = 0x3D4E6E6637D30DF7ull,
    kClockMinute = 0x47DC2440B1E9DDCEull,
    kSetClock = 0x04D21127C5AD3A60ull,
    kPauseClock = 0x6D40C881B2E5A6F3ull,
    kCurrentWeather = 0x09D5557CAEFDE2C9ull,
    kPreviousWeather = 0x4358CD16B414BD51ull,
    kSetWeather = 0x01F6A4A5A6E8B0E5ull,
    kStopWeatherCycle = 0x247EEB5028B53208ull,
    kReleaseWeatherFirst = 0x9001C33C7F5C670Eull,
    kReleaseWeatherSecond = 0xECE1B51627A201A3ull,
    kBlendWeathers = 0x5E2192A205C1C357ull,  // SET_CURR_WEATHER_STATE
};

// --- The weather table ----------------------------------------------------------

struct WeatherEntry {
    const char* internalName;
    const char* displayName;
    int32_t classic;
};

static const WeatherEntry kWeatherTable[] = {
    {"am_highpressure", "High Pressure", 0},
    {"am_highpressure_cool", "High Pressure, Cool", 0},
    {"am_clear", "Clear", 0},
    {"am_clear_cool", "Clear, Cool", 0},
    {"am_sunny", "Sunny", 0},
    {"am_scattered_clouds", "Scattered Clouds", 0},
    {"am_clouds", "Cloudy", 0},
    {"am_mixed", "Mixed Clouds", 0},
    {"am_mixed_heavy", "Heavy Clouds", 0},
    {"am_overcast_light", "Light Overcast", 0},
    {"am_overcast_bright", "Bright Overcast", 0},
    {"am_overcast", "Overcast", 0},
    {"am_haze", "Haze", 0},
    {"am_haze_cool", "Haze, Cool", 0},
    {"am_veryhaze", "Heavy Haze", 0},
    {"am_misty", "Misty", 0},
    {"am_patchymist", "Patchy Mist", 0},
    {"am_fog", "Fog", 0},
    {"am_veryfoggy", "Thick Fog", 0},
    {"am_seafog", "Sea Fog", 0},
    {"am_drizzle", "Drizzle", 0},
    {"am_shower", "Showers", 0},
    {"am_heavyshowera", "Heavy Showers", 0},
    {"am_heavyshowerb", "Heavy Showers 2", 0},
    {"am_rain", "Rain", 0},
    {"am_heavyrain", "Heavy Rain", 0},
    {"am_convection", "Storm Clouds Building", 0},
    {"am_thunder", "Thunder", 0},
    {"am_thunder_lightning", "Thunder and Lightning", 0},
    {"am_thunder_storm", "Thunderstorm", 0},
    {"am_tropical_storm", "Tropical Storm", 0},
    {"am_hurricane", "Hurricane", 0},
    {"sandstorm", "Sandstorm", 0},
    {"highpressure", "High Pressure", 1},
    {"sunny", "Sunny", 1},
    {"misty", "Misty", 1},
    {"fog", "Fog", 1},
    {"clouds", "Cloudy", 1},
    {"overcastdark", "Dark Overcast", 1},
    {"drizzle", "Drizzle", 1},
    {"rain", "Rain", 1},
    {"thunder", "Thunder", 1},
    {"thunderstorm", "Thunderstorm", 1},
    {"hurricane", "Hurricane", 1},
    {"shower", "Showers", 1},
    {"sandstorm", "Sandstorm", 1},
};
constexpr int kWeatherRows = (int)(sizeof kWeatherTable / sizeof kWeatherTable[0]);
static_assert(kWeatherRows == 46);

static struct {
    char names[8][64];  // weatherDisplayName's rotating buffers
    int nextName;
    uint32_t ids[kWeatherRows];  // weatherHash of each row's name, once
    bool idsReady;
} g_weatherText;

static const WeatherEntry& weatherRow(int index) {
    return kWeatherTable[index >= 0 && index < kWeatherRows ? index : 0];
}

int weatherCount() { return kWeatherRows; }
const char* weatherInternalName(int index) { return weatherRow(index).internalName; }

uint32_t weatherHash(const char* name) {
    uint32_t h = 0;
    for (const unsigned char* p = (const unsigned char*)name; p && *p; p++) {
        unsigned char c = *p;
        if (c >= 'A' && c <= 'Z') c = (unsigned char)(c - 'A' + 'a');
        h += c;
        h += h << 10;
        h ^= h >> 6;
    }
    h += h << 3;
    h ^= h >> 11;
    h += h << 15;
    return h;
}

const char* weatherDisplayName(int index) {
    const WeatherEntry& row = weatherRow(index);
    char* out = g_weatherText.names[g_weatherText.nextName];
    g_weatherText.nextName = (g_weatherText.nextName + 1) % 8;
    snprintf(out, 64, "%s%s", row.displayName, row.classic == 1 ? " (classic)" : "");
    return out;
}

const char* weatherNameForHash(uint32_t id) {
    if (!g_weatherText.idsReady) {
        for (int i = 0; i < kWeatherRows; i++)
            g_weatherText.ids[i] = weatherHash(kWeatherTable[i].internalName);
        g_weatherText.idsReady = true;
    }
    for (int i = 0; i < kWeatherRows; i++)
        if (g_weatherText.ids[i] == id) return weatherDisplayName(i);
    return nullptr;
}

// --- The game's clock and weather -------------------------------------------------

static uint32_t readU32(uint64_t hash) {
    nativeBegin(hash);
    return (uint32_t)resultInt(nativeInvoke());
}

// The game promises 0..23 and 0..59; whatever else it answers stays in range.
int gameClockHour() { return (int)(readU32(kClockHour) % 24); }
int gameClockMinute() { return (int)(readU32(kClockMinute) % 60); }
uint32_t gameCurrentWeather() { return readU32(kCurrentWeather); }
uint32_t gamePreviousWeather() { return readU32(kPreviousWeather); }

static void nameOrHex(uint32_t id, char* out, size_t size) {
    const char* name = weatherNameForHash(id);
    if (name)
        snprintf(out, size, "%s", name);
    else
        snprintf(out, size, "0x%08X", (unsigned)id);
}

void formatGameWeather(char* out, size_t size) {
    formatWeatherPair(gamePreviousWeather(), gameCurrentWeather(), out, size);
}

void formatWeatherPair(uint32_t previous, uint32_t current, char* out, size_t size) {
    char a[64], b[64];
    nameOrHex(previous, a, sizeof a);
    if (previous == current) {
        snprintf(out, size, "%s", a);
        return;
    }
    nameOrHex(current, b, sizeof b);
    snprintf(out, size, "%s -> %s", a, b);
}

// --- Natives that change the game ----------------------------------------------------

// forced: a weather of ours, held against the game's cycle; else the game's own back.
static void setWeather(uint32_t id, bool forced) {
    nativeBegin(kSetWeather);
    nativePushInt((int32_t)id);
    nativePushInt(1);
    nativePushInt(forced ? 1 : 0);
    nativePushInt(0);
    nativePushFloat(0.0f);
    nativePushInt(forced ? 2 : 0);
    nativePushInt(0);
    nativeInvoke();
}

static void stopWeatherCycle(bool stop) {
    nativeBegin(kStopWeatherCycle);
    nativePushBool(stop);
    nativeInvoke();
}

static void call0(uint64_t hash) {
    nativeBegin(hash);
    nativeInvoke();
}

static void pauseGameClock(bool paused) {
    nativeBegin(kPauseClock);
    nativePushBool(paused);
    nativePushInt(0);
    nativeInvoke();
}

void setGameClock() {
    nativeBegin(kSetClock);
    nativePushInt(timeWeather.clockHour);
    nativePushInt(timeWeather.clockMinute);
    nativePushInt(0);
    nativePushInt(0);
    nativeInvoke();
}

void readGameClockForHold() {
    timeWeather.clockHour = gameClockHour();
    timeWeather.clockMinute = gameClockMinute();
}

// --- Weather mode ---------------------------------------------------------------------

static void takeWeatherFromGame() {
    TimeWeatherState& s = timeWeather;
    if (!s.weatherOverrideActive) {
        s.savedGameWeather = gameCurrentWeather();
        s.weatherOverrideActive = true;
    }
    const char* name = weatherInternalName(s.primaryWeather);
    uint32_t id = weatherHash(name);
    setWeather(id, true);
    stopWeatherCycle(true);
    uint32_t previous = gamePreviousWeather(), current = gameCurrentWeather();
    logLine("weather: %s (0x%08X) -> game now 0x%08X / 0x%08X%s", name, (unsigned)id,
            (unsigned)previous, (unsigned)current, current != id ? " (NOT TAKEN)" : "");
}

static void handWeatherBack() {
    TimeWeatherState& s = timeWeather;
    s.weatherOverrideActive = false;
    stopWeatherCycle(false);
    call0(kReleaseWeatherFirst);
    call0(kReleaseWeatherSecond);
    // A weather the game never told us is not one to restore.
    if (s.savedGameWeather != 0) setWeather(s.savedGameWeather, false);
    logLine("weather: back to the game's (0x%08X)", (unsigned)s.savedGameWeather);
    s.savedGameWeather = 0;
}

void applyWeatherMode() {
    if (timeWeather.weatherMode != WeatherGameDecides)
        takeWeatherFromGame();
    else if (timeWeather.weatherOverrideActive)
        handWeatherBack();
}

// --- Per tick --------------------------------------------------------------------------

static void blendRefresh() {
    const TimeWeatherState& s = timeWeather;
    if (s.weatherMode != WeatherBlendTwo || !s.weatherOverrideActive) return;
    nativeBegin(kBlendWeathers);
    nativePushInt((int32_t)weatherHash(weatherInternalName(s.primaryWeather)));
    nativePushInt((int32_t)weatherHash(weatherInternalName(s.secondaryWeather)));
    nativePushFloat(s.weatherBlend);
    nativePushInt(0);
    nativeInvoke();
}

// Milliseconds per game minute, by TimeLapseSpeed.
static const uint32_t kMsPerGameMinute[] = {0, 100, 25, 5};
constexpr int kMaxMinutesPerTick = 50;

static void advanceClock(int minutes) {
    TimeWeatherState& s = timeWeather;
    // The menu keeps both in range; whatever else put them there, the sum cannot overflow.
    int hour = s.clockHour >= 0 && s.clockHour < 24 ? s.clockHour : 0;
    int minute = (s.clockMinute >= 0 && s.clockMinute < 60 ? s.clockMinute : 0) + minutes;
    s.clockHour = (hour + minute / 60) % 24;
    s.clockMinute = minute % 60;
}

// A long tick leaves a backlog that later ticks work off, 50 minutes at a time.
static void timeLapseStep(uint32_t now) {
    TimeWeatherState& s = timeWeather;
    if (s.timeLapseSpeed < TimeLapseSlow) {
        s.timeLapseRunning = false;
        return;
    }
    if (!s.timeLapseRunning) {
        readGameClockForHold();
        s.timeLapseLastStep = now;
        s.timeLapseRunning = true;
    }
    uint32_t interval = kMsPerGameMinute[s.timeLapseSpeed > TimeLapseFast ? TimeLapseFast
                                                                          : s.timeLapseSpeed];
    if (now - s.timeLapseLastStep < interval) return;
    int minutes = 0;
    while (minutes < kMaxMinutesPerTick) {
        s.timeLapseLastStep += interval;
        minutes++;
        if (now - s.timeLapseLastStep < interval) break;
    }
    advanceClock(minutes);
    setGameClock();
}

void timeWeatherTick() { timeWeatherTickAt((uint32_t)platformTickMs()); }

void timeWeatherTickAt(uint32_t nowMs) {
    blendRefresh();
    timeLapseStep(nowMs);
}

ClockTime readGameClock() { return ClockTime{gameClockHour(), gameClockMinute()}; }

void putGameClockBack(ClockTime time) {
    TimeWeatherState& s = timeWeather;
    s.clockHour = time.hour >= 0 && time.hour < 24 ? time.hour : 0;
    s.clockMinute = time.minute >= 0 && time.minute < 60 ? time.minute : 0;
    setGameClock();
    s.timeLapseRunning = false;
}

void releaseGameClock() { pauseGameClock(false); }

void releaseTimeWeather() {
    TimeWeatherState& s = timeWeather;
    s.pauseTimeOfDay = false;
    s.timeLapseSpeed = TimeLapseOff;
    s.timeLapseRunning = false;
    if (s.clockHoldApplied) releaseGameClock();
    s.clockHoldApplied = false;
    s.weatherMode = WeatherGameDecides;
    if (s.weatherOverrideActive) handWeatherBack();
}

void clockHoldStep() {
    TimeWeatherState& s = timeWeather;
    if (s.pauseTimeOfDay) {
        setGameClock();
        pauseGameClock(true);
        s.clockHoldApplied = true;
    } else if (s.clockHoldApplied) {
        pauseGameClock(false);
        s.clockHoldApplied = false;
    }
}
