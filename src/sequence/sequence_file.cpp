// Sequence files: paths and names, and the list operations that move
// sequences between the disk and the sequence list (save, reload, clips of
// the active one, new, select, delete). Script fiber only. What the user made
// is never lost by the program: a sequence is written only to its own file,
// only when it changed or the user saves it, and a file the writer did not
// make as it stands is kept beside it first.
#include "sequence/sequence_file.h"

#include <cstring>
#include <utility>
#include <vector>

#include "core/log.h"
#include "core/platform.h"
#include "core/text_out.h"
#include "sequence/playback.h"
#include "sequence/sequence.h"
#include "sequence/undo.h"
#include "sequence/vehicle_clip.h"

constexpr size_t kSequenceFileMax = 64u << 20;
constexpr size_t kFileStemMax = 127;  // characters of a name that make its file name

// --- Text with the program's clip list ------------------------------------------

void writeSequenceText(const Sequence& seq, std::string& out) {
    writeSequenceText(seq, clipSampleHz, clipList, out);
}

static void logClipsLoaded() {
    logLine("vehicle clips: %d loaded (ghosts spawn on use)", clipCount());
}

bool readClipSection(const char* text, size_t length) {
    clearClips();
    SequenceClips section;
    bool found = readClipSection(text, length, section);
    if (section.hasSampleHz) clipSampleHz = section.sampleHz;
    if (!found) return false;
    for (VehicleClip& clip : section.clips) clipList.push_back(std::move(clip));
    logClipsLoaded();
    return true;
}

// A text's fingerprint (64-bit FNV-1a): equal texts, equal digests.
static uint64_t textDigest(const std::string& text) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (char c : text) h = (h ^ (unsigned char)c) * 0x100000001b3ull;
    return h;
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

// The file name of a path without its folder and ".json".
static std::string stemOfPath(const std::string& path) {
    size_t slash = path.find_last_of("\\/");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.size() >= 5 && name.compare(name.size() - 5, 5, ".json") == 0)
        name.resize(name.size() - 5);
    return name;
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

