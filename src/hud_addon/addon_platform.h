// The HUD add-on's seam to the system: its one reader/writer lock and a run-once.
// addon_platform_win.cpp uses a slim reader/writer lock and one-time
// initialisation; the native build links a standard-library stand-in. Any thread.
#pragma once

void addonLockShared();
void addonUnlockShared();
void addonLockExclusive();
void addonUnlockExclusive();
// Runs init exactly once in the process (the add-on has one thing to set up, its
// CRC-32 table), however many threads call at once;
// every caller returns after it has run.
void addonRunOnce(void (*init)());
