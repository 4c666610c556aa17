// Camera tracks. Script fiber only. camera.json keeps the game's own terms and
// says how to read them; camera.chan is Nuke's plain track (one line a frame:
// frame, translate x y z, rotate x y z in degrees, vertical FOV), in Nuke's
// world: y up, the camera looking down its -z, rotations applied z, x, y.
#include "render/camera_track.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "camera/camera_settings.h"
#include "core/log.h"
#include "core/platform.h"
#include "core/text_out.h"
#include "menu/menu.h"
#include "overlay/draw.h"
#include "render/render.h"
#include "render/render_platform.h"
#include "render/render_settings.h"
#include "sequence/playback.h"
#include "sequence/sequence.h"

static constexpr size_t kFolderNameMax = 127;
// Room kept ahead for a render's frames; a longer one grows its list.
static constexpr int kReservedFrames = 100000;
// An export past this (some 150 MB of text) is refused rather than written.
static constexpr int kMaxExportFrames = 1000000;

static struct {
    std::vector<TrackFrame> render;  // the frames of the render that runs, reused
    int width = 0, height = 0;       // the images', measured at the render's start
} g_track;

// --- Text -------------------------------------------------------------------------------

// A JSON string's contents: quotes and backslashes escaped, control characters
// as \u00XX; a byte past ASCII as '?', so that the file is valid whatever the
// name holds (the name is only told, never read back).
static void putName(std::string& out, const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += (char)c;
        } else if (c < 0x20) {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += c < 0x80 ? (char)c : '?';
        }
    }
}

static void putKey(std::string& out, const char* key, float v, int decimals) {
    out += '"';
    out += key;
    out += "\": ";
    appendFixed(out, v, decimals);
}

// The header says everything a reader needs to place the camera: the
// game's axes and units, how the angles turn the camera, what the FOV spans,
// and how camera.chan's columns come from these.
static const char kJsonAxes[] =
    "  \"world\": {\"x\": \"east\", \"y\": \"north\", \"z\": \"up\", \"units\": \"metres\", "
    "\"handedness\": \"right\"},\n"
    "  \"camera\": {\"forward\": \"+y\", \"right\": \"+x\", \"up\": \"+z\"},\n"
    "  \"rotation\": {\"units\": \"degrees\", \"order\": \"roll, then pitch, then yaw\", "
    "\"matrix\": \"Rz(yaw) * Rx(pitch) * Ry(roll)\", \"pitch\": \"about x, up positive\", "
    "\"yaw\": \"about z, left positive\", \"roll\": \"about y, right side down positive\"},\n"
    "  \"fov\": {\"axis\": \"vertical\", \"units\": \"degrees\"},\n"
    "  \"chan\": {\"file\": \"camera.chan\", \"columns\": \"frame tx ty tz rx ry rz vfov\", "
    "\"world\": \"y up\", \"camera\": \"looks along -z, up +y\", \"rotationOrder\": \"ZXY\", "
    "\"tx\": \"x\", \"ty\": \"z\", \"tz\": \"-y\", \"rx\": \"pitch\", \"ry\": \"yaw\", "
    "\"rz\": \"-roll\", \"vfov\": \"fov\"},\n";

