// Test stand-in for the drawing layer's system seam: counts overlay starts,
// stops and wakes, and plays the foreground window whose client area is measured.
#pragma once

void fakeSetForegroundClient(bool ours, int width, int height);
int fakeOverlayWakeCount();
int fakeOverlayStartCount();
int fakeOverlayStopCount();
// The overlay thread does not end within the wait for it.
void fakeSetOverlayStopFails(bool fails);
