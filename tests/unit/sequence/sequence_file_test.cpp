// Sequence files: the written layout byte for byte, the reader's defaults and
// its answers on damaged and hostile texts, the clip section, and the file
// operations in the stand-in's plug-in folder (or the real one under Wine):
// saving through a temporary file, reloading, new, select and delete.
#include <gtest/gtest.h>

#if __has_include(<nlohmann/json.hpp>)
#include <nlohmann/json.hpp>
#endif

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include "core/log.h"
#include "core/platform.h"
#include "sequence/playback.h"
#include "sequence/sequence.h"
#include "sequence/sequence_file.h"
#include "sequence/vehicle_clip.h"
#include "support/fake_platform.h"
#include "support/working_folder.h"

namespace fs = std::filesystem;

namespace {

// --- Texts ------------------------------------------------------------------------

Sequence readText(const std::string& text) { return readSequenceText(text.c_str(), text.size()); }

std::string writeText(const Sequence& seq) {
    std::string out;
    writeSequenceText(seq, out);
    return out;
}

bool readClips(const std::string& text) { return readClipSection(text.c_str(), text.size()); }

// A literal's bytes, NULs included.
template <size_t N>
std::string bytes(const char (&text)[N]) {
    return std::string(text, N - 1);
}

// A sequence's text around one keyframe line, one event line and no clips.
std::string fileWith(const char* header, const char* pose, const char* event = nullptr) {
    std::string text = std::string("{\n") + header + "\n  \"poses\": [\n";
    if (pose) text += std::string("    ") + pose + "\n";
    text += "  ],\n  \"events\": [\n";
    if (event) text += std::string("    ") + event + "\n";
    return text + "  ]\n}\n";
}

// Whatever a text reads as, the file written from it reads back as the same
// file: written once more it is byte for byte the same, clips included.
void expectStableRoundTrip(const std::string& x, const char* what) {
    clipSampleHz = 30;
    readClips(x);
    Sequence first = readText(x);
    std::string written = writeText(first);
    readClips(written);
    std::string again = writeText(readText(written));
    EXPECT_EQ(again, written) << what;
}

const char kTwoKeyframesOneEventTwoClips[] = R"({
  "version": 1,
  "name": "Test",
  "loop": 1,
  "playbackSpeed": 1.5000,
  "poses": [
    {"t":0.000,"x":1.000,"y":2.000,"z":3.000,"pitch":-10.000,"yaw":90.000,"roll":0.000,"fov":50.000,"ease":0,"path":0,"locked":0,"locX":0.000,"locY":0.000,"locZ":0.000,"lEntP":0.000,"lEntY":0.000,"lEntR":0.000,"lEpX":0.000,"lEpY":0.000,"lEpZ":0.000},
    {"t":2.500,"x":10.250,"y":-4.000,"z":3.500,"pitch":0.125,"yaw":-179.500,"roll":5.000,"fov":40.000,"ease":1,"path":1,"locked":1,"locX":0.500,"locY":-1.000,"locZ":2.000,"lEntP":1.500,"lEntY":2.000,"lEntR":-3.000,"lEpX":100.000,"lEpY":200.750,"lEpZ":30.000}
  ],
  "events": [
    {"t":1.000,"kind":2,"value":0.6000,"ramp":1}
  ],
  "sampleHz": 15,
  "clips": [
    {"label":"Car A1","model":"0x000000001234ABCD","enabled":0,"speed":2.0000,"offset":0.500,"lights":1,"engine":0,"mode":2,
     "samples":[0.000,0.000,0.000,1.250,0.00,0.50,0.00,0.500,1.000,2.000,1.250,0.00,0.50,10.00,1.000,2.000,4.000,1.250,0.00,0.50,20.00,1.500,3.000,6.000,1.250,0.00,0.50,30.00,2.000,4.000,8.000,1.250,0.00,0.50,40.00,2.500,5.000,10.000,1.250,0.00,0.50,50.00,3.000,6.000,12.000,1.250,0.00,0.50,60.00,3.500,7.000,14.000,1.250,0.00,0.50,70.00
      ,4.000,8.000,16.000,1.250,0.00,0.50,80.00,4.500,9.000,18.000,1.250,0.00,0.50,90.00]},
    {"label":"","model":"0x0000000000000000","enabled":1,"speed":1.0000,"offset":0.000,"lights":0,"engine":1,"mode":0,
     "samples":[0.000,0.000,0.000,0.000,0.00,0.00,0.00,1.000,1.000,1.000,1.000,1.00,1.00,1.00]}
  ],
  "game": "ViceHook"
}
)";

PoseKeyframe keyframe(float t, float x, float y, float z, float pitch, float yaw, float roll,
                      float fov) {
    PoseKeyframe k;
    k.t = t;
    k.x = x;
    k.y = y;
    k.z = z;
    k.pitch = pitch;
    k.yaw = yaw;
    k.roll = roll;
    k.fov = fov;
    return k;
}

Sequence twoKeyframesOneEvent() {
    Sequence seq;
    seq.name = "Test";
    seq.loop = true;
    seq.playbackSpeed = 1.5f;
    seq.poses.push_back(keyframe(0, 1, 2, 3, -10, 90, 0, 50));
    PoseKeyframe k = keyframe(2.5f, 10.25f, -4, 3.5f, 0.125f, -179.5f, 5, 40);
    k.ease = EaseInOut;
    k.path = PathSpline;
    k.lockEntity = EntityHandle{7, 1};
    k.locX = 0.5f;
    k.locY = -1;
    k.locZ = 2;
    k.lEntP = 1.5f;
    k.lEntY = 2;
    k.lEntR = -3;
    k.lEpX = 100;
    k.lEpY = 200.75f;
    k.lEpZ = 30;
    seq.poses.push_back(k);
    seq.events.push_back(EffectEvent{1, EffectShakeAmp, 0.6f, true});
    return seq;
}

// A clip of 10 samples with every setting away from its default, and a clip of
// two samples with the defaults.
void useTwoClips() {
    clearClips();
    VehicleClip car;
    car.label = "Car \"A\"\\1";
    car.model = 0x1234ABCD;
    car.enabled = false;
    car.speed = 2;
    car.offset = 0.5f;
    car.lights = ClipLightsOn;
    car.engine = false;
    car.mode = ClipReplayExactCollides;
    for (int i = 0; i < 10; i++)
        car.samples.push_back(VehicleSample{0.5f * i, (float)i, 2.0f * i, 1.25f, 0, 0.5f, 10.0f * i});
    addClip(car);
    VehicleClip plain;
    plain.samples = {VehicleSample{0, 0, 0, 0, 0, 0, 0}, VehicleSample{1, 1, 1, 1, 1, 1, 1}};
    addClip(plain);
}

