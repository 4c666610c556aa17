// The game's world-speed state in its memory, for the one known game build:
// the time-scale fields read for the diagnostic log, and the unpause request
// that ends a full pause. Any thread; every access is a guarded one, so memory
// that cannot be read or written fails the access instead of faulting.
#pragma once

#include <cstdint>

struct ProbeSnapshot {
    uint32_t frameCounters[8];  // 0xFFFFFFFF: that counter could not be read
    float scales[6];            // the game's time-scale entries
    float effectiveScale;
    uint8_t guard;
    uint32_t maxMode;
    float frameTime;  // seconds
};

// Start-up: the probe is on only for the known build (logs why not otherwise).
void setUpTimeScaleProbe(uint32_t gameBuild, const void* gameImageBase);
bool timeScaleProbeOn();
// False when a field after the frame counters cannot be read (out is then zeroed).
bool readProbeSnapshot(ProbeSnapshot* out);
// Writes the game's unpause request; true only when both bytes were written.
bool requestGameUnpause();
// The diagnostic log while "Log World-Speed State" is on: on the input thread,
// each wake, with the ms since the script loop's last tick. At most one reading
// every 250 ms; a line pair when the state changed, the loop stalled or
// resumed, or 2 s passed, and at once when the logging was switched on.
void probeDiagnosticStep(uint64_t msSinceLastTick);
