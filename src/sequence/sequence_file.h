// Sequence files: one JSON text per sequence in "Quillow_Sequences" next to
// the plug-in, and the list operations that move sequences between the disk
// and the sequence list. The text itself is sequence_file_text.h. Script
// fiber only.
#pragma once

#include <cstddef>
#include <string>

#include "sequence/sequence_file_text.h"

// --- Text with the program's clip list ------------------------------------------
// The file's text for a sequence, with the clip section of the current clip list.
void writeSequenceText(const Sequence& seq, std::string& out);
// Replaces the clip list by the clip section of a file's text ("sampleHz" sets
// the recording rate when present); false when "clips" is missing or not a list.
bool readClipSection(const char* text, size_t length);

// --- Files --------------------------------------------------------------------
// The folder (created if missing) and "<folder>\<sanitised name>.json"; ""
// when the plug-in folder is unknown, and then no file is read or written.
std::string sequenceFilePath(const std::string& name);
// The first name that no sequence of the list has (as a file name too, its
// own or the one its name makes) and no file of the folder has: with from 0
// the base itself, then "base 2", "base 3", ...; with from 1 or more "base
// from", "base from+1", ....
std::string firstFreeName(const std::string& base, int from);
// "Sequence N" with the first free N from the list count + 1.
std::string nextSequenceName();

// A sequence is saved to the file it was read from (or first written to);
// one that has none yet to the file its name makes. The write goes through a
// temporary file moved into place, so a failed save leaves the old file as it
// was. Before the first write over a file whose text is not what the writer
// made of what was read (damaged, edited by hand or by another tool, changed
// since), the old file is kept as "<file>.bak". True when written or when
// there was nothing to write (a sequence with no file and no keyframes, events
// or clips); false when there is no such sequence, and on a failure, which is
// logged.
bool saveSequence(int index);
// Whether the active sequence (index) holds what its file does not: for one
// without a file, whether it holds anything.
bool sequenceChanged(int index);
// Every "*.json" of the folder becomes a sequence, under a name no other of
// the list has ("Name 2", ... for a copy), then a fresh "Untitled" is
// appended and made active.
void loadSequencesFromDisk();
// The clip list becomes the clips in the active sequence's own file.
void loadClipsOfActive();
// Both save the active one first when it changed; false when that save
// failed, and then nothing else happens. A new sequence takes the first free
// name from the given one ("Untitled" for none).
bool newSequence(const char* name);
bool selectSequence(int index);
// False when the file is still there after the attempt (read-only, locked),
// and then the sequence stays in the list.
bool deleteActiveSequence();
