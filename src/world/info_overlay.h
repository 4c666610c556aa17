// The info overlay: a panel at the top right with the camera's (or the
// player's) position, rotation, FOV and speed, the game clock, the weather and
// the world speed. Drawn on the overlay, so captures never show it. Script fiber.
#pragma once

// Once per tick; nothing unless [World] ShowInfoOverlay is on.
void drawInfoOverlay();
