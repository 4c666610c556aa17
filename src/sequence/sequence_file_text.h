// The text of a sequence file: the writer's fixed layout and the readers over
// the key scanner, as pure functions of values (no program state). Any thread.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "sequence/sequence.h"
#include "sequence/vehicle_clip.h"

// The clip section of a file: the recording rate and the clips.
struct SequenceClips {
    bool hasSampleHz = false;  // the text gave "sampleHz"
    int sampleHz = 30;
    std::vector<VehicleClip> clips;
};

// Where a reader stopped before the end of one of its lists (a NUL, a text
// that ends inside the list, an object without its end, a ']' the header does
// not go on after, or the bound on entries): the list's name and the byte.
struct TextCuts {
    const char* list = nullptr;  // "poses", "events" or "clips"; null when none stopped early
    size_t at = 0;
};

// Every file written is valid JSON: names and labels have their control
// characters escaped and any byte that is not UTF-8 replaced by U+FFFD.
void writeSequenceText(const Sequence& seq, int sampleHz, const std::vector<VehicleClip>& clips,
                       std::string& out);
// The reader never fails: missing keys keep their defaults, malformed numbers
// read as 0. text must be NUL-terminated after length. cuts (may be null) tells
// where a list stopped early.
Sequence readSequenceText(const char* text, size_t length, TextCuts* cuts = nullptr);
// The clip section of a text; false when "clips" is missing or not a list
// (section then holds no clips).
bool readClipSection(const char* text, size_t length, SequenceClips& section,
                     TextCuts* cuts = nullptr);
