// Sequence files under the habits of real users: files copied and renamed in
// Explorer, edited by hand or by other tools, damaged, read-only, too large
// to read, and a disk that fails. Through the real file operations, in the
// stand-in's plug-in folder (the real one under Wine); each case asserts the
// bytes in the folder afterwards: nothing the user made is gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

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

std::string sequencesFolder() { return fakePluginFolder() + "Quillow_Sequences"; }
// The last character of the plug-in folder's path serves as the separator, so the result has the
// same slash style as the paths the program logs; the skipped-file test searches the log for this
// exact string. The folder path must therefore end in a separator.
std::string pathOf(const std::string& file) {
    return sequencesFolder() + fakePluginFolder().back() + file;
}

// Binary mode keeps the bytes exactly as given. In text mode Windows would turn each LF into CR
// LF, and every byte comparison here would be off.
void putFile(const std::string& file, const std::string& bytes) {
    std::ofstream out(pathOf(file), std::ios::binary | std::ios::trunc);
    out << bytes;
}

using Folder = std::map<std::string, std::string>;  // file name -> bytes

// Takes in every entry, whatever its extension, so a stray .bak or a leftover temporary file makes
// a comparison fail. A missing folder gives an empty map, because the error code overload yields
// an end iterator instead of throwing.
Folder filesInFolder() {
    Folder files;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(sequencesFolder(), ignored))
        files[entry.path().filename().string()] = fileOrAbsent(entry.path());
    return files;
}

void makeReadOnly(const std::string& file, bool readOnly) {
    fs::permissions(pathOf(file),
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    readOnly ? fs::perm_options::remove : fs::perm_options::add);
}

// Write permission is given back first because Windows refuses to delete a read-only file, and one
// left behind would leak into the next case. Errors are ignored, so a folder that does not exist
// is fine.
void removeSequencesFolder() {
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(sequencesFolder(), ignored))
        fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add, ignored);
    fs::remove_all(sequencesFolder(), ignored);
}

VehicleClip twoSampleClip(const char* label) {
    VehicleClip clip;
    clip.label = label;
    clip.model = 0xABCD;
    clip.samples = {VehicleSample{0, 1, 2, 3, 0, 0, 0}, VehicleSample{1, 4, 5, 6, 0, 0, 90}};
    return clip;
}

// x is ten times t, so a keyframe at t 1 has x 10, the value the hand-edit case looks for in the
// text. addKeyframeToActive follows the same rule; that is why written("A", {0, 1, 2, 3, 9}) can
// predict the file after a keyframe at 9 is added.
Sequence sequenceOf(const std::string& name, const std::vector<float>& times) {
    Sequence seq;
    seq.name = name;
    for (float t : times) {
        PoseKeyframe k;
        k.t = t;
        k.x = 10 * t;
        seq.poses.push_back(k);
    }
    return seq;
}

// The text the program writes for such a sequence.
std::string written(const std::string& name, const std::vector<float>& times,
                    const std::vector<VehicleClip>& clips = {}) {
    std::string text;
    // The same 30 that SetUp gives clipSampleHz; the two have to agree for the expected bytes to
    // match what the program saves.
    writeSequenceText(sequenceOf(name, times), 30, clips, text);
    return text;
}

const std::vector<float> kFour = {0, 1, 2, 3};

int indexOf(const std::string& name) {
    for (size_t i = 0; i < sequenceList.size(); i++)
        if (sequenceList[i].name == name) return (int)i;
    return -1;
}

// Names come in list order, so callers that expect several names sort them before comparing.
std::vector<std::string> namesInList() {
    std::vector<std::string> names;
    for (const Sequence& s : sequenceList) names.push_back(s.name);
    return names;
}

// Returns void because the ASSERT macros leave a function with a bare return. A failure ends this
// helper and marks the test failed, but the caller carries on.
void selectNamed(const std::string& name) {
    int i = indexOf(name);
    ASSERT_GE(i, 0) << name;
    ASSERT_TRUE(selectSequence(i)) << name;
}