// --- Files --------------------------------------------------------------------------

std::string sequencesFolder() { return fakePluginFolder() + "Quillow_Sequences"; }

std::string fileOf(const std::string& stem) {
    return sequencesFolder() + fakePluginFolder().back() + stem + ".json";
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Read-only files are made writable again first: the system deletes no
// read-only file.
void removeSequencesFolder() {
    std::error_code ignored;
    fs::permissions(sequencesFolder(), fs::perms::owner_all, fs::perm_options::add, ignored);
    for (const auto& entry : fs::directory_iterator(sequencesFolder(), ignored))
        fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add, ignored);
    fs::remove_all(sequencesFolder(), ignored);
}

std::vector<std::string> namesInList() {
    std::vector<std::string> names;
    for (const Sequence& s : sequenceList) names.push_back(s.name);
    return names;
}

class SequenceFiles : public ::testing::Test {
protected:
    void SetUp() override {
        forgetPluginFolder();
        removeSequencesFolder();
        sequenceList.clear();
        activeSequenceIndex = -1;
        clearClips();
        clipSampleHz = 30;
        stopPlayback();
        logStart_ = fakeReadPluginFile("Quillow.log").size();
    }
    void TearDown() override {
        fakeSetFailingFileStep(FileStepNone);
        fakeSetModuleFileName(nullptr);
        forgetPluginFolder();
        removeSequencesFolder();
        sequenceList.clear();
        activeSequenceIndex = -1;
        clearClips();
    }
    // What the log got since the test began.
    std::string newLog() const {
        std::string log = fakeReadPluginFile("Quillow.log");
        return log.size() > logStart_ ? log.substr(logStart_) : std::string();
    }
    // A sequence of n keyframes at 0, 1, 2, ... in the list, made active.
    static int addSequence(const std::string& name, int keyframes) {
        Sequence seq;
        seq.name = name;
        for (int i = 0; i < keyframes; i++) seq.poses.push_back(keyframe((float)i, 0, 0, 0, 0, 0, 0, 50));
        sequenceList.push_back(seq);
        activeSequenceIndex = (int)sequenceList.size() - 1;
        return activeSequenceIndex;
    }

private:
    size_t logStart_ = 0;
};

// The clip list and rate are the program's: each test starts and ends on none.
class SequenceText : public ::testing::Test {
protected:
    void SetUp() override {
        clearClips();
        clipSampleHz = 30;
    }
    void TearDown() override { SetUp(); }
};
using ClipSection = SequenceText;

}  // namespace

// --- Writer and reader ---------------------------------------------------------------

TEST_F(SequenceText, WritesTheLayoutByteForByte) {
    useTwoClips();
    clipSampleHz = 15;
    EXPECT_EQ(writeText(twoKeyframesOneEvent()), kTwoKeyframesOneEventTwoClips);
}

TEST_F(SequenceText, ReadsBackWhatWasWritten) {
    Sequence seq = readText(kTwoKeyframesOneEventTwoClips);
    Sequence expected = twoKeyframesOneEvent();
    EXPECT_EQ(seq.name, "Test");
    EXPECT_TRUE(seq.loop);
    EXPECT_EQ(seq.playbackSpeed, 1.5f);
    ASSERT_EQ(seq.poses.size(), 2u);
    for (size_t i = 0; i < 2; i++) {
        const PoseKeyframe &a = seq.poses[i], &b = expected.poses[i];
        EXPECT_EQ(std::vector<float>({a.t, a.x, a.y, a.z, a.pitch, a.yaw, a.roll, a.fov}),
                  std::vector<float>({b.t, b.x, b.y, b.z, b.pitch, b.yaw, b.roll, b.fov}));
        EXPECT_EQ(std::vector<int>({a.ease, a.path}), std::vector<int>({b.ease, b.path}));
        EXPECT_EQ(std::vector<float>({a.locX, a.locY, a.locZ, a.lEntP, a.lEntY, a.lEntR, a.lEpX,
                                      a.lEpY, a.lEpZ}),
                  std::vector<float>({b.locX, b.locY, b.locZ, b.lEntP, b.lEntY, b.lEntR, b.lEpX,
                                      b.lEpY, b.lEpZ}));
        EXPECT_TRUE(a.lockEntity.isNone()) << "a lock's entity is never read from a file";
    }
    ASSERT_EQ(seq.events.size(), 1u);
    EXPECT_EQ(seq.events[0].t, 1.0f);
    EXPECT_EQ(seq.events[0].kind, (int)EffectShakeAmp);
    EXPECT_EQ(seq.events[0].value, 0.6f);
    EXPECT_TRUE(seq.events[0].ramp);

    ASSERT_TRUE(readClips(kTwoKeyframesOneEventTwoClips));
    EXPECT_EQ(clipSampleHz, 15);
    ASSERT_EQ(clipCount(), 2);
    const VehicleClip& car = clipList[0];
    EXPECT_EQ(car.label, "Car A1") << "quotes and backslashes were left out";
    EXPECT_EQ(car.model, 0x1234ABCDu);
    EXPECT_FALSE(car.enabled);
    EXPECT_EQ(car.speed, 2.0f);
    EXPECT_EQ(car.offset, 0.5f);
    EXPECT_EQ(car.lights, (int)ClipLightsOn);
    EXPECT_FALSE(car.engine);
    EXPECT_EQ(car.mode, (int)ClipReplayExactCollides);
    ASSERT_EQ(car.samples.size(), 10u);
    const VehicleSample& s9 = car.samples[9];
    EXPECT_EQ(std::vector<float>({s9.t, s9.x, s9.y, s9.z, s9.rotX, s9.rotY, s9.rotZ}),
              std::vector<float>({4.5f, 9, 18, 1.25f, 0, 0.5f, 90}));
    EXPECT_TRUE(clipList[1].enabled);
    EXPECT_EQ(clipList[1].samples.size(), 2u);

    expectStableRoundTrip(kTwoKeyframesOneEventTwoClips, "the written file");
}

