// What the HUD add-on costs the game's render threads: the draw callback on a
// command list that draws no HUD and on one that does, beside an empty callback
// of the same signature called the same way (through a pointer, as ReShade
// calls), and a pipeline bind under the shared lock with 10,000 live pipelines,
// from 1 and from 4 threads at once.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "hud_addon/hud_addon.h"
#include "sim_shaders.h"
#include "support/fake_command_list.h"

namespace {

constexpr int kLivePipelines = 10000;
constexpr uint32_t kAllStages = 0x7FFFFFFF;

__attribute__((noinline)) bool emptyDraw(ReShadeApiObject*, uint32_t, uint32_t, uint32_t,
                                         uint32_t) {
    return false;
}

// The command list's private-data read alone, as every draw callback makes it:
// what of the add-on's cost is the stand-in ReShade's.
__attribute__((noinline)) bool readMarkOnly(ReShadeApiObject* list, uint32_t, uint32_t, uint32_t,
                                            uint32_t) {
    uint64_t mark = 0;
    list->slots->getPrivateData(list, kHudMarkKey, &mark);
    return mark == 2;
}

void timeDraws(benchmark::State& state, ReShadeDrawFn callback, bool marked, bool hidden) {
    hudResetForTest();
    hudSetHidden(hidden ? 1 : 0);
    std::vector<uint8_t> code = sim::shaderBytesWithCrc("minimap", sim::kMinimapShaderCrc);
    ReShadeShaderDesc pixel{code.data(), code.size(), nullptr, 0, nullptr, nullptr};
    ReShadePipelineSubobject subobject{kReShadeSubobjectPixelShader, 1, &pixel};
    hudOnInitPipeline(nullptr, 0, 1, &subobject, 1);
    FakeCommandList list;
    hudOnBindPipeline(list.api(), kAllStages, marked ? 1 : 2);
    ReShadeDrawFn volatile call = callback;  // not inlined: ReShade calls through a pointer
    for (auto _ : state) benchmark::DoNotOptimize(call(list.api(), 3, 1, 0, 0));
    hudResetForTest();
}

void BM_DrawCallbackEmpty(benchmark::State& state) { timeDraws(state, emptyDraw, false, false); }
void BM_DrawCallbackPrivateDataReadOnly(benchmark::State& state) {
    timeDraws(state, readMarkOnly, true, false);
}
void BM_DrawCallbackUnmarkedList(benchmark::State& state) {
    timeDraws(state, hudOnDraw, false, true);
}
void BM_DrawCallbackHudListCounted(benchmark::State& state) {
    timeDraws(state, hudOnDraw, true, false);
}
void BM_DrawCallbackHudListCancelled(benchmark::State& state) {
    timeDraws(state, hudOnDraw, true, true);
}
BENCHMARK(BM_DrawCallbackEmpty);
BENCHMARK(BM_DrawCallbackPrivateDataReadOnly);
BENCHMARK(BM_DrawCallbackUnmarkedList);
BENCHMARK(BM_DrawCallbackHudListCounted);
BENCHMARK(BM_DrawCallbackHudListCancelled);

// Each thread binds on a list of its own, walking the live pipelines.
void BM_BindPipelineWith10000Live(benchmark::State& state) {
    if (state.thread_index() == 0) {
        hudResetForTest();
        for (int i = 0; i < kLivePipelines; i++) {
            std::vector<uint8_t> code = sim::shaderBytesWithCrc(
                "ps" + std::to_string(i), i % 100 ? 0x1000u + i : sim::kCashShaderCrc);
            ReShadeShaderDesc pixel{code.data(), code.size(), nullptr, 0, nullptr, nullptr};
            ReShadePipelineSubobject subobject{kReShadeSubobjectPixelShader, 1, &pixel};
            hudOnInitPipeline(nullptr, 0, 1, &subobject, 0x10000 + (uint64_t)i);
        }
    }
    FakeCommandList list;
    uint64_t next = (uint64_t)state.thread_index() * 997;
    for (auto _ : state) {
        hudOnBindPipeline(list.api(), kAllStages, 0x10000 + next);
        next = next + 7 < kLivePipelines ? next + 7 : next + 7 - kLivePipelines;
    }
    benchmark::DoNotOptimize(list.privateData(kHudMarkKey));
}
BENCHMARK(BM_BindPipelineWith10000Live)->Threads(1)->Threads(4)->UseRealTime();

}  // namespace
