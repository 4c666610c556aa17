// The sequence reader on any bytes: it ends, gives finite values only, and the
// file written from what it read reads back to the same file. The one-pass
// lookup of a keyframe's keys agrees with the lookup of each key.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/log.h"
#include "sequence/key_scanner.h"
#include "sequence/sequence.h"
#include "sequence/sequence_file_text.h"
#include "sequence/vehicle_clip.h"
#include "support/fake_platform.h"

namespace {

bool allFinite(const Sequence& seq) {
    if (!std::isfinite(seq.playbackSpeed)) return false;
    for (const PoseKeyframe& k : seq.poses)
        for (float v : {k.t, k.x, k.y, k.z, k.pitch, k.yaw, k.roll, k.fov, k.locX, k.locY, k.locZ,
                        k.lEntP, k.lEntY, k.lEntR, k.lEpX, k.lEpY, k.lEpZ})
            if (!std::isfinite(v)) return false;
    for (const EffectEvent& e : seq.events)
        if (!std::isfinite(e.t) || !std::isfinite(e.value)) return false;
    return true;
}

void checkOnePassLookup(const char* start, const char* end) {
    static const char* const kNames[] = {"t", "x", "fov", "ease", "lEpZ", "name"};
    static const KeySet keys = makeKeySet(kNames, 6);
    const char* values[6];
    findKeysSequence(start, end, keys, values);
    for (int k = 0; k < 6; k++)
        if (values[k] != findKeySequence(start, end, kNames[k])) __builtin_trap();
}

}  // namespace

// No plug-in folder: nothing is logged to a file on each input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fakeSetModuleFileName("");
    forgetPluginFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact-size heap copy with the NUL the reader is promised, so ASan sees
    // any read past it.
    std::vector<char> text(size + 1, 0);
    if (size) memcpy(text.data(), data, size);
    const char* end = text.data() + size;
    checkOnePassLookup(text.data(), end);

    Sequence first = readSequenceText(text.data(), size);
    if (first.name.empty() || first.name.find('\0') != std::string::npos) __builtin_trap();
    if (!allFinite(first) || !first.poses.empty() && !first.poses[0].lockEntity.isNone())
        __builtin_trap();

    std::string written;
    writeSequenceText(first, 30, {}, written);
    Sequence second = readSequenceText(written.c_str(), written.size());
    std::string again;
    writeSequenceText(second, 30, {}, again);
    if (again != written) __builtin_trap();
    return 0;
}
