// Frame timing: the first step of every script tick.
#include "camera/frame_timing.h"

#include <cmath>
#include <cstdint>

#include "core/log.h"
#include "game/game_natives.h"

float gameDt = 0.016f;
float wallDt = 0.016f;
FrameTimingState frameTimingState;

void frameTiming() {
    FrameTimingState& s = frameTimingState;
    int32_t frames = gameFrameCount();
    float frameTime = gameFrameTime();
    // A frame longer than 0.1 s counts as 0.1 s: below 10 fps the camera still
    // moves, and one long hitch moves it at most that much.
    if (!(frameTime >= 0.0f)) frameTime = 0;
    if (frameTime > 0.1f) frameTime = 0.1f;

    int64_t delta = (int64_t)frames - s.lastFrames;
    if (s.lastFrames < 0 || delta < 0 || delta > 8) delta = 1;
    s.lastFrames = frames;
    gameDt = std::fmin((float)delta * frameTime, 0.25f);

    double t = secondsSinceStart();
    wallDt = s.previousTime < 0 ? 0.016f : (float)(t - s.previousTime);
    wallDt = wallDt < 0.0f ? 0.0f : (wallDt > 0.1f ? 0.1f : wallDt);
    s.previousTime = t;

    s.statTicks += 1;
    s.statFrames += (int)delta;
    if (s.nextReport == 0) s.nextReport = t + 30;
    if (t >= s.nextReport) {
        logLine("timing: %.2f game frames per script tick (%d ticks, %d frames in 30 s), frame "
                "time %.4f",
                (double)s.statFrames / s.statTicks, s.statTicks, s.statFrames, frameTime);
        s.statTicks = 0;
        s.statFrames = 0;
        s.nextReport = t + 30;
    }
}
