// The World & Scene and Appearance pages, linked from every layout of the root
// page, and Appearance's sub-pages. Script fiber only; called by the menu driver.
#pragma once

struct MenuFrame;

void worldScenePage(MenuFrame& frame);
void appearancePage(MenuFrame& frame);

// Reached through Appearance's links; declared here so tests can run them on their own.
void menuLayoutPage(MenuFrame& frame);
void menuColoursPage(MenuFrame& frame);
void sequenceMarkersPage(MenuFrame& frame);
