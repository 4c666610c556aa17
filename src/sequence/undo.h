// Undo and redo of the active sequence's edits. Before an edit the whole state
// the user edits (keyframes, events, loop, speed, the vehicle clips and their
// rate) is kept as one step; undo puts the newest step back and keeps what it
// replaced for redo. The history belongs to one sequence: a switch, a new or
// deleted sequence and a reload end it, and it never acts on another one.
// Script fiber only.
#pragma once

#include <cstddef>

// At most this many steps are kept, fewer when their copies pass kHistoryBytes
// (the newest step always stays).
constexpr int kHistorySteps = 100;
constexpr size_t kHistoryBytes = 32u << 20;
// A held row (a slider stepping on auto-repeat, or stepped again this soon)
// adds to the step it began instead of making one per tick.
constexpr double kHeldEditSeconds = 1.0;

// One step around an edit of the active sequence, named for the history's
// rows and messages ("move KF 3"). Made before the edit and ended when it
// goes out of scope: an edit that changed nothing leaves no step. Steps made
// inside another (an operation that calls another) are part of the outer one.
struct SequenceEditStep {
    explicit SequenceEditStep(const char* what);
    // A held row's edit at `now` (seconds): joins the newest step when that is
    // the same row's, last stepped less than kHeldEditSeconds before.
    SequenceEditStep(const char* what, double now);
    ~SequenceEditStep();
    SequenceEditStep(const SequenceEditStep&) = delete;
    SequenceEditStep& operator=(const SequenceEditStep&) = delete;
};

// An edit's name from a format with one number: EditName("move KF %d", 3).text.
struct EditName {
    char text[48];
    EditName(const char* format, int n);
};

// Put the state before the newest step back (undo) or the one it replaced
// (redo); the step's name, or null when there is none. The name stays valid
// until the history changes.
const char* undoSequenceEdit();
const char* redoSequenceEdit();
// What undo or redo would put back now; null when nothing.
const char* nextUndoName();
const char* nextRedoName();
int undoStepCount();
int redoStepCount();
// The bytes the steps' copies hold (a clip's samples shared by steps count once).
size_t historyBytes();
// Drops every step: the active sequence changed (switch, new, delete, reload).
void endSequenceHistory();

// Undo or redo with the message the user sees: "Undo: move KF 3", or "Nothing
// to undo" ("Redo: ...", "Nothing to redo").
void undoWithMessage();
void redoWithMessage();
