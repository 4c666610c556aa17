// The clip reader on any bytes: it ends, every clip it lists has at least two
// samples of finite numbers, a label of at most 31 characters and a mode of
// 0..2, and the clip section written from them reads back to the same text.
// The one-pass lookup of a clip's keys agrees with the lookup of each key.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "clips/clips.h"
#include "core/log.h"
#include "sequence/key_scanner.h"
#include "sequence/sequence.h"
#include "sequence/sequence_file_text.h"
#include "sequence/vehicle_clip.h"
#include "support/fake_platform.h"

namespace {

bool clipIsSound(const VehicleClip& c) {
    if (c.samples.size() < 2 || c.label.size() > 31 || c.mode < 0 || c.mode > 2) return false;
    if (!std::isfinite(c.speed) || !std::isfinite(c.offset)) return false;
    for (const VehicleSample& s : c.samples)
        for (float v : {s.t, s.x, s.y, s.z, s.rotX, s.rotY, s.rotZ})
            if (!std::isfinite(v)) return false;
    return true;
}

void checkOnePassLookup(const char* start, const char* end) {
    static const char* const kNames[] = {"label", "model", "mode", "samples", "clips"};
    static const KeySet keys = makeKeySet(kNames, 5);
    const char* values[5];
    findKeysClip(start, end, keys, values);
    for (int k = 0; k < 5; k++)
        if (values[k] != findKeyClip(start, end, kNames[k])) __builtin_trap();
}

}  // namespace

// No plug-in folder: the reader's log line goes to no file on each input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fakeSetModuleFileName("");
    forgetPluginFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<char> text(size + 1, 0);
    if (size) memcpy(text.data(), data, size);
    checkOnePassLookup(text.data(), text.data() + size);

    SequenceClips section;
    bool found = readClipSection(text.data(), size, section);
    if (!found && !section.clips.empty()) __builtin_trap();
    for (const VehicleClip& c : section.clips)
        if (!clipIsSound(c)) __builtin_trap();
    // Replay samples every clip it read: whatever the numbers, the car is put
    // somewhere finite (times in any order, gaps of nothing, the far ends of float).
    for (const VehicleClip& c : section.clips) {
        const float first = c.samples.front().t, last = c.samples.back().t;
        for (float s : {first - 1, first, (first + last) / 2, last, last + 1,
                        c.samples[c.samples.size() / 2].t + 0.003f}) {
            VehicleSample r = sampleClipAt(c, s);
            for (float v : {r.x, r.y, r.z, r.rotX, r.rotY, r.rotZ})
                if (!std::isfinite(v)) __builtin_trap();
        }
    }

    Sequence carrier;
    carrier.name = "Clips";
    std::string written;
    writeSequenceText(carrier, section.sampleHz, section.clips, written);
    SequenceClips back;
    if (!readClipSection(written.c_str(), written.size(), back)) __builtin_trap();
    std::string again;
    writeSequenceText(carrier, back.sampleHz, back.clips, again);
    if (again != written) __builtin_trap();
    return 0;
}
