// What a render to images costs the game per frame: one render tick (timing,
// input, playback, world, time and weather, the panel) with the frame
// callback's list hand-over as its frame wait. Natives are answered by a host
// that does nothing, and no capture add-on encodes anything, so the figure is
// the plug-in's own CPU. Runs on the benchmark's thread.
#include <benchmark/benchmark.h>

#include <cmath>

#include "alloc_count.h"
#include "bench_plugin.h"
#include "app/main_loop.h"
#include "app/plugin.h"
#include "camera/camera.h"
#include "camera/flight.h"
#include "camera/rotation_units.h"
#include "input/input.h"
#include "input/pad.h"
#include "overlay/draw.h"
#include "render/capture_channel.h"
#include "render/render.h"
#include "sequence/playback.h"
#include "sequence/sequence.h"
#include "sim_host.h"
#include "support/fake_draw.h"
#include "support/fake_input.h"
#include "support/fake_platform.h"
#include "support/fake_render_platform.h"

namespace {

// The frame callback around the render tick's wait: the list handed over.
void handOverFrame() {
    drawOverlayNotifications();
    publishOverlayList();
    clearOverlayList();
}

void setUpRender() {
    // As the tick benchmarks set the game up, whichever runs first.
    static bool done = [] {
        loadPluginForBench();
        return true;
    }();
    (void)done;
    setRenderHooks(RenderHooks{handOverFrame, nullptr, runRenderFrameSteps});
}

// A 100-keyframe spline sequence playing, as a render plays it.
void playLongSequence() {
    rotationProbe.units = RotationUnitsDegrees;
    setCameraMode(CameraModeSequence);
    Sequence& s = ensureSequence();
    s.poses.clear();
    for (int i = 0; i < 100; i++) {
        PoseKeyframe k;
        k.t = (float)i * 0.5f;
        k.x = 6.0f * std::sin((float)i * 0.35f);
        k.y = (float)i * 2.0f;
        k.z = 10.0f;
        k.yaw = (float)(i * 37 % 360) - 180.0f;
        k.path = PathSpline;
        s.poses.push_back(k);
    }
    seekPlayhead(10);
    startPlayback();
}

// Ticks at the render's creeping scale (0) and at its advancing scale with the
// flush mark (1); the do-nothing host gives no game time, so the playhead holds.
void BM_RenderTick(benchmark::State& state) {
    setUpRender();
    playLongSequence();
    bool flush = state.range(0) == 1;
    float scale = flush ? 0.5f : 0.01f;
    for (int i = 0; i < 200; i++) runRenderTick(scale, flush, i, 300);
    AllocCount before = allocCountNow();
    int frame = 0;
    for (auto _ : state) runRenderTick(scale, flush, frame++ % 300, 300);
    AllocCount after = allocCountNow();
    double ticks = state.iterations() ? (double)state.iterations() : 1.0;
    state.counters["allocs/tick"] = (double)(after.allocations - before.allocations) / ticks;
    if (!isPlaying()) state.SkipWithError("the sequence stopped playing");
    stopPlayback();
    leaveCameraModes();
    connectSubsystems();
}
BENCHMARK(BM_RenderTick)->Arg(0)->Arg(1);

// One capture request posted and its answer looked for, as each sample does.
void BM_CaptureRequest(benchmark::State& state) {
    fakeResetCaptureChannel();
    forgetCaptureChannel();
    openCaptureChannel();
    CaptureChannel& c = fakeCaptureChannel();
    const char* path = "C:\\Games\\mods\\Quillow_Captures\\render_0001\\frame_000123.png";
    for (auto _ : state) {
        uint32_t request = postCaptureRequest(c, path, 1, 0);
        benchmark::DoNotOptimize(captureAnswered(c, request));
    }
}
BENCHMARK(BM_CaptureRequest);

}  // namespace
