// The camera pages reached from the root page. Script fiber only; called by
// the menu driver.
#pragma once

struct MenuFrame;
typedef void (*PageFn)(MenuFrame& frame);

// Reached through the root page's links (Drone Settings and Follow Target
// through Movement's); declared here so tests can run them on their own.
void movementPage(MenuFrame& frame);
void droneSettingsPage(MenuFrame& frame);
void followTargetPage(MenuFrame& frame);
void lensPage(MenuFrame& frame);
void cameraEffectsPage(MenuFrame& frame);
void miscPage(MenuFrame& frame);