void writeCameraJson(const TrackInfo& info, const std::vector<TrackFrame>& frames,
                     std::string& out) {
    out.clear();
    out.reserve(1024 + frames.size() * 160);
    out += "{\n  \"format\": \"Quillow camera track\",\n  \"version\": 1,\n  \"sequence\": \"";
    putName(out, info.sequence);
    out += "\",\n  ";
    putKey(out, "fps", info.fps, 3);
    out += ",\n  \"imageWidth\": ";
    appendInt(out, info.width);
    out += ",\n  \"imageHeight\": ";
    appendInt(out, info.height);
    out += ",\n";
    out += kJsonAxes;
    out += "  \"frames\": [";
    for (size_t i = 0; i < frames.size(); i++) {
        const TrackFrame& f = frames[i];
        out += i == 0 ? "\n    {\"frame\": " : ",\n    {\"frame\": ";
        appendInt(out, f.frame);
        out += ", ";
        putKey(out, "time", f.time, 6);
        const char* keys[7] = {"x", "y", "z", "pitch", "yaw", "roll", "fov"};
        const float values[7] = {f.pose.x,   f.pose.y,   f.pose.z,  f.pose.pitch,
                                 f.pose.yaw, f.pose.roll, f.pose.fov};
        for (int k = 0; k < 7; k++) {
            out += ", ";
            putKey(out, keys[k], values[k], 5);
        }
        out += '}';
    }
    out += frames.empty() ? "]\n}\n" : "\n  ]\n}\n";
}

void writeCameraChan(const std::vector<TrackFrame>& frames, std::string& out) {
    out.clear();
    out.reserve(frames.size() * 96);
    for (const TrackFrame& f : frames) {
        const CameraPose& p = f.pose;
        appendInt(out, f.frame);
        // 0 - v, not -v: a zero is written "0.00000", never "-0.00000".
        const float columns[7] = {p.x, p.z, 0.0f - p.y, p.pitch, p.yaw, 0.0f - p.roll, p.fov};
        for (float v : columns) {
            out += ' ';
            appendFixed(out, v, 5);
        }
        out += '\n';
    }
}

// --- Files ------------------------------------------------------------------------------

static char pathSeparator() {
    const char* folder = pluginFolder();
    size_t n = strlen(folder);
    return n > 0 ? folder[n - 1] : '\\';
}

static bool replaceTrackFile(const std::string& path, const std::string& text) {
    int error = 0;
    FileStep failed = platformReplaceFile(path.c_str(), text.data(), text.size(), &error);
    if (failed == FileStepNone) return true;
    logLine("render: camera track not saved to %s: %s (error %d)", path.c_str(),
            fileStepFailure(failed), error);
    return false;
}

bool saveCameraTrack(const std::string& folder, const TrackInfo& info,
                     const std::vector<TrackFrame>& frames) {
    std::string text;
    writeCameraJson(info, frames, text);
    std::string base = folder + pathSeparator();
    if (!replaceTrackFile(base + "camera.json", text)) return false;
    writeCameraChan(frames, text);
    return replaceTrackFile(base + "camera.chan", text);
}

static bool isDeviceName(const std::string& name) {
    static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL"};
    std::string upper = name;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
    for (const char* d : kDevices)
        if (upper == d) return true;
    bool port = upper.compare(0, 3, "COM") == 0 || upper.compare(0, 3, "LPT") == 0;
    return upper.size() == 4 && port && upper[3] >= '0' && upper[3] <= '9';
}

std::string trackFolderName(const std::string& name) {
    std::string out = name.substr(0, kFolderNameMax);
    for (char& c : out) {
        bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == ' ' || c == '-' || c == '_';
        if (!kept) c = '_';
    }
    // The system drops a folder name's trailing spaces: the toast would name
    // a folder that is not there.
    while (!out.empty() && out.back() == ' ') out.pop_back();
    if (out.empty()) return "Untitled";
    if (isDeviceName(out)) out += '_';
    return out;
}

// --- Recording a render -------------------------------------------------------------

void beginRenderTrack(int frames) {
    g_track.render.clear();
    if (frames > kReservedFrames) frames = kReservedFrames;
    if (frames > 0) g_track.render.reserve((size_t)frames);
    g_track.width = (int)std::lround(screenWidthPx());
    g_track.height = (int)std::lround(screenHeightPx());
}

void recordRenderTrackFrame(int frame, float time, const CameraPose& pose) {
    // A frame captured again (never, today) keeps one line.
    if (!g_track.render.empty() && g_track.render.back().frame == frame) g_track.render.pop_back();
    g_track.render.push_back(TrackFrame{frame, time, pose});
}

