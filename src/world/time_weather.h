// The game's clock and weather held for filming: the weather table, taking the
// weather from the game and handing it back, the per-tick blend, the time-lapse
// and the clock hold. Script fiber only; none of it is saved.
#pragma once

#include <cstddef>
#include <cstdint>

enum WeatherMode { WeatherGameDecides = 0, WeatherSetWeather = 1, WeatherBlendTwo = 2 };
enum TimeLapseSpeed { TimeLapseOff = 0, TimeLapseSlow = 1, TimeLapseMedium = 2, TimeLapseFast = 3 };

struct TimeWeatherState {
    // Weather.
    int weatherMode = WeatherGameDecides;
    int primaryWeather = 2;    // row of the table: "am_clear"; the "from" side of a blend
    int secondaryWeather = 6;  // "am_clouds": the "to" side of a blend
    float weatherBlend = 0.5f;  // 0 all primary, 1 all secondary
    bool weatherOverrideActive = false;  // the weather was taken from the game
    uint32_t savedGameWeather = 0;       // the game's weather when we took it; 0 = none
    // Clock.
    bool pauseTimeOfDay = false;
    int clockHour = 12, clockMinute = 0;
    int timeLapseSpeed = TimeLapseOff;  // TimeLapseSpeed
    bool timeLapseRunning = false;
    uint32_t timeLapseLastStep = 0;  // tick-count ms up to which minutes were added
    bool clockHoldApplied = false;
};
extern TimeWeatherState timeWeather;

// --- The weather table ----------------------------------------------------------
// Rows 0..45; any other index counts as row 0.
int weatherCount();
const char* weatherInternalName(int index);
// The game's identifier of a weather: Jenkins' one-at-a-time hash of the
// lower-cased name.
uint32_t weatherHash(const char* name);
// The menu name, with " (classic)" for the classic rows. The text lives in one
// of 8 rotating buffers: it stays valid for 8 further calls of this or of
// weatherNameForHash.
const char* weatherDisplayName(int index);
// The display name of the first row with this identifier; null when none has it.
const char* weatherNameForHash(uint32_t id);

// --- The game's clock and weather, read now ---------------------------------------
int gameClockHour();    // 0..23
int gameClockMinute();  // 0..59
uint32_t gameCurrentWeather();   // the weather it is going to
uint32_t gamePreviousWeather();  // differs from the current one while it changes
// "Clear", or "Clear -> Rain" while the game changes weather; an identifier
// that matches no row prints as 0x%08X.
void formatGameWeather(char* out, size_t size);
void formatWeatherPair(uint32_t previous, uint32_t current, char* out, size_t size);

// --- Operations -------------------------------------------------------------------
// After the menu changed weatherMode, or primaryWeather while the mode is not
// GameDecides: takes the weather from the game, or hands it back.
void applyWeatherMode();
// Sets the game's clock to clockHour:clockMinute.
void setGameClock();
// "Pause Time of Day" switched on: the hold starts at the game's time.
void readGameClockForHold();
// Once per script tick, after worldTick: the blend and the time-lapse.
void timeWeatherTick();
// The same on a clock of the caller's: a render's ticks pass its game time,
// so the time-lapse moves as it does when the sequence plays.
void timeWeatherTickAt(uint32_t nowMs);

struct ClockTime {
    int hour, minute;
};
ClockTime readGameClock();
// Sets the game's clock back to a time read before, and the time-lapse starts
// again from it on the tick clock.
void putGameClockBack(ClockTime time);
// Shutdown: the clock hold and the time-lapse end and the weather goes back to
// the game; the menu's rows show the game's own again.
void releaseTimeWeather();
// Start-up: a run that could not give the clock back left it paused.
void releaseGameClock();
// Run by worldTick: keeps the game's clock at the held time.
void clockHoldStep();
