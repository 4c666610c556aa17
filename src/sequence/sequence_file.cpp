// Sequence files: the writer's fixed layout, the reader over the key scanner,
// and the file operations around them. Script fiber only. Numbers are written
// and read without the C locale, so a game that changes it cannot change the
// files; nothing read from a file can make a value NaN or infinite.
#include "sequence/sequence_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "core/log.h"
#include "core/platform.h"
#include "sequence/key_scanner.h"
#include "sequence/playback.h"
#include "sequence/sequence.h"
#include "sequence/vehicle_clip.h"

// Bounds on what one file may make, far beyond any file the program writes
// (a written keyframe takes some 250 bytes), so that junk cannot exhaust memory.
constexpr size_t kSequenceFileMax = 64u << 20;
constexpr size_t kKeyframesMax = 1000000;
constexpr size_t kEventsMax = 1000000;
constexpr int kClipsMax = 10000;
constexpr size_t kFileStemMax = 127;  // characters of a name that make its file name

// --- Writer ---------------------------------------------------------------------

static void put(std::string& out, const char* text) { out += text; }

// "%.Nf" of the value as the C locale prints it; a value that is not finite
// (never one read from a file) is written as 0.
static void putFixed(std::string& out, float v, int decimals) {
    char buffer[64];  // a float's fixed form is at most 39 digits, point, sign, decimals
    if (!std::isfinite(v)) v = 0;
    std::to_chars_result r =
        std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, decimals);
    if (r.ec != std::errc()) {
        out += '0';
        return;
    }
    out.append(buffer, r.ptr);
}

static void putInt(std::string& out, long long v) {
    char buffer[24];
    std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, v);
    out.append(buffer, r.ptr);
}

static void putFlag(std::string& out, bool v) { out += v ? '1' : '0'; }

// "0x%016llX".
static void putModel(std::string& out, uint64_t model) {
    static const char kDigits[] = "0123456789ABCDEF";
    out += "0x";
    for (int shift = 60; shift >= 0; shift -= 4) out += kDigits[(model >> shift) & 0xF];
}

static void putEscapedName(std::string& out, const std::string& name) {
    for (char c : name) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
}

// Labels are written as they stand, with quotes and backslashes left out.
static void putLabel(std::string& out, const std::string& label) {
    for (char c : label)
        if (c != '"' && c != '\\') out += c;
}

static void putKeyframe(std::string& out, const PoseKeyframe& k) {
    const float before[8] = {k.t, k.x, k.y, k.z, k.pitch, k.yaw, k.roll, k.fov};
    static const char* const kBeforeKeys[8] = {"{\"t\":",      ",\"x\":",   ",\"y\":",
                                               ",\"z\":",      ",\"pitch\":", ",\"yaw\":",
                                               ",\"roll\":",   ",\"fov\":"};
    for (int i = 0; i < 8; i++) {
        put(out, kBeforeKeys[i]);
        putFixed(out, before[i], 3);
    }
    put(out, ",\"ease\":");
    putInt(out, k.ease);
    put(out, ",\"path\":");
    putInt(out, k.path);
    put(out, ",\"locked\":");
    putFlag(out, !k.lockEntity.isNone());
    const float lock[9] = {k.locX, k.locY, k.locZ, k.lEntP, k.lEntY, k.lEntR, k.lEpX, k.lEpY, k.lEpZ};
    static const char* const kLockKeys[9] = {",\"locX\":",  ",\"locY\":",  ",\"locZ\":",
                                             ",\"lEntP\":", ",\"lEntY\":", ",\"lEntR\":",
                                             ",\"lEpX\":",  ",\"lEpY\":",  ",\"lEpZ\":"};
    for (int i = 0; i < 9; i++) {
        put(out, kLockKeys[i]);
        putFixed(out, lock[i], 3);
    }
    out += '}';
}

static void putEvent(std::string& out, const EffectEvent& e) {
    put(out, "{\"t\":");
    putFixed(out, e.t, 3);
    put(out, ",\"kind\":");
    putInt(out, e.kind);
    put(out, ",\"value\":");
    putFixed(out, e.value, 4);
    put(out, ",\"ramp\":");
    putFlag(out, e.ramp);
    out += '}';
}