TEST_F(SequenceText, NamesAreEscapedAndReadBackWhole) {
    const struct {
        const char* what;
        std::string name;
        std::string written;  // between the quotes of the name line
    } cases[] = {
        {"quotes", "Say \"hi\"", "Say \\\"hi\\\""},
        {"backslashes", "C:\\shots\\", "C:\\\\shots\\\\"},
        {"a key word", "poses", "poses"},
        {"a brace and a bracket", "{[x]}", "{[x]}"},
        {"1 MB", std::string(1 << 20, 'n'), std::string(1 << 20, 'n')},
    };
    for (const auto& c : cases) {
        Sequence seq = twoKeyframesOneEvent();
        seq.poses[1].lockEntity = EntityHandle{};  // as it reads back
        seq.name = c.name;
        std::string text = writeText(seq);
        EXPECT_NE(text.find("  \"name\": \"" + c.written + "\",\n  \"loop\": 1,\n"),
                  std::string::npos)
            << c.what;
        Sequence back = readText(text);
        EXPECT_TRUE(back.name == c.name) << c.what;
        EXPECT_EQ(back.poses.size(), 2u) << c.what;
        EXPECT_EQ(back.events.size(), 1u) << c.what;
        EXPECT_TRUE(back.loop) << c.what;
        EXPECT_TRUE(writeText(back) == text) << c.what;
    }
}

// A name that spells a header key, or ends in a quote and one, is a value:
// the sequence still reads back its own loop, speed, keyframes and events.
TEST_F(SequenceText, ANameThatIsAHeaderKeyIsOnlyAName) {
    for (const char* name : {"loop", "playbackSpeed", "poses", "events", "clips", "sampleHz",
                             "name", "Shot \"loop", "x\"events"}) {
        Sequence seq = twoKeyframesOneEvent();
        seq.poses[1].lockEntity = EntityHandle{};
        seq.name = name;
        useTwoClips();
        std::string text = writeText(seq);
        Sequence back = readText(text);
        EXPECT_EQ(back.name, name);
        EXPECT_TRUE(back.loop) << name;
        EXPECT_EQ(back.playbackSpeed, 1.5f) << name;
        EXPECT_EQ(back.poses.size(), 2u) << name;
        EXPECT_EQ(back.events.size(), 1u) << name;
        ASSERT_TRUE(readClips(text)) << name;
        EXPECT_EQ(clipCount(), 2) << name;
        EXPECT_EQ(clipSampleHz, 30) << name;
        EXPECT_EQ(writeText(back), text) << name;
    }
}

