// Random edits of a written sequence file (and of its Explorer copy), then a
// reload, a select of every sequence and switches: the folder's bytes are
// exactly as they were. When the input says so, the user then changes the
// edited sequence and switches away: its old bytes are still on disk, in its
// .bak, unless they were what the writer makes of what was read; the other
// files stay as they were.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "core/log.h"
#include "sequence/playback.h"
#include "sequence/sequence.h"
#include "sequence/sequence_file.h"
#include "sequence/vehicle_clip.h"
#include "support/fake_platform.h"

namespace fs = std::filesystem;

namespace {

std::string folder() { return fakePluginFolder() + "Quillow_Sequences"; }
std::string pathOf(const char* file) { return folder() + fakePluginFolder().back() + file; }

void putFile(const char* file, const std::string& bytes) {
    std::ofstream out(pathOf(file), std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::map<std::string, std::string> filesInFolder() {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder())) {
        std::ifstream in(entry.path(), std::ios::binary);
        files[entry.path().filename().string()] =
            std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

// A sequence as the program writes it: keyframes, an event and a clip.
std::string writtenFile(const char* name) {
    Sequence seq;
    seq.name = name;
    seq.loop = true;
    for (int i = 0; i < 4; i++) {
        PoseKeyframe k;
        k.t = (float)i;
        k.x = 1.5f * (float)i;
        k.fov = 40;
        k.ease = i % 3;
        seq.poses.push_back(k);
    }
    seq.events.push_back(EffectEvent{1, 2, 0.5f, true});
    VehicleClip clip;
    clip.label = "Car";
    clip.model = 0x1234;
    for (int i = 0; i < 9; i++)
        clip.samples.push_back(VehicleSample{(float)i, (float)i, 2, 3, 0, 0, 10.0f * (float)i});
    std::string text;
    writeSequenceText(seq, 30, {clip}, text);
    return text;
}

// The input after its first byte: edits of four bytes each (what, where in
// two bytes, which byte) on the written text.
std::string editedFile(const uint8_t* data, size_t size, const std::string& base) {
    std::string text = base;
    for (size_t i = 1; i + 4 <= size; i += 4) {
        size_t at = ((size_t)data[i + 1] << 8 | data[i + 2]) % (text.size() + 1);
        char byte = (char)data[i + 3];
        switch (data[i] % 3) {
        case 0:
            if (at < text.size()) text[at] = byte;
            break;
        case 1: text.insert(text.begin() + (std::ptrdiff_t)at, byte); break;
        default:
            if (at < text.size()) text.erase(at, 1 + data[i + 3] % 8);
            break;
        }
    }
    return text;
}

int indexOfFile(const std::string& path) {
    for (size_t i = 0; i < sequenceList.size(); i++)
        if (sequenceList[i].file.path == path) return (int)i;
    return -1;
}

void check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string shot = writtenFile("Shot"), other = writtenFile("Other");
    std::error_code ignored;
    fs::remove_all(folder(), ignored);
    fs::create_directories(folder());
    const std::string edited = editedFile(data, size, shot);
    putFile("Shot.json", edited);
    putFile("Shot - Copy.json", edited);
    putFile("Other.json", other);
    const auto before = filesInFolder();

    loadSequencesFromDisk();
    for (size_t i = 0; i < sequenceList.size(); i++) check(selectSequence((int)i));
    check(newSequence(nullptr));
    check(selectSequence(0));
    check(filesInFolder() == before);
    if (size == 0 || !(data[0] & 1) || edited.empty()) return 0;

    // The user changes the edited sequence and switches away.
    int index = indexOfFile(pathOf("Shot.json"));
    check(index >= 0);
    check(selectSequence(index));
    PoseKeyframe k;
    k.t = 99;
    sequenceList[(size_t)index].poses.push_back(k);
    check(newSequence(nullptr));

    Sequence read = readSequenceText(edited.c_str(), edited.size());
    SequenceClips clips;
    readClipSection(edited.c_str(), edited.size(), clips);
    std::string writtenOfRead;
    writeSequenceText(read, clips.sampleHz, clips.clips, writtenOfRead);
    auto after = filesInFolder();
    check(after["Shot - Copy.json"] == edited && after["Other.json"] == other);
    check(after.count("Shot - Copy.json.bak") == 0 && after.count("Other.json.bak") == 0);
    if (edited == writtenOfRead)
        check(after.count("Shot.json.bak") == 0);
    else
        check(after.count("Shot.json.bak") == 1 && after["Shot.json.bak"] == edited);
    std::string now;
    writeSequenceText(sequenceList[(size_t)index], clips.sampleHz, clips.clips, now);
    check(after["Shot.json"] == now);
    return 0;
}
