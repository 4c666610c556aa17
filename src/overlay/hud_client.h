// The client of the HUD add-on: asks it to hide or show the game's HUD.
// Script fiber only.
#pragma once

void hudClientSetHidden(bool hidden);
