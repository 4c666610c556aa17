// The drawing layer's seam to the system: the overlay thread, its wake event
// and the measurement of the game's client area. overlay_win.cpp implements it
// with the Windows API; tests link a stand-in. Game thread unless noted.
#pragma once

#include <vector>

#include "overlay/draw.h"

// Creates the auto-reset wake event and starts the overlay thread (once).
// Never called under the loader lock.
void overlayPlatformStart();
// Asks the overlay thread to end (it destroys its window and drawing objects)
// and waits up to waitMs for it; true when it has ended.
bool overlayPlatformStop(unsigned waitMs);
// Signals the wake event; harmless before the thread exists.
void overlayPlatformWake();
// Client size in pixels of the foreground window when that window belongs to
// this process; false otherwise.
bool overlayPlatformForegroundClient(int* width, int* height);

// --- Called by the overlay thread (draw.cpp) -------------------------------------
// When a new list was published since the last call, copies it into out, clears
// the new-list flag and returns true. Takes the overlay lock for the copy only.
bool takePublishedOverlayList(DrawList& out);