static void putSamples(std::string& out, const std::vector<VehicleSample>& samples) {
    for (size_t i = 0; i < samples.size(); i++) {
        const VehicleSample& s = samples[i];
        if (i > 0) out += ',';
        const float position[4] = {s.t, s.x, s.y, s.z};
        for (int j = 0; j < 4; j++) {
            if (j > 0) out += ',';
            putFixed(out, position[j], 3);
        }
        const float rotation[3] = {s.rotX, s.rotY, s.rotZ};
        for (float r : rotation) {
            out += ',';
            putFixed(out, r, 2);
        }
        if (i % 8 == 7) put(out, "\n      ");
    }
}

static void putClip(std::string& out, const VehicleClip& c) {
    put(out, "{\"label\":\"");
    putLabel(out, c.label);
    put(out, "\",\"model\":\"");
    putModel(out, c.model);
    put(out, "\",\"enabled\":");
    putFlag(out, c.enabled);
    put(out, ",\"speed\":");
    putFixed(out, c.speed, 4);
    put(out, ",\"offset\":");
    putFixed(out, c.offset, 3);
    put(out, ",\"lights\":");
    putInt(out, c.lights);
    put(out, ",\"engine\":");
    putFlag(out, c.engine);
    put(out, ",\"mode\":");
    putInt(out, c.mode);
    put(out, ",\n     \"samples\":[");
    putSamples(out, c.samples);
    put(out, "]}");
}

void writeSequenceText(const Sequence& seq, std::string& out) {
    out.clear();
    out.reserve(512 + seq.poses.size() * 300 + seq.events.size() * 64);
    put(out, "{\n  \"version\": 1,\n  \"name\": \"");
    putEscapedName(out, seq.name);
    put(out, "\",\n  \"loop\": ");
    putFlag(out, seq.loop);
    put(out, ",\n  \"playbackSpeed\": ");
    putFixed(out, seq.playbackSpeed, 4);
    put(out, ",\n  \"poses\": [\n");
    for (size_t i = 0; i < seq.poses.size(); i++) {
        put(out, "    ");
        putKeyframe(out, seq.poses[i]);
        put(out, i + 1 < seq.poses.size() ? ",\n" : "\n");
    }
    put(out, "  ],\n  \"events\": [\n");
    for (size_t i = 0; i < seq.events.size(); i++) {
        put(out, "    ");
        putEvent(out, seq.events[i]);
        put(out, i + 1 < seq.events.size() ? ",\n" : "\n");
    }
    put(out, "  ],\n  \"sampleHz\": ");
    putInt(out, clipSampleHz);
    put(out, ",\n  \"clips\": [\n");
    for (size_t i = 0; i < clipList.size(); i++) {
        put(out, "    ");
        putClip(out, clipList[i]);
        put(out, i + 1 < clipList.size() ? ",\n" : "\n");
    }
    put(out, "  ],\n  \"game\": \"ViceHook\"\n}\n");
}

// --- Sequence reader ----------------------------------------------------------------
// text[length] is a NUL; `end` below is always text + length.

// The name after its opening quote: up to the next unescaped quote, a NUL or
// the end; a backslash takes the next character as it is.
static std::string readName(const char* p, const char* end) {
    std::string name;
    while (p < end && *p != '"' && *p != 0) {
        if (*p == '\\' && p + 1 < end && p[1] != 0) p++;
        name += *p++;
    }
    return name;
}

// Calls readObject(open, close) for each "{...}" of the list that starts at the
// first '[' from p: a NUL or ']' ends the list, as does a '{' without a '}'.
template <typename ReadObject>
static void walkSequenceList(const char* p, const char* end, ReadObject readObject) {
    if (!p) return;
    p = (const char*)memchr(p, '[', (size_t)(end - p));
    if (!p) return;
    for (p++; p < end;) {
        p = skipBlanks(p, end);
        if (p >= end || *p == 0 || *p == ']') return;
        if (*p != '{') {
            p++;
            continue;
        }
        const char* close = (const char*)memchr(p + 1, '}', (size_t)(end - p - 1));
        if (!close || !readObject(p, close)) return;
        p = close + 1;
    }
}

// In the order the writer writes them, so that each key is the one the
// lookup tries first.
static const char* const kPoseKeyNames[] = {"t",    "x",    "y",     "z",     "pitch",
                                            "yaw",  "roll", "fov",   "ease",  "path",
                                            "locX", "locY", "locZ",  "lEntP", "lEntY",
                                            "lEntR", "lEpX", "lEpY", "lEpZ"};
