// The overlay thread's decisions, apart from the window system: when to look for
// the game window again, when to paint, and what a failed step leaves to redo on
// the next wake. Overlay thread only; overlay_win.cpp asks the system and reports
// each outcome here. Window handles are opaque numbers to this code.
#pragma once

#include <cstdint>

// A game window still in use is checked against the other candidates this often.
constexpr uint64_t kOverlayGameRecheckMs = 1000;

// Steps of a pass that can fail. Each failure is logged once, until the step
// succeeds again.
enum OverlayStep {
    OverlayStepWindow,   // creating the overlay window
    OverlayStepTarget,   // creating the Direct2D render target again
    OverlayStepBitmap,   // a bitmap of the client's size
    OverlayStepDraw,     // drawing the list into the bitmap
    OverlayStepPresent,  // putting the bitmap on the screen
    OverlayStepCount
};

enum OverlayDrawResult {
    OverlayDrawOk,
    OverlayDrawFailed,      // retried with the same target
    OverlayDrawTargetLost,  // the render target must be made again first
};

struct OverlayState {
    uintptr_t game;             // game window in use; 0 while there is none
    bool haveWindow;            // the overlay window over it exists
    bool haveTarget;            // the render target exists
    bool shown;                 // the overlay window is on the screen
    bool dirty;                 // the screen does not show the thread's list yet
    int bitmapWidth, bitmapHeight;  // 0 x 0 while there is no bitmap to draw into
    int paintedX, paintedY;     // client origin on the screen at the last paint
    int paintedWidth, paintedHeight;
    uint64_t nextRecheckMs;     // when the game window in use is checked again
    unsigned failing;           // one bit per OverlayStep whose failure was logged
};

// --- The game window ---------------------------------------------------------------
// Whether to look for the game window this pass: when there is none, when the one
// in use is gone or hidden, and every kOverlayGameRecheckMs while there is
// something to draw and it is not minimised (a splash window found first is then
// given up for a larger one).
bool overlayShouldSearch(const OverlayState& s, bool gameVisible, bool gameMinimised,
                         bool somethingToDraw, uint64_t nowMs);
// The search found `found` (0: nothing). True when the overlay window over the
// old game window must be destroyed; a new one is then needed (overlayNeedsWindow).
bool overlayGameFound(OverlayState& s, uintptr_t found, uint64_t nowMs);
// The search's rule: the largest client area wins, the first of equal ones, except
// that the window in use keeps its place against an equal one.
bool overlayPrefersWindow(int64_t area, bool inUse, int64_t bestArea, bool haveBest);
bool overlayNeedsWindow(const OverlayState& s);

// --- Showing and painting ----------------------------------------------------------
void overlayListTaken(OverlayState& s);
// True when the overlay window is shown and must be hidden now.
bool overlayHide(OverlayState& s);
// Whether to paint the client area at (x, y), width x height, this pass.
bool overlayNeedsPaint(const OverlayState& s, int x, int y, int width, int height);
bool overlayNeedsBitmap(const OverlayState& s, int width, int height);

// --- Outcomes ----------------------------------------------------------------------
// Each returns true when its failure is to be logged now: the first of a run.
bool overlayWindowCreated(OverlayState& s, bool ok);
bool overlayTargetCreated(OverlayState& s, bool ok);
bool overlayBitmapMade(OverlayState& s, bool ok, int width, int height);
bool overlayDrawn(OverlayState& s, OverlayDrawResult result);
bool overlayPresented(OverlayState& s, bool ok, int x, int y, int width, int height);
