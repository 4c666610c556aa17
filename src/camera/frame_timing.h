// The game time and wall time of each script tick, read once at its start.
// Script fiber only.
#pragma once

extern float gameDt;  // game seconds of this tick, at most 0.25
extern float wallDt;  // wall seconds of this tick, 0..0.1

struct FrameTimingState {
    int lastFrames = -1;
    double previousTime = -1;  // < 0: no tick yet
    int statTicks = 0, statFrames = 0;
    double nextReport = 0;  // 0: not yet set
};
extern FrameTimingState frameTimingState;

// Reads the game's frame counter and frame time and sets gameDt and wallDt;
// every 30 s logs how many game frames a script tick spans.
void frameTiming();