// Edits the list entry in place and calls nothing afterwards, so the save made on the next switch
// has to notice the change from the sequence itself. There must be an active sequence.
void addKeyframeToActive(float t) {
    PoseKeyframe k;
    k.t = t;
    k.x = 10 * t;
    activeSequence()->poses.push_back(k);
}

// Every sequence selected in turn, then a new one: a walk that changes nothing.
void visitEverySequence() {
    for (size_t i = 0; i < sequenceList.size(); i++) ASSERT_TRUE(selectSequence((int)i));
    // Leaves the last sequence as well, so each one has been both entered and left. The new one is
    // then left in turn by selecting 0; it is empty and untouched, and the folder comparisons
    // expect no file for it.
    ASSERT_TRUE(newSequence(nullptr));
    ASSERT_TRUE(selectSequence(0));
}

// The list, the active index, the clips and the sample rate are globals shared by the whole test
// process, so they are reset both before and after each test.
class SequenceHabits : public ::testing::Test {
protected:
    void SetUp() override {
        forgetPluginFolder();
        removeSequencesFolder();
        fs::create_directories(sequencesFolder());
        sequenceList.clear();
        activeSequenceIndex = -1;
        clearClips();
        clipSampleHz = 30;
        stopPlayback();
        // The log may already hold lines from earlier tests. Remembering its length here lets
        // newLog return just what was added since.
        logStart_ = fakeReadPluginFile("Quillow.log").size();
    }
    void TearDown() override {
        // Cleared before anything else, so that a test which ends early does not hand its failing
        // disk to the next one.
        fakeSetFailingFileStep(FileStepNone);
        removeSequencesFolder();
        sequenceList.clear();
        activeSequenceIndex = -1;
        clearClips();
        clipSampleHz = 30;
    }
    std::string newLog() const {
        std::string log = fakeReadPluginFile("Quillow.log");
        return log.size() > logStart_ ? log.substr(logStart_) : std::string();
    }

private:
    size_t logStart_ = 0;
};

// Bytes of a written file with one change made to them.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

std::string allReplaced(std::string text, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text. With "\n" replaced by "\r\n", resuming at the
    // same position would find the new "\n" again and never end.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Reads at most n bytes, so the start of a very large file can be checked without loading it all.
// A shorter file gives a shorter string, and one that cannot be opened gives an empty one.
std::string headOf(const std::string& path, size_t n) {
    std::ifstream in(path, std::ios::binary);
    std::string head(n, '\0');
    in.read(head.data(), (std::streamsize)n);
    head.resize((size_t)in.gcount());
    return head;
}

// Counts without reading contents, unlike filesInFolder, because the skipped files are over 64 MiB
// each.
size_t filesInFolderCount() {
    size_t n = 0;
    for (const auto& entry : fs::directory_iterator(sequencesFolder()))
        n += entry.is_regular_file();
    return n;
}

}  // namespace