// Whether a sequence of the list other than `except` has the name's file name,
// as its name or as its own file.
static bool takenInList(const std::string& name, size_t except) {
    std::string stem = fileStem(name);
    for (size_t i = 0; i < sequenceList.size(); i++) {
        const Sequence& s = sequenceList[i];
        if (i == except) continue;
        if (sameFileStem(fileStem(s.name), stem)) return true;
        if (!s.file.path.empty() && sameFileStem(stemOfPath(s.file.path), stem)) return true;
    }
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

// The first name from base (as firstFreeName counts) that `taken` leaves free.
// Among the list's count + the folder's files + 2 numbers one is free; the
// bound only stops a folder that keeps growing.
template <typename Taken>
static std::string firstNameThat(const std::string& base, int from, Taken taken) {
    if (from <= 0) {
        if (!taken(base)) return base;
        from = 2;
    }
    constexpr int kTries = 1000000;
    for (int n = from; n < from + kTries; n++) {
        std::string name = numberedName(base, n);
        if (!taken(name)) return name;
    }
    return numberedName(base, from + kTries);
}

std::string firstFreeName(const std::string& base, int from) {
    return firstNameThat(base, from, [](const std::string& name) {
        if (takenInList(name, (size_t)-1)) return true;
        std::string path = sequenceFilePath(name);
        return !path.empty() && platformFileExists(path.c_str());
    });
}

std::string nextSequenceName() { return firstFreeName("Sequence", (int)sequenceList.size() + 1); }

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

// The file name alone, for the log.
static std::string fileName(const std::string& path) {
    size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// --- Saving -----------------------------------------------------------------------------

static bool replaceFile(const std::string& path, const std::string& text) {
    int error = 0;
    FileStep failed = platformReplaceFile(path.c_str(), text.data(), text.size(), &error);
    if (failed == FileStepNone) return true;
    logLine("sequence: not saved to %s: %s (error %d)", path.c_str(), fileStepFailure(failed), error);
    return false;
}

// Before a write over path: a file there that is not what the writer last
// made of this sequence's file (or any file, for a sequence that has none) is
// kept as "<path>.bak". False when it is there but cannot be read or kept.
static bool keepOldFile(const Sequence& seq, const std::string& path) {
    std::string old;
    if (!platformReadFile(path.c_str(), kSequenceFileMax, old)) {
        if (!platformFileExists(path.c_str())) return true;
        logLine("sequence: not saved to %s: the file there cannot be read to keep it",
                path.c_str());
        return false;
    }
    if (!seq.file.path.empty() && textDigest(old) == seq.file.fileDigest) return true;
    if (!replaceFile(path + ".bak", old)) return false;
    logLine("sequence: %s was not as this program wrote it: the old file is kept as %s.bak",
            fileName(path).c_str(), fileName(path).c_str());
    return true;
}

bool saveSequence(int index) {
    if (index < 0 || index >= (int)sequenceList.size()) return false;
    Sequence& seq = sequenceList[(size_t)index];
    if (seq.file.path.empty() && seq.poses.empty() && seq.events.empty() && clipList.empty())
        return true;
    std::string path = seq.file.path;
    if (path.empty()) {
        path = sequenceFilePath(seq.name);
    } else {
        std::string folder = sequenceFolder();
        if (!folder.empty()) platformCreateFolder(folder.c_str());
    }
    if (path.empty()) {
        logLine("sequence: not saved: the plug-in folder is unknown");
        return false;
    }
    std::string text;
    writeSequenceText(seq, text);
    if (!keepOldFile(seq, path) || !replaceFile(path, text)) return false;
    seq.file.path = path;
    seq.file.digest = seq.file.fileDigest = textDigest(text);
    return true;
}

bool sequenceChanged(int index) {
    if (index < 0 || index >= (int)sequenceList.size()) return false;
    const Sequence& seq = sequenceList[(size_t)index];
    if (seq.file.path.empty())
        return !seq.poses.empty() || !seq.events.empty() || !clipList.empty();
    std::string text;
    writeSequenceText(seq, text);
    return textDigest(text) != seq.file.digest;
}

// --- Loading ----------------------------------------------------------------------------

// Reads the whole file; false when it cannot be read.
static bool readSequenceFile(const std::string& path, std::string& text) {
    if (platformReadFile(path.c_str(), kSequenceFileMax, text)) return true;
    if (platformFileExists(path.c_str()))
        logLine("sequence: skipped %s: unreadable or over %d MB", path.c_str(),
                (int)(kSequenceFileMax >> 20));
    return false;
}

static void logCut(const std::string& path, const TextCuts& cuts) {
    if (cuts.list)
        logLine("sequence: %s: the \"%s\" list ends early (byte %d); what follows is not read",
                fileName(path).c_str(), cuts.list, (int)cuts.at);  // files are at most 64 MB
}

// Names shown stay unique without renaming a file: a sequence whose file
// bears its name keeps it; any other (a copy, a renamed file) whose name
// another has takes the first free "Name 2", ....
static void makeLoadedNamesUnique(std::vector<SequenceClips>& sections) {
    size_t count = sequenceList.size();
    std::vector<bool> settled(count);
    for (size_t i = 0; i < count; i++) {
        const Sequence& s = sequenceList[i];
        settled[i] = sameFileStem(fileStem(s.name), stemOfPath(s.file.path));
    }
    for (size_t i = 0; i < count; i++) {
        if (settled[i]) continue;
        Sequence& seq = sequenceList[i];
        // Against every settled name, every file and the names settled so far.
        auto taken = [&](const std::string& name) {
            std::string stem = fileStem(name);
            for (size_t j = 0; j < count; j++) {
                if (j == i) continue;
                const Sequence& other = sequenceList[j];
                if (sameFileStem(stemOfPath(other.file.path), stem)) return true;
                if ((settled[j] || j < i) && sameFileStem(fileStem(other.name), stem)) return true;
            }
            return false;
        };
        if (taken(seq.name)) {
            seq.name = firstNameThat(seq.name, 0, taken);
            std::string text;
            writeSequenceText(seq, sections[i].sampleHz, sections[i].clips, text);
            seq.file.digest = textDigest(text);
        }
        settled[i] = true;
    }
}

void loadSequencesFromDisk() {
    clearClips();
    sequenceList.clear();
    activeSequenceIndex = -1;
    std::string folder = sequenceFolder();
    if (!folder.empty()) {
        platformCreateFolder(folder.c_str());
        std::vector<SequenceClips> sections;
        for (const std::string& file : platformListFiles(folder.c_str(), ".json")) {
            std::string path = folder + pathSeparator() + file, text;
            if (!readSequenceFile(path, text) || text.empty()) continue;
            TextCuts cuts, clipCuts;
            Sequence seq = readSequenceText(text.c_str(), text.size(), &cuts);
            SequenceClips section;
            readClipSection(text.c_str(), text.size(), section, &clipCuts);
            logCut(path, cuts);
            logCut(path, clipCuts);
            std::string written;
            writeSequenceText(seq, section.sampleHz, section.clips, written);
            seq.file.path = path;
            seq.file.digest = seq.file.fileDigest = textDigest(written);
            sequenceList.push_back(std::move(seq));
            sections.push_back(std::move(section));
        }
        makeLoadedNamesUnique(sections);
        logLine("sequence: %d read from %s", (int)sequenceList.size(), folder.c_str());
    }
    Sequence fresh;
    fresh.name = firstFreeName("Untitled", 0);
    sequenceList.push_back(fresh);
    activeSequenceIndex = (int)sequenceList.size() - 1;
    stopPlayback();
    endSequenceHistory();
}

void loadClipsOfActive() {
    clearClips();
    Sequence* seq = activeSequence();
    if (!seq || seq->file.path.empty()) return;
    std::string text;
    if (!readSequenceFile(seq->file.path, text)) {
        // Its clips are unknown now: the sequence counts as unchanged without
        // them, and a write over the file keeps the old one first.
        std::string written;
        writeSequenceText(*seq, written);
        seq->file.digest = textDigest(written);
        seq->file.fileDigest = 0;
        return;
    }
    SequenceClips section;
    bool found = readClipSection(text.c_str(), text.size(), section);
    clipSampleHz = section.sampleHz;
    for (VehicleClip& clip : section.clips) clipList.push_back(std::move(clip));
    if (found) logClipsLoaded();
}

// --- The list -----------------------------------------------------------------------------

// The active sequence saved when it changed; false when that failed.
static bool saveActiveIfChanged() {
    return !sequenceChanged(activeSequenceIndex) || saveSequence(activeSequenceIndex);
}

bool newSequence(const char* name) {
    if (!saveActiveIfChanged()) return false;
    clearClips();
    Sequence seq;
    seq.name = firstFreeName(name && *name ? name : "Untitled", 0);
    sequenceList.push_back(seq);
    activeSequenceIndex = (int)sequenceList.size() - 1;
    stopPlayback();
    endSequenceHistory();
    return true;
}

bool selectSequence(int index) {
    if (index < 0 || index >= (int)sequenceList.size()) return true;
    if (index == activeSequenceIndex) {
        stopPlayback();
        return true;
    }
    if (!saveActiveIfChanged()) return false;
    clearClips();
    activeSequenceIndex = index;
    stopPlayback();
    loadClipsOfActive();
    endSequenceHistory();
    return true;
}

bool deleteActiveSequence() {
    const Sequence* seq = activeSequence();
    if (!seq) return true;
    const std::string& path = seq->file.path;
    if (!path.empty() && !platformDeleteFile(path.c_str()) && platformFileExists(path.c_str())) {
        logLine("sequence: %s could not be deleted", path.c_str());
        return false;
    }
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
    endSequenceHistory();
    return true;
}
