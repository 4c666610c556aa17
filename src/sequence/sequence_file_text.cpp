// The text of a sequence file: the writer's fixed layout and the readers over
// the key scanner, as pure functions of values. Numbers are written and read
// without the C locale, so a game that changes it cannot change the files;
// nothing read from a file can make a value NaN or infinite.
#include "sequence/sequence_file_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "core/text_out.h"
#include "sequence/key_scanner.h"

// Bounds on what one text may make, far beyond any file the program writes
// (a written keyframe takes some 250 bytes), so that junk cannot exhaust memory.
constexpr size_t kKeyframesMax = 1000000;
constexpr size_t kEventsMax = 1000000;
constexpr size_t kClipsMax = 10000;

// --- Writer ---------------------------------------------------------------------

static void put(std::string& out, const char* text) { out += text; }

static void putFlag(std::string& out, bool v) { out += v ? '1' : '0'; }

// "0x%016llX".
static void putModel(std::string& out, uint64_t model) {
    static const char kDigits[] = "0123456789ABCDEF";
    out += "0x";
    for (int shift = 60; shift >= 0; shift -= 4) out += kDigits[(model >> shift) & 0xF];
}

// The length of the UTF-8 character at p (shortest form, no surrogate, at
// most U+10FFFF); 0 when the bytes there are no such character.
static size_t utf8Length(const unsigned char* p, const unsigned char* end) {
    unsigned char c = p[0];
    size_t n;
    unsigned char low = 0x80, high = 0xBF;  // the second byte's range
    if (c >= 0xC2 && c <= 0xDF) n = 2;
    else if (c == 0xE0) n = 3, low = 0xA0;
    else if (c == 0xED) n = 3, high = 0x9F;
    else if (c >= 0xE1 && c <= 0xEF) n = 3;
    else if (c == 0xF0) n = 4, low = 0x90;
    else if (c == 0xF4) n = 4, high = 0x8F;
    else if (c >= 0xF1 && c <= 0xF3) n = 4;
    else return 0;
    if ((size_t)(end - p) < n || p[1] < low || p[1] > high) return 0;
    for (size_t i = 2; i < n; i++)
        if ((p[i] & 0xC0) != 0x80) return 0;
    return n;
}

// A name or label between its quotes, as valid JSON: control characters as
// \u00XX, bytes that are not UTF-8 (and a NUL) as U+FFFD. A name's quotes
// and backslashes are escaped; a label's are left out.
static void putText(std::string& out, const std::string& text, bool label) {
    static const char kHex[] = "0123456789ABCDEF";
    const unsigned char* p = (const unsigned char*)text.data();
    const unsigned char* end = p + text.size();
    while (p < end) {
        unsigned char c = *p;
        if (c == '"' || c == '\\') {
            if (!label) {
                out += '\\';
                out += (char)c;
            }
            p++;
        } else if (c == 0) {
            out += "\xEF\xBF\xBD";  // as the reader reads \u0000: no name holds a NUL
            p++;
        } else if (c < 0x20) {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 15];
            p++;
        } else if (c < 0x80) {
            out += (char)c;
            p++;
        } else if (size_t n = utf8Length(p, end)) {
            out.append((const char*)p, n);
            p += n;
        } else {
            out += "\xEF\xBF\xBD";
            p++;
        }
    }
}

static void putKeyframe(std::string& out, const PoseKeyframe& k) {
    const float before[8] = {k.t, k.x, k.y, k.z, k.pitch, k.yaw, k.roll, k.fov};
    static const char* const kBeforeKeys[8] = {"{\"t\":",      ",\"x\":",   ",\"y\":",
                                               ",\"z\":",      ",\"pitch\":", ",\"yaw\":",
                                               ",\"roll\":",   ",\"fov\":"};
    for (int i = 0; i < 8; i++) {
        put(out, kBeforeKeys[i]);
        appendFixed(out, before[i], 3);
    }
    put(out, ",\"ease\":");
    appendInt(out, k.ease);
    put(out, ",\"path\":");
    appendInt(out, k.path);
    put(out, ",\"locked\":");
    putFlag(out, !k.lockEntity.isNone());
    const float lock[9] = {k.locX, k.locY, k.locZ, k.lEntP, k.lEntY, k.lEntR, k.lEpX, k.lEpY, k.lEpZ};
    static const char* const kLockKeys[9] = {",\"locX\":",  ",\"locY\":",  ",\"locZ\":",
                                             ",\"lEntP\":", ",\"lEntY\":", ",\"lEntR\":",
                                             ",\"lEpX\":",  ",\"lEpY\":",  ",\"lEpZ\":"};
    for (int i = 0; i < 9; i++) {
        put(out, kLockKeys[i]);
        appendFixed(out, lock[i], 3);
    }
    out += '}';
}

