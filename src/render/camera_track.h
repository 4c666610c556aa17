// Camera tracks: the camera of every output frame as camera.json (the poses in
// the game's own terms, and how to read them) and camera.chan (the plain
// per-frame track compositors read), written beside a render's frames or
// exported for the active sequence without rendering. Script fiber only.
#pragma once

#include <string>
#include <vector>

#include "camera/camera.h"

struct TrackFrame {
    int frame;   // the image's number
    float time;  // timeline seconds
    CameraPose pose;
};

struct TrackInfo {
    std::string sequence;  // the sequence's name
    float fps;
    int width, height;  // pixels of the images
};

// The two files' texts, pure functions of their values. A value that is not
// finite is written as 0.
void writeCameraJson(const TrackInfo& info, const std::vector<TrackFrame>& frames,
                     std::string& out);
void writeCameraChan(const std::vector<TrackFrame>& frames, std::string& out);

// Writes folder\camera.json and folder\camera.chan, each replaced whole; false
// (and a log line) when either cannot be written.
bool saveCameraTrack(const std::string& folder, const TrackInfo& info,
                     const std::vector<TrackFrame>& frames);

// A sequence name as a folder name: letters, digits, spaces, '-' and '_' kept,
// others made '_', no trailing space, never empty nor a device name.
std::string trackFolderName(const std::string& name);

// --- Recording a render -------------------------------------------------------------
// At the render's start: room for every frame, so that recording allocates nothing.
void beginRenderTrack(int frames);
// Each frame as it is captured: the camera as the sequence placed it.
void recordRenderTrackFrame(int frame, float time, const CameraPose& pose);
// At the render's end: the frames before `framesDone` (those whose images were
// saved); false when not written.
bool saveRenderTrack(const std::string& folder, const std::string& sequence, float fps,
                     int framesDone);

// --- Export ---------------------------------------------------------------------------
// "Export Camera Track": the active sequence sampled as a render at the render
// page's frame rate and range would capture it, written to
// Quillow_Exports\<name>\ beside the plug-in; the outcome is toasted.
void exportCameraTrack();
// The poses such an export (or a render) takes, without writing anything;
// empty without an active sequence of at least 2 keyframes.
std::vector<TrackFrame> sampleSequenceTrack(float fps);
