// Sequence files: one JSON text per sequence in "Quillow_Sequences" next to
// the plug-in. The reader and writer are pure functions over text; the file
// operations are a thin shell around them. Script fiber only.
#pragma once

#include <cstddef>
#include <string>

struct Sequence;

// --- Text ---------------------------------------------------------------------
// The file's text for a sequence, with the clip section of the current clip list.
void writeSequenceText(const Sequence& seq, std::string& out);
// The reader never fails: missing keys keep their defaults, malformed numbers read as 0.
// text must be NUL-terminated after length.
Sequence readSequenceText(const char* text, size_t length);
// Replaces the clip list by the clip section of a file's text; false when
// "clips" is missing or not a list.
bool readClipSection(const char* text, size_t length);

// --- Files --------------------------------------------------------------------
// The folder (created if missing) and "<folder>\<sanitised name>.json"; ""
// when the plug-in folder is unknown, and then no file is read or written.
std::string sequenceFilePath(const std::string& name);
// Writes the sequence's file through a temporary file moved into place, so a
// failed save leaves the old file as it was. True when written or when there
// was nothing to write (no keyframes, events or clips); false when there is
// no such sequence, and on a failure, which is logged.
bool saveSequence(int index);
// Every "*.json" of the folder becomes a sequence, then a fresh "Untitled" is
// appended and made active.
void loadSequencesFromDisk();
void loadClipsOfActive();
// Saves the active one first. No two sequences of the list share a file: an
// empty name gives the first free "Untitled", "Untitled 2", ..., and a name
// whose file a sequence of the list has gets " 2", " 3", ....
void newSequence(const char* name);
void selectSequence(int index);
void deleteActiveSequence();
// "Sequence N" with the first N from the list count + 1 that no sequence of
// the list takes (as a file name too).
std::string nextSequenceName();
