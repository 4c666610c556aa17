// What one evaluation of a long sequence costs: the pose of a 1,000-keyframe
// spline sequence at times spread over its length, as playback and the frame
// renderer ask for it every tick. No natives: the keyframes ride no entity, or
// ride one answered by a table. Runs on the benchmark's thread.
#include <benchmark/benchmark.h>

#include "alloc_count.h"
#include "sequence/sequence.h"

namespace {

constexpr int kKeyframes = 1000;
constexpr int kTimes = 997;  // prime, so the times do not fall in step with the keyframes

// A winding closed loop, a keyframe every 0.4 s, every segment a spline.
Sequence longSplineSequence(bool locked) {
    Sequence seq;
    seq.name = "Bench";
    seq.loop = true;
    for (int i = 0; i < kKeyframes; i++) {
        PoseKeyframe k;
        k.t = 0.4f * i;
        k.x = 30.0f * (float)(i % 7);
        k.y = 5.0f * (float)i;
        k.z = 20.0f + (float)(i % 3);
        k.pitch = -10.0f + (float)(i % 5);
        k.yaw = (float)((i * 37) % 360) - 180.0f;
        k.fov = 40.0f + (float)(i % 4);
        k.ease = i % kEaseKindCount;
        k.path = PathSpline;
        if (locked) k.lockEntity = EntityHandle{0x1001, 0x7};
        seq.poses.push_back(k);
    }
    PoseKeyframe closing = seq.poses.front();
    closing.t = 0.4f * kKeyframes;
    seq.poses.push_back(closing);
    return seq;
}

// One entity that stands still: the cost of the lock arithmetic without the game's.
bool anyExists(EntityHandle) { return true; }
Vector3 carPosition(EntityHandle) { return Vector3{100, 50, 0}; }
Vector3 carRotation(EntityHandle) { return Vector3{0, 0, 30}; }
Vector3 carToWorld(EntityHandle, Vector3 o) { return Vector3{o.x + 100, o.y + 50, o.z}; }
Vector3 worldToCar(EntityHandle, Vector3 w) { return Vector3{w.x - 100, w.y - 50, w.z}; }
const EntityView kStandingCar = {anyExists, carPosition, carRotation, carToWorld, worldToCar};

void timeEvaluations(benchmark::State& state, const Sequence& seq, const EntityView& view,
                     bool rigid) {
    float times[kTimes];
    float length = seq.poses.back().t;
    for (int i = 0; i < kTimes; i++) times[i] = length * (float)i / (float)(kTimes - 1);
    SequencePose pose;
    int next = 0;
    AllocCount before = allocCountNow();
    for (auto _ : state) {
        evaluateSequence(times[next], seq, view, rigid, pose);
        benchmark::DoNotOptimize(pose);
        next = next + 1 < kTimes ? next + 1 : 0;
    }
    AllocCount after = allocCountNow();
    double evaluations = state.iterations() ? (double)state.iterations() : 1.0;
    state.counters["allocs/eval"] = (double)(after.allocations - before.allocations) / evaluations;
}

void BM_EvaluateSpline1000(benchmark::State& state) {
    static const Sequence seq = longSplineSequence(false);
    timeEvaluations(state, seq, gameEntities(), false);
}
BENCHMARK(BM_EvaluateSpline1000);

// Every keyframe riding one car, rigidly: four resolves through the view each time.
void BM_EvaluateSpline1000Locked(benchmark::State& state) {
    static const Sequence seq = longSplineSequence(true);
    timeEvaluations(state, seq, kStandingCar, true);
}
BENCHMARK(BM_EvaluateSpline1000Locked);

}  // namespace
