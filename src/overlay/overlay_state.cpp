// The overlay thread's decisions. Overlay thread only; no system call, no clock:
// the caller passes what it saw and the time.
#include "overlay/overlay_state.h"

// A failure is logged when it starts, and again only after the step worked once.
static bool noteOutcome(OverlayState& s, OverlayStep step, bool ok) {
    unsigned bit = 1u << step;
    if (ok) {
        s.failing &= ~bit;
        return false;
    }
    if (s.failing & bit) return false;
    s.failing |= bit;
    return true;
}

// --- The game window ---------------------------------------------------------------

bool overlayShouldSearch(const OverlayState& s, bool gameVisible, bool gameMinimised,
                         bool somethingToDraw, uint64_t nowMs) {
    if (!s.game || !gameVisible) return true;
    // A minimised game has no client area: any other window of the process would win.
    // With nothing to draw, which window it is does not matter yet, and an idle
    // game pays for no window enumeration.
    if (gameMinimised || !somethingToDraw) return false;
    return nowMs >= s.nextRecheckMs;
}

bool overlayGameFound(OverlayState& s, uintptr_t found, uint64_t nowMs) {
    s.nextRecheckMs = nowMs + kOverlayGameRecheckMs;
    if (found && found == s.game) return false;
    bool destroy = s.haveWindow;
    s.game = found;
    s.haveWindow = false;
    s.shown = false;
    return destroy;
}

bool overlayPrefersWindow(int64_t area, bool inUse, int64_t bestArea, bool haveBest) {
    if (!haveBest) return true;
    return area > bestArea || (area == bestArea && inUse);
}

bool overlayNeedsWindow(const OverlayState& s) { return s.game && !s.haveWindow; }

// --- Showing and painting ----------------------------------------------------------

void overlayListTaken(OverlayState& s) { s.dirty = true; }

bool overlayHide(OverlayState& s) {
    bool wasShown = s.shown;
    s.shown = false;
    return wasShown;
}

bool overlayNeedsPaint(const OverlayState& s, int x, int y, int width, int height) {
    if (!s.haveWindow || width <= 0 || height <= 0) return false;
    return s.dirty || !s.shown || x != s.paintedX || y != s.paintedY ||
           width != s.paintedWidth || height != s.paintedHeight;
}

bool overlayNeedsBitmap(const OverlayState& s, int width, int height) {
    return width != s.bitmapWidth || height != s.bitmapHeight;
}

// --- Outcomes ----------------------------------------------------------------------

bool overlayWindowCreated(OverlayState& s, bool ok) {
    s.haveWindow = ok;
    if (ok) s.dirty = true;  // a new window shows nothing until its first paint
    return noteOutcome(s, OverlayStepWindow, ok);
}

bool overlayTargetCreated(OverlayState& s, bool ok) {
    s.haveTarget = ok;
    return noteOutcome(s, OverlayStepTarget, ok);
}

bool overlayBitmapMade(OverlayState& s, bool ok, int width, int height) {
    // A failed resize leaves no bitmap to draw into: the old one has the wrong size.
    s.bitmapWidth = ok ? width : 0;
    s.bitmapHeight = ok ? height : 0;
    return noteOutcome(s, OverlayStepBitmap, ok);
}

bool overlayDrawn(OverlayState& s, OverlayDrawResult result) {
    if (result == OverlayDrawTargetLost) s.haveTarget = false;
    return noteOutcome(s, OverlayStepDraw, result == OverlayDrawOk);
}

bool overlayPresented(OverlayState& s, bool ok, int x, int y, int width, int height) {
    if (ok) {
        s.dirty = false;
        s.shown = true;
        s.paintedX = x;
        s.paintedY = y;
        s.paintedWidth = width;
        s.paintedHeight = height;
    }
    return noteOutcome(s, OverlayStepPresent, ok);
}