bool saveRenderTrack(const std::string& folder, const std::string& sequence, float fps,
                     int framesDone) {
    // A frame cancelled or failed while it was captured has no image.
    while (!g_track.render.empty() && g_track.render.back().frame >= framesDone)
        g_track.render.pop_back();
    TrackInfo info{sequence, fps, g_track.width, g_track.height};
    return saveCameraTrack(folder, info, g_track.render);
}

// --- Export ---------------------------------------------------------------------------

static float renderFps() {
    float fps = renderSettings.fps;
    return fps > kMaxRenderFps ? kMaxRenderFps : fps;
}

// The frames a render of the sequence would make: the same plan.
static RenderPlan trackPlan(const Sequence& s, float fps) {
    return planRender(sequenceDuration(s, clipTimelineEnd()), s.playbackSpeed, fps,
                      renderRange.start, renderRange.end);
}

std::vector<TrackFrame> sampleSequenceTrack(float fps) {
    std::vector<TrackFrame> frames;
    const Sequence* s = activeSequence();
    if (!s || s->poses.size() < 2) return frames;
    RenderPlan plan = trackPlan(*s, fps);
    if (plan.frames <= 0 || plan.frames > kMaxExportFrames) return frames;
    frames.reserve((size_t)plan.frames);
    for (int k = 0; k < plan.frames; k++) {
        float t = plan.start + (float)k * plan.spacing;
        SequencePose p;
        if (!evaluateSequence(t, *s, gameEntities(), followSettings.rigid, p)) break;
        // As playback hands it to the camera.
        CameraPose& c = p.pose;
        c.fov = std::isnan(c.fov) ? 50.0f : c.fov < 5.0f ? 5.0f : c.fov > 130.0f ? 130.0f : c.fov;
        frames.push_back(TrackFrame{k, t, c});
    }
    return frames;
}

// "<plug-in folder>Quillow_Exports\<name>", made; "" (and a log line) when it
// cannot be.
static std::string makeExportFolder(const std::string& name) {
    std::string plugin = pluginFolder();
    if (plugin.empty()) {
        logLine("render: camera track not exported: the plug-in folder is unknown");
        return "";
    }
    std::string exports = plugin + "Quillow_Exports";
    std::string folder = exports + pathSeparator() + name;
    for (const std::string& path : {exports, folder}) {
        unsigned long error = renderPlatformCreateFolder(path.c_str());
        if (error != 0 && error != kFolderAlreadyExists) {
            logLine("render: couldn't create %s (error %lu)", path.c_str(), error);
            return "";
        }
    }
    return folder;
}

void exportCameraTrack() {
    const Sequence* s = activeSequence();
    if (!s || s->poses.size() < 2) {
        menuToast("Export needs at least 2 keyframes");
        return;
    }
    float fps = renderFps();
    RenderPlan plan = trackPlan(*s, fps);
    if (plan.frames <= 0) {
        menuToast("Export: the sequence is too short");
        return;
    }
    if (plan.frames > kMaxExportFrames) {
        menuToast("Export: %d frames are too many (at most %d)", plan.frames, kMaxExportFrames);
        return;
    }
    std::vector<TrackFrame> frames = sampleSequenceTrack(fps);
    std::string name = trackFolderName(s->name);
    std::string folder = makeExportFolder(name);
    TrackInfo info{s->name, plan.fps, (int)std::lround(screenWidthPx()),
                   (int)std::lround(screenHeightPx())};
    if (folder.empty() || !saveCameraTrack(folder, info, frames)) {
        menuToast("Export failed: Quillow_Exports\\%s couldn't be written", name.c_str());
        return;
    }
    logLine("render: camera track exported, %d frames -> %s", (int)frames.size(), folder.c_str());
    menuToast("Camera track exported: %d frames in Quillow_Exports\\%s", (int)frames.size(),
              name.c_str());
}
