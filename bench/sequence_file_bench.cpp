// Reading a sequence file of 10,000 keyframes (and 200 events), as "Reload
// from Disk" reads each file, beside a JSON library parsing the same text: into
// its own tree, and into a Sequence. The text is what the writer writes. Runs
// on the benchmark's thread.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "sequence/sequence.h"
#include "sequence/sequence_file.h"
#include "sequence/vehicle_clip.h"

namespace {

constexpr int kKeyframes = 10000;
constexpr int kEvents = 200;

// A winding flight with a keyframe every 0.2 s, every number with its decimals.
const std::string& tenThousandKeyframeFile() {
    static const std::string text = [] {
        Sequence seq;
        seq.name = "Bench \"long\" take";
        seq.loop = true;
        seq.playbackSpeed = 1.25f;
        for (int i = 0; i < kKeyframes; i++) {
            float a = 0.013f * (float)i;
            PoseKeyframe k;
            k.t = 0.2f * (float)i;
            k.x = -1234.5f + 800.0f * std::sin(a);
            k.y = 2210.25f + 650.0f * std::cos(0.7f * a);
            k.z = 35.0f + 12.0f * std::sin(3.1f * a);
            k.pitch = -8.0f + 6.0f * std::sin(1.7f * a);
            k.yaw = std::fmod(57.3f * a, 360.0f) - 180.0f;
            k.roll = 2.5f * std::sin(5.0f * a);
            k.fov = 45.0f + 10.0f * std::cos(a);
            k.ease = i % kEaseKindCount;
            k.path = i % 2;
            k.locX = 1.5f * std::sin(a);
            k.lEpY = 10.0f * std::cos(a);
            seq.poses.push_back(k);
        }
        for (int i = 0; i < kEvents; i++)
            seq.events.push_back(EffectEvent{10.0f * (float)i, i % 10, 0.05f * (float)i, i % 3 == 0});
        clearClips();
        std::string out;
        writeSequenceText(seq, out);
        return out;
    }();
    return text;
}

// On a shared machine the least of the repetitions is the one the others
// disturbed least.
double least(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

void reportSize(benchmark::State& state, const std::string& text) {
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
    state.counters["file_MB"] = (double)text.size() / 1e6;
}

void BM_ReadSequenceFile10000(benchmark::State& state) {
    const std::string& text = tenThousandKeyframeFile();
    for (auto _ : state) {
        Sequence seq = readSequenceText(text.c_str(), text.size());
        if (seq.poses.size() != (size_t)kKeyframes) state.SkipWithError("keyframes lost");
        benchmark::DoNotOptimize(seq);
    }
    reportSize(state, text);
}
BENCHMARK(BM_ReadSequenceFile10000)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", least);

void BM_JsonLibraryParse10000(benchmark::State& state) {
    const std::string& text = tenThousandKeyframeFile();
    for (auto _ : state) {
        nlohmann::json tree = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(tree);
    }
    reportSize(state, text);
}
BENCHMARK(BM_JsonLibraryParse10000)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", least);

float number(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_number() ? it->get<float>() : 0.0f;
}

int integer(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_number() ? it->get<int>() : 0;
}

// The same work as the reader: the tree, then a Sequence out of it.
void BM_JsonLibraryParseIntoSequence10000(benchmark::State& state) {
    const std::string& text = tenThousandKeyframeFile();
    for (auto _ : state) {
        nlohmann::json tree = nlohmann::json::parse(text);
        Sequence seq;
        seq.name = tree.value("name", "Untitled");
        seq.loop = integer(tree, "loop") != 0;
        seq.playbackSpeed = number(tree, "playbackSpeed");
        for (const nlohmann::json& p : tree["poses"]) {
            PoseKeyframe k;
            k.t = number(p, "t");
            k.x = number(p, "x");
            k.y = number(p, "y");
            k.z = number(p, "z");
            k.pitch = number(p, "pitch");
            k.yaw = number(p, "yaw");
            k.roll = number(p, "roll");
            k.fov = number(p, "fov");
            k.ease = integer(p, "ease");
            k.path = integer(p, "path");
            k.locX = number(p, "locX");
            k.locY = number(p, "locY");
            k.locZ = number(p, "locZ");
            k.lEntP = number(p, "lEntP");
            k.lEntY = number(p, "lEntY");
            k.lEntR = number(p, "lEntR");
            k.lEpX = number(p, "lEpX");
            k.lEpY = number(p, "lEpY");
            k.lEpZ = number(p, "lEpZ");
            seq.poses.push_back(k);
        }
        for (const nlohmann::json& e : tree["events"])
            seq.events.push_back(EffectEvent{number(e, "t"), integer(e, "kind"), number(e, "value"),
                                             integer(e, "ramp") != 0});
        if (seq.poses.size() != (size_t)kKeyframes) state.SkipWithError("keyframes lost");
        benchmark::DoNotOptimize(seq);
    }
    reportSize(state, text);
}
BENCHMARK(BM_JsonLibraryParseIntoSequence10000)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", least);

}  // namespace
