// What the sequences learn of the vehicle clips and of the rendering, which
// live above them: one set of calls the main loop hands in once at start-up
// (tests hand in their own). Each may be null: then no clip is enabled, none
// replays, their timeline is empty, no clip path is drawn, no clip car is let
// go of, and no camera track is exported.
#pragma once

struct SequenceHooks {
    bool (*anyClipEnabled)() = nullptr;
    void (*replayClipsAt)(float t, bool moving) = nullptr;
    float (*clipTimelineEnd)() = nullptr;
    void (*releaseAllClipControls)() = nullptr;
    void (*removeGhosts)() = nullptr;
    // Every clip's path, drawn with the keyframe markers.
    void (*drawClipPaths)(float playhead, bool playing) = nullptr;
    // Lets go of the clips' cars before the clip list is emptied.
    void (*releaseClipVehicles)() = nullptr;
    // The Sequences page's "Export Camera Track": the track writer lives with
    // the rendering.
    void (*exportCameraTrack)() = nullptr;
};

void setSequenceHooks(const SequenceHooks& hooks);
const SequenceHooks& sequenceHooks();