static void putEvent(std::string& out, const EffectEvent& e) {
    put(out, "{\"t\":");
    appendFixed(out, e.t, 3);
    put(out, ",\"kind\":");
    appendInt(out, e.kind);
    put(out, ",\"value\":");
    appendFixed(out, e.value, 4);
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
            appendFixed(out, position[j], 3);
        }
        const float rotation[3] = {s.rotX, s.rotY, s.rotZ};
        for (float r : rotation) {
            out += ',';
            appendFixed(out, r, 2);
        }
        if (i % 8 == 7) put(out, "\n      ");
    }
}

static void putClip(std::string& out, const VehicleClip& c) {
    put(out, "{\"label\":\"");
    putText(out, c.label, true);
    put(out, "\",\"model\":\"");
    putModel(out, c.model);
    put(out, "\",\"enabled\":");
    putFlag(out, c.enabled);
    put(out, ",\"speed\":");
    appendFixed(out, c.speed, 4);
    put(out, ",\"offset\":");
    appendFixed(out, c.offset, 3);
    put(out, ",\"lights\":");
    appendInt(out, c.lights);
    put(out, ",\"engine\":");
    putFlag(out, c.engine);
    put(out, ",\"mode\":");
    appendInt(out, c.mode);
    put(out, ",\n     \"samples\":[");
    putSamples(out, c.samples);
    put(out, "]}");
}

void writeSequenceText(const Sequence& seq, int sampleHz, const std::vector<VehicleClip>& clips,
                       std::string& out) {
    out.clear();
    out.reserve(512 + seq.poses.size() * 300 + seq.events.size() * 64);
    put(out, "{\n  \"version\": 1,\n  \"name\": \"");
    putText(out, seq.name, false);
    put(out, "\",\n  \"loop\": ");
    putFlag(out, seq.loop);
    put(out, ",\n  \"playbackSpeed\": ");
    appendFixed(out, seq.playbackSpeed, 4);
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
    appendInt(out, sampleHz);
    put(out, ",\n  \"clips\": [\n");
    for (size_t i = 0; i < clips.size(); i++) {
        put(out, "    ");
        putClip(out, clips[i]);
        put(out, i + 1 < clips.size() ? ",\n" : "\n");
    }
    put(out, "  ],\n  \"game\": \"ViceHook\"\n}\n");
}

// --- Strings ------------------------------------------------------------------------
// text[length] is a NUL; `end` below is always text + length.

static void putUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += (char)c;
    } else if (c < 0x800) {
        out += (char)(0xC0 | c >> 6);
        out += (char)(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += (char)(0xE0 | c >> 12);
        out += (char)(0x80 | (c >> 6 & 0x3F));
        out += (char)(0x80 | (c & 0x3F));
    } else {
        out += (char)(0xF0 | c >> 18);
        out += (char)(0x80 | (c >> 12 & 0x3F));
        out += (char)(0x80 | (c >> 6 & 0x3F));
        out += (char)(0x80 | (c & 0x3F));
    }
}

// The four hexadecimal digits of a \u escape at p, or -1.
static int hex4(const char* p, const char* stop) {
    if (stop - p < 4) return -1;
    int v = 0;
    for (int i = 0; i < 4; i++) {
        char c = p[i];
        int d = c >= '0' && c <= '9' ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        if (d < 0) return -1;
        v = v * 16 + d;
    }
    return v;
}

// The character of the escape after a backslash at p[-1]; p moves past it. A
// \u of a lone surrogate or of U+0000 gives U+FFFD; a backslash before any
// other character (or before a \u without four digits) takes that character
// as it is.
static uint32_t readEscape(const char*& p, const char* stop) {
    char c = *p++;
    switch (c) {
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    case 'u': break;
    default: return (unsigned char)c;
    }
    int unit = hex4(p, stop);
    if (unit < 0) return 'u';
    p += 4;
    if (unit >= 0xD800 && unit <= 0xDBFF && stop - p >= 6 && p[0] == '\\' && p[1] == 'u') {
        int low = hex4(p + 2, stop);
        if (low >= 0xDC00 && low <= 0xDFFF) {
            p += 6;
            return 0x10000 + (((uint32_t)unit - 0xD800) << 10) + ((uint32_t)low - 0xDC00);
        }
    }
    if (unit == 0 || (unit >= 0xD800 && unit <= 0xDFFF)) return 0xFFFD;
    return (uint32_t)unit;
}

