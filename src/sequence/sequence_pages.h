// The sequence pages. Script fiber only; called by the menu driver.
#pragma once

struct MenuFrame;

// Reached through Appearance: the keyframe markers and the path line.
void sequenceMarkersPage(MenuFrame& frame);
