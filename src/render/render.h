// Render to images: the active sequence played in slow motion inside one tick
// of the main loop, each output frame saved by the capture add-on through the
// capture channel. Script fiber only.
#pragma once

#include <cstdint>

bool isRendering();
float renderTimeScale();  // the render's world speed while it runs

// --- Capture channel ------------------------------------------------------------
// Maps the channel (no-op once mapped): at start-up and at each render start.
void openCaptureChannel();
bool isCaptureAddonRunning();  // mapped, and the add-on says it is there
// Forgets the mapping, so that the next open maps it again. For tests.
void forgetCaptureChannel();

// --- Starting -----------------------------------------------------------------------
void requestRender();  // the page's "Start Render"; runs on the next main-loop tick
bool renderRequested();
// Main loop, each tick before the camera step: runs a requested render.
void renderIfRequested();
// The whole render; returns when it is done, cancelled or failed.
void runRender();

// What the render needs from the layers above it, handed in at start-up.
struct RenderHooks {
    void (*waitFrame)() = nullptr;  // ends each render tick: the script waits for the next frame
    // The smooth camera driver stands still; may be null.
    void (*pauseCameraDriver)(bool paused) = nullptr;
    // The main loop's reduced tick, the frame's steps a render tick runs: it
    // calls the three below at their places.
    void (*frameSteps)() = nullptr;
};
void setRenderHooks(const RenderHooks& hooks);
// Shutdown: a render that runs ends at its next tick, as a cancel does.
void stopRenderForShutdown();

// --- Frame plan -----------------------------------------------------------------------
struct RenderPlan {
    float speed;    // the sequence's playback speed, 1 when not above 0.0001
    float fps;      // 30 when below 1
    float start, end;  // timeline seconds
    int frames;
    float spacing;  // timeline seconds between two output frames
};
// The frames a render of a sequence of `duration` seconds makes, from the
// speed, the [Render] Fps and the render start and end times (end 0 = to the end).
RenderPlan planRender(float duration, float speed, float fps, float startTime, float endTime);
// The render start and end times of the page, kept while the program runs.
struct RenderRange {
    float start = 0;
    float end = 0;  // 0: to the end
};
extern RenderRange renderRange;
// The slow-motion scale a render starts with (used with blur only).
float initialRenderScale(float spacing, int flushFrames, int blurSamples);
// With blur, after each frame: the scale that makes the flush and the samples
// take 0.4 to 0.85 of a frame's timeline time.
float adaptRenderScale(float scale, float timelinePassed, float spacing);

// One render tick (scale, "  *" mark, frame k of n in the panel); true when the
// user asked to cancel in it. The benchmarks time it.
bool runRenderTick(float scale, bool marked, int frame, int frames);

// The render's parts of its tick, for the main loop's reduced tick.
struct CameraContext;
CameraContext renderCameraContext();  // what playback may know while rendering
// The time-lapse's clock after this tick's game time (gameDt): once a tick,
// after the frame timing.
uint32_t renderClockAfterFrame();
void drawRenderPanel();  // the frame count of the running render