// A string after its opening quote, up to the next unescaped quote, a NUL or
// stop, with JSON's escapes decoded; a backslash just before the end stays a
// backslash, and a byte that is not UTF-8 reads as U+FFFD. At most maxBytes
// bytes, never cutting a character: a label is short.
static std::string readString(const char* p, const char* stop, size_t maxBytes) {
    std::string s;
    while (p < stop && *p != '"' && *p != 0) {
        size_t before = s.size();
        unsigned char c = (unsigned char)*p;
        if (c == '\\' && p + 1 < stop && p[1] != 0) {
            p++;
            putUtf8(s, readEscape(p, stop));
        } else if (c < 0x80) {
            s += *p++;
        } else if (size_t n = utf8Length((const unsigned char*)p, (const unsigned char*)stop)) {
            s.append(p, n);
            p += n;
        } else {
            putUtf8(s, 0xFFFD);
            p++;
        }
        if (s.size() > maxBytes) {
            s.resize(before);
            break;
        }
    }
    return s;
}

// --- Lists ------------------------------------------------------------------------

static void noteCut(TextCuts* cuts, const char* list, const char* text, const char* at) {
    if (cuts && !cuts->list) {
        cuts->list = list;
        cuts->at = (size_t)(at - text);
    }
}

// A list's ']' ends it where the header goes on: the file's last '}', or a
// ',' and the next key.
static bool headerGoesOn(const char* p, const char* end) {
    p = skipBlanks(p + 1, end);
    if (p < end && *p == '}') return true;
    if (p >= end || *p != ',') return false;
    p = skipBlanks(p + 1, end);
    return p < end && (*p == '"' || *p == '}');
}

// Calls readObject(open, close) for each "{...}" of the list that starts at the
// first '[' from p. An object runs to its matching '}', strings and nested
// brackets passed over; one whose brackets do not match runs to the first '}'
// after it. Other characters between objects are skipped (a NUL too in the
// clip list). A NUL, the end of the text, a '{' without any '}' or readObject's
// false (a bound) ends the list early, as does a ']' the header does not go on
// after; that is noted.
template <typename ReadObject>
static void walkList(const char* text, const char* p, const char* end, const char* list,
                     bool nulEnds, TextCuts* cuts, ReadObject readObject) {
    if (!p) return;
    p = (const char*)memchr(p, '[', (size_t)(end - p));
    if (!p) return;
    for (p++;;) {
        p = skipBlanks(p, end);
        if (p >= end || (*p == 0 && nulEnds)) return noteCut(cuts, list, text, p);
        if (*p == ']') {
            if (!headerGoesOn(p, end)) noteCut(cuts, list, text, p);
            return;
        }
        if (*p != '{') {
            p++;
            continue;
        }
        const char* close = matchingBracket(p, end);
        if (!close) close = (const char*)memchr(p + 1, '}', (size_t)(end - p - 1));
        if (!close) return noteCut(cuts, list, text, p);
        if (!readObject(p, close)) return noteCut(cuts, list, text, close + 1);
        p = close + 1;
    }
}

// --- Sequence reader ----------------------------------------------------------------

// The file's own keys: the members of the outer object, so that the same key
// in a keyframe or another tool's object is not taken; anywhere in the text
// for a key the outer object does not hold (in a damaged text a lost quote
// or bracket can hide the members).
static const char* const kHeaderKeyNames[] = {"name",  "loop",     "playbackSpeed", "poses",
                                              "events", "sampleHz", "clips"};
static const KeySet kHeaderKeys = makeKeySet(kHeaderKeyNames, 7);
enum { kNameKey, kLoopKey, kSpeedKey, kPosesKey, kEventsKey, kSampleHzKey, kClipsKey };

static void findHeaderKeys(const char* text, const char* end, const char** values) {
    const char* open = skipBlanks(text, end);
    std::fill(values, values + 7, nullptr);
    if (open < end && *open == '{') findMemberKeys(open, end, kHeaderKeys, values);
    if (std::all_of(values, values + 7, [](const char* v) { return v != nullptr; })) return;
    const char* anywhere[7];
    findKeysClip(text, end, kHeaderKeys, anywhere);
    for (int k = 0; k < 7; k++)
        if (!values[k]) values[k] = anywhere[k];
}