static const KeySet kPoseKeys = makeKeySet(kPoseKeyNames, 19);
constexpr int kEaseKey = 8, kPathKey = 9;
static float PoseKeyframe::* const kPoseFloats[19] = {
    &PoseKeyframe::t,     &PoseKeyframe::x,     &PoseKeyframe::y,     &PoseKeyframe::z,
    &PoseKeyframe::pitch, &PoseKeyframe::yaw,   &PoseKeyframe::roll,  &PoseKeyframe::fov,
    nullptr,              nullptr,              &PoseKeyframe::locX,  &PoseKeyframe::locY,
    &PoseKeyframe::locZ,  &PoseKeyframe::lEntP, &PoseKeyframe::lEntY, &PoseKeyframe::lEntR,
    &PoseKeyframe::lEpX,  &PoseKeyframe::lEpY,  &PoseKeyframe::lEpZ};

// Every field a key of the object does not give is 0, fov included; a lock's
// entity is never in a file.
static PoseKeyframe readKeyframe(const char* open, const char* close, const char* end) {
    const char* values[19];
    findKeysSequence(open, close, kPoseKeys, values);
    PoseKeyframe k;
    for (int i = 0; i < 19; i++)
        if (kPoseFloats[i]) k.*kPoseFloats[i] = values[i] ? readNumber(values[i], end) : 0.0f;
    k.ease = values[kEaseKey] ? readInt(values[kEaseKey], end) : 0;
    k.path = values[kPathKey] ? readInt(values[kPathKey], end) : 0;
    return k;
}

static const char* const kEventKeyNames[] = {"t", "kind", "value", "ramp"};
static const KeySet kEventKeys = makeKeySet(kEventKeyNames, 4);

static EffectEvent readEvent(const char* open, const char* close, const char* end) {
    const char* values[4];
    findKeysSequence(open, close, kEventKeys, values);
    EffectEvent e;
    e.t = values[0] ? readNumber(values[0], end) : 0.0f;
    e.kind = values[1] ? readInt(values[1], end) : 0;
    e.value = values[2] ? readNumber(values[2], end) : 0.0f;
    e.ramp = values[3] && readInt(values[3], end) != 0;
    return e;
}

// Stable, so that entries sharing a time keep their file order and a file
// written from what was read writes again the same. A written file is sorted
// already.
template <typename Entry>
static void sortByTime(std::vector<Entry>& entries) {
    auto earlier = [](const Entry& a, const Entry& b) { return a.t < b.t; };
    if (!std::is_sorted(entries.begin(), entries.end(), earlier))
        std::stable_sort(entries.begin(), entries.end(), earlier);
}

Sequence readSequenceText(const char* text, size_t length) {
    const char* end = text + length;
    Sequence seq;  // no name, no loop, speed 1, nothing in it
    const char* name = findKeySequence(text, end, "name");
    if (name && *name == '"') seq.name = readName(name + 1, end);
    if (seq.name.empty()) seq.name = "Untitled";
    if (const char* loop = findKeySequence(text, end, "loop")) seq.loop = readInt(loop, end) != 0;
    if (const char* speed = findKeySequence(text, end, "playbackSpeed"))
        seq.playbackSpeed = readNumber(speed, end);

    walkSequenceList(findKeySequence(text, end, "poses"), end, [&](const char* o, const char* c) {
        seq.poses.push_back(readKeyframe(o, c, end));
        return seq.poses.size() < kKeyframesMax;
    });
    walkSequenceList(findKeySequence(text, end, "events"), end, [&](const char* o, const char* c) {
        seq.events.push_back(readEvent(o, c, end));
        return seq.events.size() < kEventsMax;
    });
    sortByTime(seq.poses);
    sortByTime(seq.events);
    return seq;
}

// --- Clip reader ------------------------------------------------------------------------

static const char* const kClipKeyNames[] = {"label",  "model",  "enabled", "speed",  "offset",
                                            "lights", "engine", "mode",    "samples"};
static const KeySet kClipKeys = makeKeySet(kClipKeyNames, 9);

// The label after its opening quote: at most 31 characters up to a quote, a
// NUL or the object's end, taken as they stand.
static std::string readLabel(const char* p, const char* close) {
    const char* stop = p;
    while (stop < close && *stop != '"' && *stop != 0 && stop - p < kClipLabelMax) stop++;
    return std::string(p, stop);
}

