// The sequence pages, reached from the root page's Camera Sequence layout (and
// Sequence Markers from Appearance). Script fiber only; called by the menu driver.
#pragma once

struct MenuFrame;

void poseKeyframesPage(MenuFrame& frame);
void keyframeEditorPage(MenuFrame& frame);  // the keyframe chosen on Pose Keyframes
void moveAllKeyframesPage(MenuFrame& frame);
void effectEventsPage(MenuFrame& frame);
void effectEventEditorPage(MenuFrame& frame);  // the event chosen on Effect Events
void playbackSettingsPage(MenuFrame& frame);
void entityLockPage(MenuFrame& frame);
void sequencesPage(MenuFrame& frame);
// Reached through Appearance: the keyframe markers and the path line.
void sequenceMarkersPage(MenuFrame& frame);