// In the order the writer writes them, so that each key is the one the
// lookup tries first.
static const char* const kPoseKeyNames[] = {"t",    "x",    "y",     "z",     "pitch",
                                            "yaw",  "roll", "fov",   "ease",  "path",
                                            "locX", "locY", "locZ",  "lEntP", "lEntY",
                                            "lEntR", "lEpX", "lEpY", "lEpZ"};
static const KeySet kPoseKeys = makeKeySet(kPoseKeyNames, 19);
constexpr int kFovKey = 7, kEaseKey = 8, kPathKey = 9;
static float PoseKeyframe::* const kPoseFloats[19] = {
    &PoseKeyframe::t,     &PoseKeyframe::x,     &PoseKeyframe::y,     &PoseKeyframe::z,
    &PoseKeyframe::pitch, &PoseKeyframe::yaw,   &PoseKeyframe::roll,  &PoseKeyframe::fov,
    nullptr,              nullptr,              &PoseKeyframe::locX,  &PoseKeyframe::locY,
    &PoseKeyframe::locZ,  &PoseKeyframe::lEntP, &PoseKeyframe::lEntY, &PoseKeyframe::lEntR,
    &PoseKeyframe::lEpX,  &PoseKeyframe::lEpY,  &PoseKeyframe::lEpZ};

// Every field a key of the object does not give is 0, but a missing fov is
// the camera's 50; a lock's entity is never in a file.
static PoseKeyframe readKeyframe(const char* open, const char* close, const char* end) {
    const char* values[19];
    findMemberKeys(open, close, kPoseKeys, values);
    PoseKeyframe k;
    for (int i = 0; i < 19; i++)
        if (kPoseFloats[i]) k.*kPoseFloats[i] = values[i] ? readNumber(values[i], end) : 0.0f;
    if (!values[kFovKey]) k.fov = 50;
    k.ease = values[kEaseKey] ? readInt(values[kEaseKey], end) : 0;
    k.path = values[kPathKey] ? readInt(values[kPathKey], end) : 0;
    return k;
}

static const char* const kEventKeyNames[] = {"t", "kind", "value", "ramp"};
static const KeySet kEventKeys = makeKeySet(kEventKeyNames, 4);

static EffectEvent readEvent(const char* open, const char* close, const char* end) {
    const char* values[4];
    findMemberKeys(open, close, kEventKeys, values);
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

Sequence readSequenceText(const char* text, size_t length, TextCuts* cuts) {
    const char* end = text + length;
    const char* keys[7];
    findHeaderKeys(text, end, keys);
    Sequence seq;  // no name, no loop, speed 1, nothing in it
    if (keys[kNameKey] && *keys[kNameKey] == '"')
        seq.name = readString(keys[kNameKey] + 1, end, length);
    if (seq.name.empty()) seq.name = "Untitled";
    if (keys[kLoopKey]) seq.loop = readInt(keys[kLoopKey], end) != 0;
    if (keys[kSpeedKey]) seq.playbackSpeed = readNumber(keys[kSpeedKey], end);

    walkList(text, keys[kPosesKey], end, "poses", true, cuts, [&](const char* o, const char* c) {
        seq.poses.push_back(readKeyframe(o, c, end));
        return seq.poses.size() < kKeyframesMax;
    });
    walkList(text, keys[kEventsKey], end, "events", true, cuts, [&](const char* o, const char* c) {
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
    findMemberKeys(open, close, kClipKeys, values);
    VehicleClip c;
    // A value may be the object's end, its '}'.
    if (values[0] && *values[0] == '"')
        c.label = readString(values[0] + 1, close, (size_t)kClipLabelMax);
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

bool readClipSection(const char* text, size_t length, SequenceClips& section, TextCuts* cuts) {
    const char* end = text + length;
    const char* keys[7];
    findHeaderKeys(text, end, keys);
    section.clips.clear();
    section.hasSampleHz = keys[kSampleHzKey] != nullptr;
    section.sampleHz = section.hasSampleHz ? readInt(keys[kSampleHzKey], end) : 30;
    const char* p = keys[kClipsKey];
    if (!p || p >= end || *p != '[') return false;
    walkList(text, p, end, "clips", false, cuts, [&](const char* o, const char* c) {
        VehicleClip clip = readClip(o, c, end);
        if (clip.samples.size() >= 2) section.clips.push_back(std::move(clip));
        return section.clips.size() < kClipsMax;
    });
    return true;
}