// Each case: the folder the user made, what they do in the program, and the
// folder afterwards, byte for byte.
TEST_F(SequenceHabits, WhatTheUserDoesLeavesTheirFiles) {
    const std::string shot = written("Shot", kFour);
    const std::string chase = written("Chase", {0, 2}, {twoSampleClip("Red car")});
    // The opening quote of the value is gone, so there is no string to read as the name and the
    // sequence falls back to Untitled.
    const std::string damagedName = replaced(shot, "\"name\": \"Shot\"", "\"name\": Shot\"");
    const std::string untitled = written("Untitled", {0, 1});
    // The inner keys come before the real ones: a plain search for "x" in the first keyframe would
    // find 7 or 5 instead of 2, and "t" 9 or "kind" 1 are similar traps. The "}" inside a string
    // would end the keyframe early for a reader that counts braces without regard to quotes.
    const std::string nested = R"({"name": "Hand", "poses": [
  {"t":1, "meta":{"t":9,"fov":1,"x":7}, "tags":[{"x":5},"}"], "x":2, "fov":40},
  {"t":2, "x":3}
], "events": [{"t":0.5, "note":{"kind":1}, "kind":3, "value":0.25}]}
)";
    const std::string escaped = replaced(written("x", kFour), "\"name\": \"x\"",
                                         "\"name\": \"Caf\\u00e9 \\\"A\\\" \\ud83c\\udfa5\\n\"");
    std::string headerKeys[3];
    const char* const kHeaderNames[3] = {"events", "loop", "playbackSpeed"};
    // Each name is also the text of a key, so a reader that searches for the quoted word alone can
    // stop at the name's value and miss the setting.
    for (int i = 0; i < 3; i++) {
        Sequence seq = sequenceOf(kHeaderNames[i], kFour);
        seq.loop = true;
        seq.playbackSpeed = 2;
        seq.events.push_back(EffectEvent{1, 2, 0.5f, false});
        writeSequenceText(seq, 30, {}, headerKeys[i]);
    }

    // before is put on disk, act runs after the reload, and after is the complete folder expected
    // at the end, not just the files of interest.
    const struct {
        const char* what;
        Folder before;
        std::function<void()> act;
        Folder after;
    } cases[] = {
        {"an Explorer copy is shown under its own name and written by nobody",
         {{"Shot.json", shot}, {"Shot - Copy.json", shot}},
         [] {
             std::vector<std::string> names = namesInList();
             std::sort(names.begin(), names.end());
             // Both files say "Shot" inside, so one is renamed in memory. The Untitled entry has
             // no file; the program adds it at reload.
             EXPECT_EQ(names, (std::vector<std::string>{"Shot", "Shot 2", "Untitled"}));
             selectNamed("Shot 2");
             selectNamed("Shot");
             visitEverySequence();
         },
         {{"Shot.json", shot}, {"Shot - Copy.json", shot}}},
        {"a change to the copy goes into the copy",
         {{"Shot.json", shot}, {"Shot - Copy.json", shot}},
         [] {
             selectNamed("Shot 2");
             addKeyframeToActive(9);
             // Switching away is what saves the copy. It keeps its file name, Shot - Copy.json,
             // while the name inside becomes "Shot 2".
             selectNamed("Shot");
         },
         {{"Shot.json", shot}, {"Shot - Copy.json", written("Shot 2", {0, 1, 2, 3, 9})}}},
        {"Delete Active on the copy deletes the copy",
         {{"Shot.json", shot}, {"Shot - Copy.json", shot}},
         [] {
             selectNamed("Shot 2");
             // Both files carry the name "Shot" inside, so the deletion must go by the file the
             // sequence was read from.
             EXPECT_TRUE(deleteActiveSequence());
             visitEverySequence();
         },
         {{"Shot.json", shot}}},
        {"a renamed file gives its clips and takes them back",
         {{"Chase backup.json", chase}},
         [] {
             selectNamed("Chase");
             EXPECT_EQ(clipCount(), 1);
             addKeyframeToActive(5);
             ASSERT_TRUE(newSequence(nullptr));
             // The clips in memory belong to the active sequence: the switch writes them to
             // Chase's file along with the new keyframe, then empties the store for the new
             // sequence.
             EXPECT_EQ(clipCount(), 0);
         },
         {{"Chase backup.json", written("Chase", {0, 2, 5}, {twoSampleClip("Red car")})}}},
        {"a damaged name quote reads as Untitled but writes no Untitled.json",
         {{"Shot.json", damagedName}, {"Untitled.json", untitled}},
         [] {
             std::vector<std::string> names = namesInList();
             std::sort(names.begin(), names.end());
             // Two files that both read as Untitled, plus the entry the program adds.
             EXPECT_EQ(names, (std::vector<std::string>{"Untitled", "Untitled 2", "Untitled 3"}));
             visitEverySequence();
         },
         {{"Shot.json", damagedName}, {"Untitled.json", untitled}}},
        {"keys another tool nested in a keyframe or an event are its own",
         {{"Hand.json", nested}},
         [] {
             const Sequence& seq = sequenceList[(size_t)indexOf("Hand")];
             ASSERT_EQ(seq.poses.size(), 2u);
             EXPECT_EQ(seq.poses[0].t, 1.0f);
             EXPECT_EQ(seq.poses[0].x, 2.0f);
             EXPECT_EQ(seq.poses[0].fov, 40.0f);
             EXPECT_EQ(seq.poses[1].x, 3.0f);
             // The second keyframe has no fov and gets the default of 50.
             EXPECT_EQ(seq.poses[1].fov, 50.0f);
             ASSERT_EQ(seq.events.size(), 1u);
             EXPECT_EQ(seq.events[0].kind, 3);
             EXPECT_EQ(seq.events[0].value, 0.25f);
             visitEverySequence();
         },
         {{"Hand.json", nested}}},
        {"escapes in a name are read as JSON says",
         {{"Cafe.json", escaped}},
         [] {
             EXPECT_GE(indexOf("Caf\xC3\xA9 \"A\" \xF0\x9F\x8E\xA5\n"), 0) << namesInList()[0];
             visitEverySequence();
         },
         {{"Cafe.json", escaped}}},
        {"names that are header keys keep their loop, speed and events",
         {{"events.json", headerKeys[0]}, {"loop.json", headerKeys[1]},
          {"playbackSpeed.json", headerKeys[2]}},
         [] {
             for (const char* name : {"events", "loop", "playbackSpeed"}) {
                 const Sequence& seq = sequenceList[(size_t)indexOf(name)];
                 EXPECT_TRUE(seq.loop) << name;
                 EXPECT_EQ(seq.playbackSpeed, 2.0f) << name;
                 EXPECT_EQ(seq.poses.size(), 4u) << name;
                 EXPECT_EQ(seq.events.size(), 1u) << name;
             }
             visitEverySequence();
         },
         {{"events.json", headerKeys[0]}, {"loop.json", headerKeys[1]},
          {"playbackSpeed.json", headerKeys[2]}}},
        {"a read-only file is not deleted, and says so",
         {{"Shot.json", shot}},
         [] {
             makeReadOnly("Shot.json", true);
             selectNamed("Shot");
             EXPECT_FALSE(deleteActiveSequence());
             EXPECT_EQ(activeSequence()->name, "Shot") << "it stays in the list";
             // Made writable again so the file is in its ordinary state for the comparison and the
             // clean-up.
             makeReadOnly("Shot.json", false);
         },
         {{"Shot.json", shot}}},
        {"an empty sequence's save writes the empty sequence",
         {{"Shot.json", shot}},
         [] {
             selectNamed("Shot");
             // Emptying a sequence that has a file is a real change and has to reach the disk,
             // unlike a new empty sequence, which gets no file. The old file was as the program
             // writes it, so no .bak is expected.
             activeSequence()->poses.clear();
             EXPECT_TRUE(saveSequence(activeSequenceIndex));
         },
         {{"Shot.json", written("Shot", {})}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        removeSequencesFolder();
        fs::create_directories(sequencesFolder());
        for (const auto& [file, bytes] : c.before) putFile(file, bytes);
        // The globals are not reset between cases, so the reload has to replace the previous
        // case's list.
        loadSequencesFromDisk();
        c.act();
        EXPECT_EQ(filesInFolder(), c.after);
    }
}

// A file the writer would not write as it stands (damaged, or edited) is left
// alone until the user changes that sequence; the first write over it keeps
// the old file as .bak, which a later write leaves as it is.
TEST_F(SequenceHabits, ADamagedFileIsKeptBesideItBeforeItIsWrittenOver) {
    const std::string shot = written("Shot", kFour);
    const std::string clips = written("Shot", kFour, {twoSampleClip("Blue")});
    // The NUL is added as a separate char because a literal converted to std::string stops at its
    // first NUL.
    const struct {
        const char* what;
        std::string text;
        // Damage between the second and third keyframes leaves 2 poses, a broken poses key leaves
        // 0, and the other cases keep all 4. The clips are 0 even for the misspelt key, whose text
        // does contain one.
        size_t poses, clips;  // what reads from it
        const char* logged;   // what the log says of it at reload, or null
    } cases[] = {
        {"a NUL between keyframes",
         replaced(shot, "},\n    {\"t\":2.000", std::string("},") + '\0' + "\n    {\"t\":2.000"), 2,
         0, "Shot.json: the \"poses\" list ends early"},
        {"a ] between keyframes",
         replaced(shot, "},\n    {\"t\":2.000", "},]\n    {\"t\":2.000"), 2, 0,
         "Shot.json: the \"poses\" list ends early"},
        {"one changed byte of the poses key", replaced(shot, "\"poses\"", "\"posed\""), 0, 0,
         nullptr},
        {"a misspelt clips key", replaced(clips, "\"clips\"", "\"clip\""), 4, 0, nullptr},
        {"a keyframe edited by hand", replaced(shot, "\"x\":10.000", "\"x\": 10.5"), 4, 0, nullptr},
        {"a file with CR LF line ends", allReplaced(shot, "\n", "\r\n"), 4, 0,
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        removeSequencesFolder();
        fs::create_directories(sequencesFolder());
        putFile("Shot.json", c.text);
        // Taken before the reload, so a write made by loading itself would show up too.
        const Folder untouched = filesInFolder();
        loadSequencesFromDisk();
        int shotIndex = indexOf("Shot");
        ASSERT_GE(shotIndex, 0);
        EXPECT_EQ(sequenceList[(size_t)shotIndex].poses.size(), c.poses);
        if (c.logged) {
            EXPECT_NE(newLog().find(c.logged), std::string::npos) << newLog();
        }

        visitEverySequence();
        selectNamed("Shot");
        EXPECT_EQ(clipCount(), (int)c.clips);
        ASSERT_TRUE(newSequence(nullptr));
        EXPECT_EQ(filesInFolder(), untouched) << "left alone while unchanged";

        selectNamed("Shot");
        addKeyframeToActive(9);
        ASSERT_TRUE(newSequence(nullptr));
        std::string now;
        // No clips are expected in the new text, as none were read in any case. The clip under the
        // misspelt key survives in the .bak.
        writeSequenceText(sequenceList[(size_t)shotIndex], 30, {}, now);
        Folder expected = {{"Shot.json", now}, {"Shot.json.bak", c.text}};
        EXPECT_EQ(filesInFolder(), expected);
        EXPECT_NE(newLog().find("Shot.json was not as this program wrote it: the old file is kept "
                                "as Shot.json.bak"),
                  std::string::npos)
            << newLog();

        selectNamed("Shot");
        addKeyframeToActive(10);
        ASSERT_TRUE(saveSequence(activeSequenceIndex));
        // The .bak must still hold the user's text, not the five-keyframe version that this save
        // replaces. The variable still holds that version, so the comparison relies on
        // writeSequenceText replacing its output rather than appending.
        writeSequenceText(sequenceList[(size_t)shotIndex], 30, {}, now);
        expected["Shot.json"] = now;
        EXPECT_EQ(filesInFolder(), expected) << "a later save leaves the .bak";
    }
}

// A save that fails before a switch stops the switch: the keyframes and the
// clips, which are only in memory, stay in front of the user.
TEST_F(SequenceHabits, AFailedSaveStopsTheSwitch) {
    const std::string a = written("A", kFour), b = written("B", {0, 1});
    putFile("A.json", a);
    putFile("B.json", b);
    loadSequencesFromDisk();
    selectNamed("A");
    addKeyframeToActive(9);
    addClip(twoSampleClip("Only in memory"));
    const int active = activeSequenceIndex;
    const size_t count = sequenceList.size();

    const std::function<bool()> switches[] = {
        [] { return selectSequence(indexOf("B")); },
        [] { return newSequence("C"); },
        [] { return newSequence(nullptr); },
    };
    // Each way of switching is tried against each failing step, twelve attempts in all. The exact
    // folder comparison also rules out a half-written or temporary file left beside A.json and
    // B.json.
    for (FileStep step : {FileStepCreate, FileStepWrite, FileStepFlush, FileStepMove}) {
        for (const auto& attempt : switches) {
            fakeSetFailingFileStep(step);
            EXPECT_FALSE(attempt()) << step;
            // The disk works again before the checks, so an ASSERT that leaves the test does so
            // with no failure still set.
            fakeSetFailingFileStep(FileStepNone);
            EXPECT_EQ(activeSequenceIndex, active) << step;
            EXPECT_EQ(sequenceList.size(), count) << step;
            EXPECT_EQ(activeSequence()->poses.size(), 5u) << step;
            ASSERT_EQ(clipCount(), 1) << step;
            EXPECT_EQ(filesInFolder(), (Folder{{"A.json", a}, {"B.json", b}})) << step;
        }
    }
    // With the disk working, the same switch succeeds and writes both the keyframe and the clip,
    // which shows the refused attempts lost nothing.
    ASSERT_TRUE(selectSequence(indexOf("B")));
    EXPECT_EQ(filesInFolder(),
              (Folder{{"A.json", written("A", {0, 1, 2, 3, 9}, {twoSampleClip("Only in memory")})},
                      {"B.json", b}}));
}

// A file skipped at reload (too large to read) still holds its name: no name
// the program makes lands on it, and nothing writes or deletes it.
TEST_F(SequenceHabits, ASkippedFileKeepsItsName) {
    const std::string head = "{\"name\": \"Untitled\", \"poses\": [{\"t\":1}]}";
    const std::vector<std::string> skipped = {"Untitled.json", "Sequence 2.json",
                                              "Phone take 1.json"};
    // One byte past 64 MiB: 67,108,865. resize_file pads with zeros after the head, which is
    // itself a readable sequence, so a file that was read after all would appear in the list.
    const uintmax_t size = (64u << 20) + 1;
    for (const std::string& file : skipped) {
        putFile(file, head);
        fs::resize_file(pathOf(file), size);
    }
    loadSequencesFromDisk();
    EXPECT_EQ(namesInList(), (std::vector<std::string>{"Untitled 2"}));
    EXPECT_NE(newLog().find("sequence: skipped " + pathOf("Untitled.json")), std::string::npos);

    EXPECT_EQ(nextSequenceName(), "Sequence 3") << "Sequence 2 is on disk";
    EXPECT_EQ(firstFreeName("Phone take", 1), "Phone take 2");
    ASSERT_TRUE(newSequence("Untitled"));
    // "Untitled" is held by the skipped file and "Untitled 2" by the entry added at reload, so the
    // next free number is 3.
    EXPECT_EQ(activeSequence()->name, "Untitled 3");
    for (const char* name : {"Sequence 2", "Phone take 1"}) {
        ASSERT_TRUE(newSequence(name));
        EXPECT_NE(activeSequence()->name, name);
    }
    // The count is taken once, so the loop ends whatever the list holds after the last deletion.
    // Each sequence gets a keyframe and a save first, so that there is a file to delete and a
    // chance to hit a skipped one.
    for (int left = (int)sequenceList.size(); left > 0; left--) {
        ASSERT_TRUE(selectSequence(0));
        addKeyframeToActive(1);
        ASSERT_TRUE(saveSequence(0));
        EXPECT_TRUE(deleteActiveSequence());
    }
    for (const std::string& file : skipped) {
        EXPECT_EQ(fs::file_size(pathOf(file)), size) << file;
        EXPECT_EQ(headOf(pathOf(file), head.size()), head) << file;
    }
    EXPECT_EQ(filesInFolderCount(), skipped.size()) << "what the program wrote it deleted";
}