// Numbers from after the '[' to a ']', a token that is no number, or the
// object's end, seven to a sample; an incomplete sample at the end is dropped.
static void readSamples(const char* p, const char* close, std::vector<VehicleSample>& out) {
    float group[7];
    int filled = 0;
    while (p < close) {
        p = skipBlanks(p, close);
        if (p >= close || *p == ']') break;
        if (*p == ',') {
            p++;
            continue;
        }
        const char* next = readNumberToken(p, close, &group[filled]);
        if (!next) break;
        p = next;
        if (++filled == 7) {
            out.push_back(VehicleSample{group[0], group[1], group[2], group[3], group[4], group[5],
                                        group[6]});
            filled = 0;
        }
    }
}

static VehicleClip readClip(const char* open, const char* close, const char* end) {
    const char* values[9];
    findKeysClip(open, close, kClipKeys, values);
    VehicleClip c;
    // A value may be the object's end, its '}'.
    if (values[0] && *values[0] == '"') c.label = readLabel(values[0] + 1, close);
    if (values[1] && *values[1] == '"') c.model = readUnsigned(values[1] + 1, end);
    if (values[2]) c.enabled = readInt(values[2], end) != 0;
    if (values[3]) c.speed = readNumber(values[3], end);
    if (values[4]) c.offset = readNumber(values[4], end);
    if (values[5]) c.lights = readInt(values[5], end);
    if (values[6]) c.engine = readInt(values[6], end) != 0;
    if (values[7]) c.mode = std::clamp(readInt(values[7], end), 0, 2);
    if (values[8] && *values[8] == '[') readSamples(values[8] + 1, close, c.samples);
    return c;
}

bool readClipSection(const char* text, size_t length) {
    const char* end = text + length;
    clearClips();
    if (const char* hz = findKeyClip(text, end, "sampleHz")) clipSampleHz = readInt(hz, end);
    const char* p = findKeyClip(text, end, "clips");
    if (!p || p >= end || *p != '[') return false;
    for (p++; p < end && clipCount() < kClipsMax;) {
        p = skipBlanks(p, end);
        if (p >= end || *p == ']') break;
        if (*p != '{') {
            p++;
            continue;
        }
        const char* close = (const char*)memchr(p + 1, '}', (size_t)(end - p - 1));
        if (!close) break;
        VehicleClip clip = readClip(p, close, end);
        if (clip.samples.size() >= 2) addClip(std::move(clip));
        p = close + 1;
    }
    logLine("vehicle clips: %d loaded (ghosts spawn on use)", clipCount());
    return true;
}

// --- Names and paths ------------------------------------------------------------------

// The file name of a sequence, without ".json": its first 127 characters,
// each letter, digit, space, '-' and '_' kept and any other made '_'.
static std::string fileStem(const std::string& name) {
    std::string stem = name.substr(0, kFileStemMax);
    for (char& c : stem) {
        bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == ' ' || c == '-' || c == '_';
        if (!kept) c = '_';
    }
    return stem;
}

