// The smooth camera driver's 4 ms pass: what its thread costs per wake-up, with
// the game's camera functions standing in as calls that keep their arguments.
// The wake-up jitter of the real thread in the sim is `./quillow bench --driver`.
#include <benchmark/benchmark.h>

#include "camera/camera_settings.h"
#include "camera/flight.h"
#include "camera/rotation_units.h"
#include "camera/smooth_driver.h"
#include "support/fake_platform.h"

namespace {

volatile float g_sink;

void benchBegin(void*) {}
void benchEnd(void*) {}
void benchSetPosition(int32_t, const float* p, int32_t) { g_sink = p[0] + p[1] + p[2]; }
void benchSetRotation(int32_t, const float* r, int32_t, int32_t) { g_sink = r[0] + r[1] + r[2]; }
void benchSetFov(int32_t, float fov) { g_sink = fov; }

const GameCameraFunctions kBenchGame{benchBegin,       benchEnd,    benchSetPosition,
                                     benchSetRotation, benchSetFov, nullptr};

// One pass between two ticks 16 ms apart, extrapolating all three channels.
void BM_SmoothDriverPass(benchmark::State& state) {
    resetSmoothDriver(&kBenchGame, false);
    cameraSettings = CameraSettings{};
    rotationProbe.units = RotationUnitsDegrees;
    smoothDriverSetHandle(1);
    for (uint64_t ms : {500000, 500016}) {
        fakeSetTickMs(ms);
        float x = (float)(ms - 500000) * 0.01f;
        smoothDriverSetPosition(x, x, 2);
        smoothDriverSetRotation(-5, 0, x);
        smoothDriverSetFov(50 + x);
        smoothDriverPublish();
    }
    double now = 500.024;
    for (auto _ : state) smoothDriverPass(now);
    resetSmoothDriver();
}
BENCHMARK(BM_SmoothDriverPass);

// The script's side per tick: the three setters and the publish.
void BM_SmoothDriverHandOver(benchmark::State& state) {
    resetSmoothDriver(&kBenchGame, false);
    smoothDriverSetHandle(1);
    float x = 0;
    for (auto _ : state) {
        x += 0.01f;
        smoothDriverSetPosition(x, x, 2);
        smoothDriverSetRotation(-5, 0, x);
        smoothDriverSetFov(50);
        smoothDriverPublish();
    }
    resetSmoothDriver();
}
BENCHMARK(BM_SmoothDriverHandOver);

}  // namespace

// The IGCS steps of a tick with the Connector connected and no session: the
// session step's hand-over and the camera-tools buffer.
#include "camera/igcs.h"
#include "support/fake_igcs_platform.h"

namespace {

uint8_t g_benchBuffer[84];
bool benchConnect() { return true; }
uint8_t* benchBuffer() { return g_benchBuffer; }

void BM_IgcsTickSteps(benchmark::State& state) {
    resetIgcs();
    fakeSetConnector(true, ConnectorCalls{benchConnect, benchBuffer});
    igcsTick(1000);
    for (auto _ : state) {
        igcsSessionStep();
        igcsTick(2000);
    }
    fakeSetConnector(false);
    resetIgcs();
}
BENCHMARK(BM_IgcsTickSteps);

void BM_IgcsSessionStep(benchmark::State& state) {
    resetIgcs();
    for (auto _ : state) igcsSessionStep();
}
BENCHMARK(BM_IgcsSessionStep);

}  // namespace