// Names and labels other tools write with JSON's escapes read as JSON says;
// escapes that JSON does not know keep the character after the backslash.
TEST_F(SequenceText, EscapesReadAsJsonSays) {
    const struct {
        const char* what;
        std::string quoted;  // between the quotes in the file
        std::string read;
    } cases[] = {
        {"a \\u escape", "Caf\\u00e9", "Caf\xC3\xA9"},
        {"upper-case digits", "\\u00C9t\\u00E9", "\xC3\x89t\xC3\xA9"},
        {"quote, backslash and slash", "a\\\"b\\\\c\\/d", "a\"b\\c/d"},
        {"control characters", "\\b\\f\\n\\r\\t", "\b\f\n\r\t"},
        {"a surrogate pair", "\\ud83c\\udfa5", "\xF0\x9F\x8E\xA5"},
        {"a lone high surrogate", "a\\ud83cb", "a\xEF\xBF\xBD" "b"},
        {"a lone low surrogate", "\\udfa5", "\xEF\xBF\xBD"},
        {"a high surrogate before another escape", "\\ud83c\\n", "\xEF\xBF\xBD\n"},
        {"U+0000", "a\\u0000b", "a\xEF\xBF\xBD" "b"},
        {"three bytes", "\\u20ac", "\xE2\x82\xAC"},
        {"too few digits", "\\u12g4", "u12g4"},
        {"an escape JSON does not know", "\\q", "q"},
        {"a byte that is not UTF-8", "a\xFF" "b", "a\xEF\xBF\xBD" "b"},
        {"a cut UTF-8 character", "a\xC3", "a\xEF\xBF\xBD"},
        {"an overlong form", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        Sequence seq = readText("{\"name\": \"" + c.quoted + "\", \"loop\": 1}");
        EXPECT_EQ(seq.name, c.read) << c.what;
        EXPECT_TRUE(seq.loop) << c.what;
        ASSERT_TRUE(readClips("{\"clips\": [{\"label\":\"" + c.quoted +
                              "\",\"samples\":[0,0,0,0,0,0,0,1,1,1,1,1,1,1]}]}"))
            << c.what;
        ASSERT_EQ(clipCount(), 1) << c.what;
        EXPECT_EQ(clipList[0].label, c.read) << c.what;
    }
    ASSERT_TRUE(readClips("{\"clips\": [{\"label\":\"" + std::string(30, 'x') +
                          "\\u00e9\",\"samples\":[0,0,0,0,0,0,0,1,1,1,1,1,1,1]}]}"));
    EXPECT_EQ(clipList[0].label, std::string(30, 'x')) << "a label is cut before a character";
}

// Whatever a name or label holds, the file is valid JSON that gives it back:
// control characters escaped, bytes that are not UTF-8 as U+FFFD, a label's
// quotes and backslashes left out. What is valid already is written as it is.
TEST_F(SequenceText, EveryWrittenFileIsValidJson) {
    const struct {
        const char* what;
        std::string name;
        std::string written;  // between the quotes of the name line
        std::string readBack;
    } cases[] = {
        {"plain", "Shot 1", "Shot 1", "Shot 1"},
        {"UTF-8", "Caf\xC3\xA9 \xF0\x9F\x8E\xA5", "Caf\xC3\xA9 \xF0\x9F\x8E\xA5",
         "Caf\xC3\xA9 \xF0\x9F\x8E\xA5"},
        {"control characters", std::string("a\x01\n\x1F") + '\0' + "b",
         "a\\u0001\\u000A\\u001F\xEF\xBF\xBD" "b", std::string("a\x01\n\x1F\xEF\xBF\xBD") + "b"},
        {"invalid UTF-8", "a\xFF\xC3(\xED\xA0\x80",
         "a\xEF\xBF\xBD\xEF\xBF\xBD(\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
         "a\xEF\xBF\xBD\xEF\xBF\xBD(\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"DEL stays", "a\x7F", "a\x7F", "a\x7F"},
    };
    for (const auto& c : cases) {
        Sequence seq = twoKeyframesOneEvent();
        seq.name = c.name;
        clearClips();
        VehicleClip clip;
        clip.label = c.name + "\"\\";
        clip.samples = {VehicleSample{0, 0, 0, 0, 0, 0, 0}, VehicleSample{1, 1, 1, 1, 1, 1, 1}};
        addClip(clip);
        std::string text = writeText(seq);
        EXPECT_NE(text.find("  \"name\": \"" + c.written + "\",\n"), std::string::npos) << c.what;
        EXPECT_NE(text.find("{\"label\":\"" + c.written + "\","), std::string::npos) << c.what;
#if __has_include(<nlohmann/json.hpp>)
        nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
        ASSERT_FALSE(parsed.is_discarded()) << c.what << "\n" << text;
        EXPECT_EQ(parsed["name"].get<std::string>(), c.readBack) << c.what;
        EXPECT_EQ(parsed["clips"][0]["label"].get<std::string>(), c.readBack) << c.what;
#endif
        EXPECT_EQ(readText(text).name, c.readBack) << c.what;
        ASSERT_TRUE(readClips(text));
        EXPECT_EQ(clipList[0].label, c.readBack) << c.what;
    }
}

// Integer fields read a JSON number's integer part, as other tools may write them.
TEST_F(SequenceText, IntegerFieldsReadJsonNumbers) {
    Sequence seq = readText(fileWith("\"name\": \"N\", \"loop\": 0.0,",
                                     "{\"t\":1,\"ease\":1E0,\"path\":1.0e0}",
                                     "{\"t\":2,\"kind\":2.5E1,\"ramp\":1e-3}"));
    EXPECT_FALSE(seq.loop) << "0.0 is 0";
    ASSERT_EQ(seq.poses.size(), 1u);
    EXPECT_EQ(seq.poses[0].ease, 1);
    EXPECT_EQ(seq.poses[0].path, 1);
    ASSERT_EQ(seq.events.size(), 1u);
    EXPECT_EQ(seq.events[0].kind, 25);
    EXPECT_FALSE(seq.events[0].ramp) << "0.001 has the integer part 0";
    ASSERT_TRUE(readClips("{\"sampleHz\": 6E1, \"clips\": [{\"mode\":1E0,\"lights\":2e0,"
                          "\"samples\":[0,0,0,0,0,0,0,1,1,1,1,1,1,1]}]}"));
    EXPECT_EQ(clipSampleHz, 60);
    EXPECT_EQ(clipList[0].mode, 1);
    EXPECT_EQ(clipList[0].lights, 2);
}

TEST_F(SequenceText, MissingKeysKeepTheirDefaults) {
    const struct {
        const char* what;
        std::string text;
        const char* name;
        bool loop;
        float speed;
        size_t poses;
    } cases[] = {
        {"an empty text", "", "Untitled", false, 1.0f, 0},
        {"an empty object", "{}", "Untitled", false, 1.0f, 0},
        {"an empty name", "{\"name\": \"\", \"loop\": 3}", "Untitled", true, 1.0f, 0},
        {"a name that is no text", "{\"name\": 12, \"playbackSpeed\": 0.5}", "Untitled", false,
         0.5f, 0},
        {"a name that runs to the end", "{\"name\": \"Half", "Half", false, 1.0f, 0},
        {"a backslash at the end stays", "{\"name\": \"Half\\", "Half\\", false, 1.0f, 0},
        {"a NUL ends the name", bytes("{\"name\": \"Half\0way\"}"), "Half", false, 1.0f, 0},
        {"poses without a list", "{\"poses\": 5}", "Untitled", false, 1.0f, 0},
        {"a speed that is no number", "{\"playbackSpeed\": \"fast\"}", "Untitled", false, 0, 0},
        {"a loop that is a word", "{\"loop\": true}", "Untitled", false, 1.0f, 0},
    };
    for (const auto& c : cases) {
        Sequence seq = readText(c.text);
        EXPECT_EQ(seq.name, c.name) << c.what;
        EXPECT_EQ(seq.loop, c.loop) << c.what;
        EXPECT_EQ(seq.playbackSpeed, c.speed) << c.what;
        EXPECT_EQ(seq.poses.size(), c.poses) << c.what;
        EXPECT_TRUE(seq.events.empty()) << c.what;
    }
}

TEST_F(SequenceText, KeyframeFieldsAKeyDoesNotGiveAreZeroButTheFov) {
    Sequence seq = readText(fileWith("\"name\": \"K\",", "{\"t\":1.5,\"x\":2,\"ease\":2.9}",
                                     "{\"t\":3,\"kind\":4}"));
    ASSERT_EQ(seq.poses.size(), 1u);
    const PoseKeyframe& k = seq.poses[0];
    EXPECT_EQ(k.t, 1.5f);
    EXPECT_EQ(k.x, 2.0f);
    EXPECT_EQ(k.fov, 50.0f) << "no \"fov\" reads the camera's 50";
    EXPECT_EQ(k.path, (int)PathLinear) << "no \"path\" reads Linear";
    EXPECT_EQ(k.ease, 2) << "2.9 reads as 2";
    EXPECT_EQ(std::vector<float>({k.y, k.z, k.pitch, k.yaw, k.roll, k.locX, k.lEpZ}),
              std::vector<float>(7, 0.0f));
    ASSERT_EQ(seq.events.size(), 1u);
    EXPECT_EQ(seq.events[0].kind, 4);
    EXPECT_EQ(seq.events[0].value, 0.0f);
    EXPECT_FALSE(seq.events[0].ramp);
}

// Numbers that the C library reads as NaN or infinity, or that no float holds,
// read as 0, so that nothing after the reader meets them.
TEST_F(SequenceText, NumbersThatAreNotFiniteFloatsReadAsZero) {
    for (const char* number : {"nan", "-nan", "inf", "-infinity", "1e39", "-1e999", "0x1p200"}) {
        std::string pose = std::string("{\"t\":") + number + ",\"x\":" + number + ",\"fov\":" + number +
                           "}";
        std::string header = std::string("\"playbackSpeed\": ") + number + ",";
        Sequence seq = readText(fileWith(header.c_str(), pose.c_str()));
        EXPECT_EQ(seq.playbackSpeed, 0.0f) << number;
        ASSERT_EQ(seq.poses.size(), 1u) << number;
        EXPECT_EQ(seq.poses[0].t, 0.0f) << number;
        EXPECT_EQ(seq.poses[0].x, 0.0f) << number;
        EXPECT_EQ(seq.poses[0].fov, 0.0f) << number;
    }
}

TEST_F(SequenceText, KeysInAnyOrderWithAnyBlanks) {
    const char text[] =
        "{\r\n\t\"events\" :\t[ {\"ramp\" : 1 , \"t\" : 2} ] ,\r\n"
        "\"other\": {\"t\": 99},\r\n"
        "\"poses\":[{\"fov\" :  45, \"t\":\t3},\n{\"t\":1,\"unknown\":7}],"
        "\"playbackSpeed\" : 2 , \"loop\"\n:\n1, \"name\" :  \"Edited\"}";
    Sequence seq = readText(text);
    EXPECT_EQ(seq.name, "Edited");
    EXPECT_TRUE(seq.loop);
    EXPECT_EQ(seq.playbackSpeed, 2.0f);
    ASSERT_EQ(seq.poses.size(), 2u);
    EXPECT_EQ(seq.poses[0].t, 1.0f) << "sorted by time";
    EXPECT_EQ(seq.poses[1].t, 3.0f);
    EXPECT_EQ(seq.poses[1].fov, 45.0f);
    ASSERT_EQ(seq.events.size(), 1u);
    EXPECT_EQ(seq.events[0].t, 2.0f);
    EXPECT_TRUE(seq.events[0].ramp);
}

TEST_F(SequenceText, EqualTimesKeepTheirFileOrder) {
    std::string text = "{\"poses\": [";
    for (int i = 0; i < 40; i++) text += "{\"t\":" + std::to_string(i % 3) + ",\"x\":" + std::to_string(i) + "},";
    text += "], \"events\": [";
    for (int i = 0; i < 40; i++) text += "{\"t\":" + std::to_string(i % 2) + ",\"kind\":" + std::to_string(i) + "},";
    text += "]}";
    Sequence seq = readText(text);
    ASSERT_EQ(seq.poses.size(), 40u);
    for (size_t i = 1; i < seq.poses.size(); i++) {
        const PoseKeyframe &a = seq.poses[i - 1], &b = seq.poses[i];
        EXPECT_TRUE(a.t < b.t || (a.t == b.t && a.x < b.x)) << i;
    }
    ASSERT_EQ(seq.events.size(), 40u);
    for (size_t i = 1; i < seq.events.size(); i++) {
        const EffectEvent &a = seq.events[i - 1], &b = seq.events[i];
        EXPECT_TRUE(a.t < b.t || (a.t == b.t && a.kind < b.kind)) << i;
    }
    expectStableRoundTrip(text, "equal times");
}

TEST_F(SequenceText, DamagedTextsReadWhatTheyHold) {
    const struct {
        const char* what;
        std::string text;
        size_t poses, events;
    } cases[] = {
        {"a list without its end", "{\"poses\": [{\"t\":1}, {\"t\":2}", 2, 0},
        {"an object without its end", "{\"poses\": [{\"t\":1}, {\"t\":2", 1, 0},
        {"a NUL ends a list", bytes("{\"poses\": [{\"t\":1}, \0 {\"t\":2}]}"), 1, 0},
        {"braces nested in a keyframe belong to it",
         "{\"poses\": [{\"t\":1,{\"x\":2}},{\"t\":3}]}", 2, 0},
        {"junk between objects", "{\"poses\": [x{\"t\":1}yy,,{\"t\":2}z]}", 2, 0},
        {"a [ far after the key", "{\"poses\": 5, \"x\": [{\"t\":1}]}", 1, 0},
        {"the same key in one object: the first counts", "{\"events\": [{\"t\":1,\"t\":2}]}", 0, 1},
        {"a name called events is no key",
         "{\"name\": \"events\", \"poses\": [{\"t\":1}], \"events\": []}", 1, 0},
    };
    for (const auto& c : cases) {
        Sequence seq = readText(c.text);
        EXPECT_EQ(seq.poses.size(), c.poses) << c.what;
        EXPECT_EQ(seq.events.size(), c.events) << c.what;
        expectStableRoundTrip(c.text, c.what);
    }
    Sequence nested = readText("{\"poses\": [{\"t\":1,{\"x\":2}},{\"t\":3}]}");
    EXPECT_EQ(nested.poses[0].x, 0.0f) << "the inner object's keys are not the keyframe's";
    Sequence twice = readText("{\"events\": [{\"t\":1,\"t\":2}]}");
    EXPECT_EQ(twice.events[0].t, 1.0f);
}

// Bytes of any kind never crash the readers, and what they read writes back
// stable. Half of the texts are damaged copies of a written file.
TEST_F(SequenceText, JunkNeverBreaksTheReaders) {
    std::mt19937 random(7);
    const std::string written = kTwoKeyframesOneEventTwoClips;
    for (int round = 0; round < 300; round++) {
        std::string text;
        if (round % 2 == 0) {
            text.resize(random() % 600);
            for (char& c : text) c = (char)(random() % 256);
        } else {
            text = written;
            for (int cut = 0; cut < 8; cut++) text[random() % text.size()] = (char)(random() % 256);
            text.resize(random() % text.size());
        }
        expectStableRoundTrip(text, ("round " + std::to_string(round)).c_str());
    }
}

// However many objects a text holds, the lists it makes stay bounded: a
// million keyframes and events, ten thousand clips.
TEST_F(SequenceText, ListsFromOneTextAreBounded) {
    std::string objects;
    for (int i = 0; i < 1000005; i++) objects += "{}";
    Sequence seq = readText("{\"poses\": [" + objects + "], \"events\": [" + objects + "]}");
    EXPECT_EQ(seq.poses.size(), 1000000u);
    EXPECT_EQ(seq.events.size(), 1000000u);

    std::string clips = "{\"clips\": [";
    for (int i = 0; i < 10005; i++) clips += "{\"samples\":[0,0,0,0,0,0,0,1,1,1,1,1,1,1]}";
    ASSERT_TRUE(readClips(clips + "]}"));
    EXPECT_EQ(clipCount(), 10000);
}

// --- Clip section ------------------------------------------------------------------------

TEST_F(ClipSection, ReadsEachFieldOfAClip) {
    const std::string sample = "0,0,0,0,0,0,0,1,1,1,1,1,1,1";  // two samples
    const struct {
        const char* what;
        std::string clip;  // one clip object
        bool added;
        bool (*check)(const VehicleClip&);
    } cases[] = {
        {"defaults", "{\"samples\":[" + sample + "]}", true,
         [](const VehicleClip& c) {
             return c.label.empty() && c.model == 0 && c.enabled && c.speed == 1.0f &&
                    c.offset == 0 && c.lights == 0 && c.engine && c.mode == 0 &&
                    c.vehicle.isNone() && !c.ghost && c.collisionState == -1;
         }},
        {"mode 7 reads as 2", "{\"mode\": 7, \"samples\":[" + sample + "]}", true,
         [](const VehicleClip& c) { return c.mode == 2; }},
        {"mode -3 reads as 0", "{\"mode\": -3, \"samples\":[" + sample + "]}", true,
         [](const VehicleClip& c) { return c.mode == 0; }},
        {"an unquoted model reads as 0", "{\"model\": 1234, \"samples\":[" + sample + "]}", true,
         [](const VehicleClip& c) { return c.model == 0; }},
        {"a quoted decimal model", "{\"model\": \"1234\", \"samples\":[" + sample + "]}", true,
         [](const VehicleClip& c) { return c.model == 1234; }},
        {"a quoted octal model", "{\"model\": \"0777\", \"samples\":[" + sample + "]}", true,
         [](const VehicleClip& c) { return c.model == 511; }},
        {"a label is cut at 31 characters",
         "{\"label\": \"" + std::string(40, 'L') + "\", \"samples\":[" + sample + "]}", true,
         [](const VehicleClip& c) { return c.label == std::string(31, 'L'); }},
        {"a label without its quote ends at the object's end",
         "{\"samples\":[" + sample + "], \"label\": \"open}", true,
         [](const VehicleClip& c) { return c.label == "open"; }},
        {"a label that is a key word hides no key",
         "{\"label\":\"enabled\",\"enabled\":0,\"samples\":[" + sample + "]}", true,
         [](const VehicleClip& c) { return c.label == "enabled" && !c.enabled; }},
        {"settings read as numbers",
         "{\"enabled\": 0, \"engine\": 2, \"lights\": 9, \"speed\": nan, \"offset\": 1e39, "
         "\"samples\":[" + sample + "]}",
         true,
         [](const VehicleClip& c) {
             return !c.enabled && c.engine && c.lights == 9 && c.speed == 0 && c.offset == 0;
         }},
        {"13 numbers make one sample: dropped", "{\"samples\":[1,2,3,4,5,6,7,8,9,10,11,12,13]}",
         false, nullptr},
        {"20 numbers make two samples", "{\"samples\":[" + sample + ",9,9,9,9,9,9]}", true,
         [](const VehicleClip& c) { return c.samples.size() == 2 && c.samples[1].t == 1; }},
        {"a token that is no number ends the samples",
         "{\"samples\":[" + sample + ",x,2,2,2,2,2,2,2]}", true,
         [](const VehicleClip& c) { return c.samples.size() == 2; }},
        {"samples end at the object's end", "{\"samples\":[" + sample + ",3,3,3,3,3,3,3}", true,
         [](const VehicleClip& c) { return c.samples.size() == 3; }},
        {"blanks and a NaN in the samples",
         "{\"samples\":[ 0 ,\t1,2,3,4,5,6,\n nan,1,1,1,1,1,1 ]}", true,
         [](const VehicleClip& c) { return c.samples.size() == 2 && c.samples[1].t == 0; }},
        {"samples that are no list", "{\"samples\": 5}", false, nullptr},
    };
    for (const auto& c : cases) {
        std::string text = "{\"sampleHz\": 60, \"clips\": [" + c.clip + "]}";
        ASSERT_TRUE(readClips(text)) << c.what;
        ASSERT_EQ(clipCount(), c.added ? 1 : 0) << c.what;
        if (c.added) EXPECT_TRUE(c.check(clipList[0])) << c.what;
        expectStableRoundTrip(text, c.what);
    }
}

TEST_F(ClipSection, AMissingListEmptiesTheClips) {
    const struct {
        const char* what;
        std::string text;
        bool found;
        int clips;
    } cases[] = {
        {"no clips key", "{\"sampleHz\": 10}", false, 0},
        {"clips that are no list", "{\"clips\": 5}", false, 0},
        {"clips as a string value only", "{\"name\": \"clips\"}", false, 0},
        {"an empty list", "{\"clips\": []}", true, 0},
        {"a list without its end", "{\"clips\": [{\"samples\":[0,0,0,0,0,0,0,1,1,1,1,1,1,1]}", true,
         1},
        {"an object without its end", "{\"clips\": [{\"samples\":[0,0,0,0,0,0,0,1,1,1,1,1,1,1]", true,
         0},
        {"a NUL between clips is skipped",
         bytes("{\"clips\": [\0{\"samples\":[0,0,0,0,0,0,0,1,1,1,1,1,1,1]}]}"), true, 1},
    };
    for (const auto& c : cases) {
        useTwoClips();
        EXPECT_EQ(readClips(c.text), c.found) << c.what;
        EXPECT_EQ(clipCount(), c.clips) << c.what;
    }
    clipSampleHz = 30;
    readClips("{\"clips\": []}");
    EXPECT_EQ(clipSampleHz, 30) << "without \"sampleHz\" the rate stays";
    readClips("{\"sampleHz\": 0, \"clips\": []}");
    EXPECT_EQ(clipSampleHz, 0);
}

// --- Files -----------------------------------------------------------------------------

TEST_F(SequenceFiles, TheFileNameKeepsLettersDigitsSpacesDashesAndUnderscores) {
    EXPECT_EQ(sequenceFilePath("My shot #1"), fileOf("My shot _1"));
    EXPECT_EQ(sequenceFilePath("a-b_c/d\\e:f\xC3\xA9"), fileOf("a-b_c_d_e_f__"));
    EXPECT_EQ(sequenceFilePath(std::string(200, 'x')), fileOf(std::string(127, 'x')));
    EXPECT_TRUE(fs::is_directory(sequencesFolder())) << "building a path makes the folder";

    addSequence("My shot #1", 2);
    ASSERT_TRUE(saveSequence(0));
    EXPECT_EQ(readText(fileOrAbsent(fileOf("My shot _1"))).name, "My shot #1");
}

TEST_F(SequenceFiles, SavingWritesTheLayoutOnlyWhenThereIsSomethingToWrite) {
    addSequence("Empty", 0);
    EXPECT_TRUE(saveSequence(0));
    EXPECT_FALSE(fs::exists(fileOf("Empty"))) << "no keyframes, events or clips: no file";

    useTwoClips();
    clipSampleHz = 15;
    EXPECT_TRUE(saveSequence(0));
    EXPECT_NE(fileOrAbsent(fileOf("Empty")).find("\"label\":\"Car A1\""), std::string::npos)
        << "clips alone are written";

    sequenceList.push_back(twoKeyframesOneEvent());
    ASSERT_TRUE(saveSequence(1));
    EXPECT_EQ(fileOrAbsent(fileOf("Test")), kTwoKeyframesOneEventTwoClips);
    EXPECT_FALSE(fs::exists(fileOf("Test") + ".tmp"));

    EXPECT_FALSE(saveSequence(2));
    EXPECT_FALSE(saveSequence(-1));
}

TEST_F(SequenceFiles, ReloadReadsEveryFileAndStartsOnANewUntitled) {
    sequenceList.push_back(twoKeyframesOneEvent());
    addSequence("Second", 3);
    ASSERT_TRUE(saveSequence(0));
    ASSERT_TRUE(saveSequence(1));
    useTwoClips();
    sequenceList[1].poses.clear();  // unsaved changes are lost
    setPlayhead(2);

    loadSequencesFromDisk();
    ASSERT_EQ(sequenceList.size(), 3u);
    std::vector<std::string> names = {sequenceList[0].name, sequenceList[1].name};
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Second", "Test"}));
    for (int i = 0; i < 2; i++)
        EXPECT_EQ(sequenceList[i].poses.size(), sequenceList[i].name == "Test" ? 2u : 3u);
    EXPECT_EQ(activeSequenceIndex, 2);
    EXPECT_EQ(sequenceList[2].name, "Untitled");
    EXPECT_TRUE(sequenceList[2].poses.empty());
    EXPECT_EQ(clipCount(), 0);
    EXPECT_EQ(getPlayhead(), 0.0f) << "playback stopped";
}

TEST_F(SequenceFiles, ReloadSkipsEmptyFilesFoldersAndOtherNamesAndReadsJunk) {
    fs::create_directories(sequencesFolder() + "/folder.json");
    writeFile(fileOf("empty"), "");
    writeFile(sequencesFolder() + "/notes.txt", "{\"name\": \"Notes\"}");
    std::string junk(5000, '\0');
    std::mt19937 random(3);
    for (char& c : junk) c = (char)(random() % 256);
    writeFile(fileOf("junk"), junk);

    loadSequencesFromDisk();
    EXPECT_EQ(namesInList(), (std::vector<std::string>{"Untitled", "Untitled 2"}))
        << "the junk file is a sequence called Untitled, so the new one takes the next name";
    EXPECT_EQ(activeSequenceIndex, 1);
}

TEST_F(SequenceFiles, AMissingFolderIsMadeOnReload) {
    ASSERT_FALSE(fs::exists(sequencesFolder()));
    loadSequencesFromDisk();
    EXPECT_TRUE(fs::is_directory(sequencesFolder()));
    EXPECT_EQ(namesInList(), (std::vector<std::string>{"Untitled"}));
}

TEST_F(SequenceFiles, WithoutAPluginFolderNothingIsReadOrWritten) {
    FreshWorkingFolder cwd;
    fakeSetModuleFileName("");
    forgetPluginFolder();
    EXPECT_EQ(sequenceFilePath("A"), "");
    addSequence("A", 2);
    EXPECT_FALSE(saveSequence(0));
    loadSequencesFromDisk();
    EXPECT_EQ(namesInList(), (std::vector<std::string>{"Untitled"}));
    EXPECT_TRUE(fs::is_empty(cwd.path())) << "no file lands in the working folder";
}

TEST_F(SequenceFiles, LongFolderPathsWork) {
    std::string deep = fakeLongFolder(300);
    fakeSetModuleFileName((deep + "Quillow.asi").c_str());
    forgetPluginFolder();
    addSequence(std::string(120, 'L'), 2);
    ASSERT_TRUE(saveSequence(0));
    std::string path = deep + "Quillow_Sequences" + deep.back() + std::string(120, 'L') + ".json";
    EXPECT_GT(path.size(), 420u);
    // The system's own check: MinGW's std::filesystem hangs on a long path that is not there.
    EXPECT_TRUE(platformFileExists(path.c_str()));
    loadSequencesFromDisk();
    ASSERT_EQ(sequenceList.size(), 2u);
    EXPECT_EQ(sequenceList[0].poses.size(), 2u);
    deleteActiveSequence();  // the new Untitled: no file
    activeSequenceIndex = 0;
    deleteActiveSequence();
    EXPECT_FALSE(platformFileExists(path.c_str()));
}

// --- Saving safely -----------------------------------------------------------------------

// The old file stays whole, no temporary file stays behind, the log says why,
// and the next save that can write does.
TEST_F(SequenceFiles, AFailedSaveKeepsTheOldFile) {
    const struct {
        FileStep step;
        const char* reason;
    } cases[] = {
        {FileStepCreate, "cannot create the temporary file"},
        {FileStepWrite, "cannot write the temporary file"},
        {FileStepFlush, "cannot flush the temporary file to the disk"},
        {FileStepMove, "cannot move the temporary file over it"},
    };
    addSequence("Kept", 2);
    ASSERT_TRUE(saveSequence(0));
    const std::string old = fileOrAbsent(fileOf("Kept"));
    for (const auto& c : cases) {
        sequenceList[0].poses.push_back(keyframe(10, 0, 0, 0, 0, 0, 0, 50));
        fakeSetFailingFileStep(c.step);
        EXPECT_FALSE(saveSequence(0)) << c.reason;
        EXPECT_EQ(fileOrAbsent(fileOf("Kept")), old) << c.reason;
        EXPECT_FALSE(fs::exists(fileOf("Kept") + ".tmp")) << c.reason;
        EXPECT_NE(newLog().find("] sequence: not saved to " + fileOf("Kept") + ": " + c.reason +
                                " (error "),
                  std::string::npos)
            << c.reason << "\n" << newLog();
    }
    fakeSetFailingFileStep(FileStepNone);
    ASSERT_TRUE(saveSequence(0));
    EXPECT_EQ(readText(fileOrAbsent(fileOf("Kept"))).poses.size(), 6u);
}

TEST_F(SequenceFiles, AReadOnlyFileIsNotReplaced) {
    addSequence("Locked", 2);
    ASSERT_TRUE(saveSequence(0));
    const std::string old = fileOrAbsent(fileOf("Locked"));
    fs::permissions(fileOf("Locked"),
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    sequenceList[0].poses.push_back(keyframe(10, 0, 0, 0, 0, 0, 0, 50));
    EXPECT_FALSE(saveSequence(0));
    EXPECT_EQ(fileOrAbsent(fileOf("Locked")), old);
    EXPECT_FALSE(fs::exists(fileOf("Locked") + ".tmp"));
    EXPECT_NE(newLog().find("sequence: not saved to " + fileOf("Locked") +
                            ": cannot move the temporary file over it (error "),
              std::string::npos)
        << newLog();
}

TEST_F(SequenceFiles, AReadOnlyFolderTakesNoFile) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows lets files be made in a read-only folder";
#else
    if (geteuid() == 0) GTEST_SKIP() << "as root the folder's permissions stop no write";
    addSequence("Nowhere", 2);
    sequenceFilePath("Nowhere");
    fs::permissions(sequencesFolder(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(saveSequence(0));
    EXPECT_NE(newLog().find("sequence: not saved to " + fileOf("Nowhere") +
                            ": cannot create the temporary file (error "),
              std::string::npos);
    fs::permissions(sequencesFolder(), fs::perms::owner_all);
    EXPECT_FALSE(fs::exists(fileOf("Nowhere")));
#endif
}

// --- New, select, delete ---------------------------------------------------------------

TEST_F(SequenceFiles, NewSequencesNeverTakeAFileNameOfTheList) {
    loadSequencesFromDisk();
    EXPECT_EQ(nextSequenceName(), "Sequence 2");
    newSequence("");
    newSequence(nullptr);
    newSequence("Take");
    newSequence("take");   // the same file on a system that ignores case
    newSequence("Take#");
    newSequence("Take?");  // the same file name as Take#
    newSequence("Sequence 9");
    EXPECT_EQ(namesInList(), (std::vector<std::string>{"Untitled", "Untitled 2", "Untitled 3",
                                                        "Take", "take 2", "Take#", "Take? 2",
                                                        "Sequence 9"}));
    EXPECT_EQ(activeSequenceIndex, 7);
    EXPECT_EQ(nextSequenceName(), "Sequence 10") << "Sequence 9, the count + 1, is taken";

    // A long name that is taken keeps its number inside the file name.
    std::string longName(130, 'n');
    newSequence(longName.c_str());
    newSequence(longName.c_str());
    EXPECT_EQ(sequenceList.back().name, std::string(125, 'n') + " 2");
    EXPECT_EQ(sequenceFilePath(sequenceList.back().name),
              fileOf(std::string(125, 'n') + " 2"));
}

TEST_F(SequenceFiles, NewSequenceSavesTheActiveOneAndStartsWithoutClips) {
    addSequence("First", 2);
    useTwoClips();
    setPlayhead(1);
    newSequence("Second");
    EXPECT_NE(fileOrAbsent(fileOf("First")).find("\"label\":\"Car A1\""), std::string::npos);
    EXPECT_EQ(clipCount(), 0);
    EXPECT_EQ(activeSequenceIndex, 1);
    EXPECT_EQ(sequenceList[1].name, "Second");
    EXPECT_FALSE(sequenceList[1].loop);
    EXPECT_EQ(sequenceList[1].playbackSpeed, 1.0f);
    EXPECT_EQ(getPlayhead(), 0.0f) << "playback stopped";
}

TEST_F(SequenceFiles, SelectingSavesTheActiveOneAndLoadsTheClipsOfTheOther) {
    addSequence("WithClips", 2);
    useTwoClips();
    addSequence("Plain", 2);
    activeSequenceIndex = 0;
    selectSequence(1);  // saves WithClips with its clips
    EXPECT_EQ(activeSequenceIndex, 1);
    EXPECT_EQ(clipCount(), 0) << "Plain has no file yet, so no clips";
    selectSequence(0);  // saves Plain without clips
    EXPECT_EQ(activeSequenceIndex, 0);
    ASSERT_EQ(clipCount(), 2);
    EXPECT_EQ(clipList[0].label, "Car A1");
    EXPECT_EQ(fileOrAbsent(fileOf("Plain")).find("\"label\""), std::string::npos);

    // The active one again only stops playback; out of range does nothing.
    setPlayhead(1);
    selectSequence(0);
    EXPECT_EQ(getPlayhead(), 0.0f);
    EXPECT_EQ(clipCount(), 2);
    selectSequence(5);
    selectSequence(-1);
    EXPECT_EQ(activeSequenceIndex, 0);
}

TEST_F(SequenceFiles, LoadingClipsOfASequenceWithoutAClipListEmptiesThem) {
    addSequence("NoClips", 0);
    writeFile(fileOf("NoClips"), fileWith("\"name\": \"NoClips\",", "{\"t\":1}"));
    useTwoClips();
    loadClipsOfActive();
    EXPECT_EQ(clipCount(), 0);
    useTwoClips();
    activeSequenceIndex = -1;
    loadClipsOfActive();
    EXPECT_EQ(clipCount(), 0);
}

TEST_F(SequenceFiles, DeletingRemovesTheFileAndMovesToTheNextOne) {
    for (const char* name : {"A", "B", "C"}) {
        addSequence(name, 2);
        ASSERT_TRUE(saveSequence(activeSequenceIndex));
    }
    activeSequenceIndex = 1;
    deleteActiveSequence();
    EXPECT_FALSE(fs::exists(fileOf("B")));
    EXPECT_EQ(namesInList(), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(activeSequence()->name, "C") << "the following one";
    deleteActiveSequence();
    EXPECT_EQ(activeSequence()->name, "A") << "the new last one";
    useTwoClips();
    deleteActiveSequence();
    EXPECT_EQ(namesInList(), (std::vector<std::string>{"Default"}));
    EXPECT_EQ(activeSequenceIndex, 0);
    EXPECT_TRUE(sequenceList[0].poses.empty());
    EXPECT_EQ(clipCount(), 0);
    EXPECT_TRUE(fs::is_empty(sequencesFolder()));

    activeSequenceIndex = -1;
    deleteActiveSequence();  // no active sequence: nothing
    EXPECT_EQ(sequenceList.size(), 1u);
}