// The system's file names ignore case.
static bool sameFileStem(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = (char)(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = (char)(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

static bool fileNameTaken(const std::string& name) {
    std::string stem = fileStem(name);
    for (const Sequence& s : sequenceList)
        if (sameFileStem(fileStem(s.name), stem)) return true;
    return false;
}

// "base N", with the base cut (at a character boundary of UTF-8 text) so that
// the number stays inside the file name.
static std::string numberedName(const std::string& base, int n) {
    std::string suffix = " " + std::to_string(n);
    size_t keep = std::min(base.size(), kFileStemMax - suffix.size());
    while (keep > 0 && keep < base.size() && ((unsigned char)base[keep] & 0xC0) == 0x80) keep--;
    return base.substr(0, keep) + suffix;
}

// The base itself when no sequence of the list has its file name, else the
// first free "base 2", "base 3", ...: among the list's count + 2 numbers one
// is free.
static std::string firstFreeName(const std::string& base) {
    if (!fileNameTaken(base)) return base;
    int last = (int)sequenceList.size() + 3;
    for (int n = 2; n < last; n++) {
        std::string name = numberedName(base, n);
        if (!fileNameTaken(name)) return name;
    }
    return numberedName(base, last);
}

std::string nextSequenceName() {
    int first = (int)sequenceList.size() + 1;
    for (int n = first; n <= first + (int)sequenceList.size(); n++) {
        std::string name = "Sequence " + std::to_string(n);
        if (!fileNameTaken(name)) return name;
    }
    return "Sequence " + std::to_string(first + (int)sequenceList.size() + 1);
}

// "<plug-in folder>Quillow_Sequences"; "" when the plug-in folder is unknown,
// and then no sequence file is read or written.
static std::string sequenceFolder() {
    std::string folder = pluginFolder();
    return folder.empty() ? folder : folder + "Quillow_Sequences";
}

// The plug-in folder's own separator: '\' on Windows.
static char pathSeparator() {
    const char* folder = pluginFolder();
    size_t n = strlen(folder);
    return n > 0 ? folder[n - 1] : '\\';
}

std::string sequenceFilePath(const std::string& name) {
    std::string folder = sequenceFolder();
    if (folder.empty()) return folder;
    platformCreateFolder(folder.c_str());
    return folder + pathSeparator() + fileStem(name) + ".json";
}

// --- Files ------------------------------------------------------------------------------

static const char* stepFailure(FileStep step) {
    switch (step) {
        case FileStepCreate: return "cannot create the temporary file";
        case FileStepWrite: return "cannot write the temporary file";
        case FileStepFlush: return "cannot flush the temporary file to the disk";
        case FileStepMove: return "cannot move the temporary file over it";
        default: return "unknown failure";
    }
}

bool saveSequence(int index) {
    if (index < 0 || index >= (int)sequenceList.size()) return false;
    const Sequence& seq = sequenceList[(size_t)index];
    if (seq.poses.empty() && seq.events.empty() && clipList.empty()) return true;
    std::string path = sequenceFilePath(seq.name);
    if (path.empty()) {
        logLine("sequence: not saved: the plug-in folder is unknown");
        return false;
    }
    std::string text;
    writeSequenceText(seq, text);
    int error = 0;
    FileStep failed = platformReplaceFile(path.c_str(), text.data(), text.size(), &error);
    if (failed == FileStepNone) return true;
    logLine("sequence: not saved to %s: %s (error %d)", path.c_str(), stepFailure(failed), error);
    return false;
}

// Reads the whole file; false when it cannot be read.
static bool readSequenceFile(const std::string& path, std::string& text) {
    if (platformReadFile(path.c_str(), kSequenceFileMax, text)) return true;
    if (platformFileExists(path.c_str()))
        logLine("sequence: skipped %s: unreadable or over %d MB", path.c_str(),
                (int)(kSequenceFileMax >> 20));
    return false;
}

void loadSequencesFromDisk() {
    clearClips();
    sequenceList.clear();
    activeSequenceIndex = -1;
    std::string folder = sequenceFolder();
    if (!folder.empty()) {
        platformCreateFolder(folder.c_str());
        for (const std::string& file : platformListFiles(folder.c_str(), ".json")) {
            std::string text;
            if (!readSequenceFile(folder + pathSeparator() + file, text) || text.empty()) continue;
            sequenceList.push_back(readSequenceText(text.c_str(), text.size()));
        }
        logLine("sequence: %d read from %s", (int)sequenceList.size(), folder.c_str());
    }
    Sequence fresh;
    fresh.name = firstFreeName("Untitled");
    sequenceList.push_back(fresh);
    activeSequenceIndex = (int)sequenceList.size() - 1;
    stopPlayback();
}

void loadClipsOfActive() {
    const Sequence* seq = activeSequence();
    std::string path = seq ? sequenceFilePath(seq->name) : std::string();
    std::string text;
    if (path.empty() || !readSequenceFile(path, text) ||
        !readClipSection(text.c_str(), text.size()))
        clearClips();
}

void newSequence(const char* name) {
    saveSequence(activeSequenceIndex);
    clearClips();
    Sequence seq;
    seq.name = firstFreeName(name && *name ? name : "Untitled");
    sequenceList.push_back(seq);
    activeSequenceIndex = (int)sequenceList.size() - 1;
    stopPlayback();
}

void selectSequence(int index) {
    if (index < 0 || index >= (int)sequenceList.size()) return;
    if (index == activeSequenceIndex) {
        stopPlayback();
        return;
    }
    saveSequence(activeSequenceIndex);
    clearClips();
    activeSequenceIndex = index;
    stopPlayback();
    loadClipsOfActive();
}

void deleteActiveSequence() {
    const Sequence* seq = activeSequence();
    if (!seq) return;
    std::string path = sequenceFilePath(seq->name);
    if (!path.empty()) platformDeleteFile(path.c_str());
    clearClips();
    sequenceList.erase(sequenceList.begin() + activeSequenceIndex);
    if (sequenceList.empty()) {
        activeSequenceIndex = -1;
        ensureSequence();
    } else if (activeSequenceIndex >= (int)sequenceList.size()) {
        activeSequenceIndex = (int)sequenceList.size() - 1;
    }
    stopPlayback();
    loadClipsOfActive();
}
