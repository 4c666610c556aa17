// The menu's root page and the Appearance pages. Script fiber only; called by
// the menu driver.
#pragma once

struct MenuFrame;

// The bottom of the page stack: the camera mode and the layout that goes with it.
void rootPage(MenuFrame& frame);

// Linked from every layout of the root page, and Appearance's own sub-pages;
// declared here so tests can run them on their own.
void appearancePage(MenuFrame& frame);
void menuLayoutPage(MenuFrame& frame);
void menuColoursPage(MenuFrame& frame);
