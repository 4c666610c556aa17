// The sequence pages. Script fiber only; called by the menu driver.
#pragma once

struct MenuFrame;

// Reached through Appearance: the keyframe markers and the path line.
void sequenceMarkersPage(MenuFrame& frame);

// The keyframe open in the keyframe editor, drawn highlighted in the world;
// -1 for none. Closing the menu resets it.
extern int highlightedKeyframe;
