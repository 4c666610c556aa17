// The client of the HUD add-on: asks it to hide or show the game's HUD, and
// logs its counters while it hides. Script fiber only.
#pragma once

void hudClientSetHidden(bool hidden);
void hudClientLogStats();
