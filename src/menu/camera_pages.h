// The menu's root page, which also switches the camera mode, and the camera
// pages reached from it. Script fiber only; called by the menu driver.
#pragma once

struct MenuFrame;

// The bottom of the page stack: the camera mode and the layout that goes with it.
void rootPage(MenuFrame& frame);

// Reached through the root page's links (Drone Settings and Follow Target
// through Movement's); declared here so tests can run them on their own.
void movementPage(MenuFrame& frame);
void droneSettingsPage(MenuFrame& frame);
void followTargetPage(MenuFrame& frame);
void lensPage(MenuFrame& frame);
void cameraEffectsPage(MenuFrame& frame);
void miscPage(MenuFrame& frame);
