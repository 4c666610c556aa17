// Render to images. Script fiber only. A render runs inside one main-loop tick:
// it drives the main loop's reduced ticks, each ending in the frame wait, and
// puts back every setting it changed, whatever the outcome.
#include "render/render.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "camera/camera.h"
#include "camera/camera_settings.h"
#include "camera/frame_timing.h"
#include "camera/igcs.h"
#include "core/log.h"
#include "core/platform.h"
#include "game/game_natives.h"
#include "input/input.h"
#include "input/pad.h"
#include "menu/menu.h"
#include "overlay/draw.h"
#include "render/camera_track.h"
#include "render/capture_channel.h"
#include "render/render_platform.h"
#include "render/render_settings.h"
#include "sequence/playback.h"
#include "sequence/sequence.h"
#include "sequence/sequence_settings.h"
#include "world/time_weather.h"
#include "world/world_settings.h"
#include "world/world_speed.h"

static constexpr float kOvershoot = 0.00001f;  // past this, the playhead is set back
static constexpr int kAnswerTicks = 300;
static constexpr int kMaxAdvanceTicks = 20000;
static constexpr int kBackspace = 8;
static constexpr uint16_t kPadB = 0x2000;

RenderRange renderRange;

static struct {
    bool rendering = false;
    float timeScale = 1.0f;
    bool requested = false;
    CaptureChannel* channel = nullptr;  // null until mapped
    RenderHooks hooks{};
    char panelText[96] = "";
    bool panelMarked = false;  // the panel's "  *": a flush frame
    int panelFrame = 0, panelFrames = 0;
    bool stopRequested = false;  // shutdown: the render ends at its next tick
    double clockMs = 0;          // the time-lapse's clock: the render's game time
} g_render;

bool isRendering() { return g_render.rendering; }
float renderTimeScale() { return g_render.timeScale; }
void setRenderHooks(const RenderHooks& hooks) { g_render.hooks = hooks; }
void stopRenderForShutdown() { g_render.stopRequested = true; }

// --- Capture channel ---------------------------------------------------------------

void openCaptureChannel() {
    if (g_render.channel) return;
    bool createdNow = false;
    unsigned long error = 0;
    void* view = renderPlatformMapChannel(kCaptureChannelName, kCaptureChannelBytes, &createdNow,
                                          &error);
    if (!view) {
        logLine("render: capture channel not created (%lu)", error);
        return;
    }
    g_render.channel = (CaptureChannel*)view;
    initCaptureChannel(*g_render.channel, createdNow);
}

void forgetCaptureChannel() { g_render.channel = nullptr; }

bool isCaptureAddonRunning() {
    return g_render.channel && captureAddonPresent(*g_render.channel);
}

// --- Starting --------------------------------------------------------------------

void requestRender() { g_render.requested = true; }
bool renderRequested() { return g_render.requested; }

void renderIfRequested() {
    if (!g_render.requested) return;
    g_render.requested = false;
    runRender();
}

// --- Frame plan ----------------------------------------------------------------------

RenderPlan planRender(float duration, float speed, float fps, float startTime, float endTime) {
    RenderPlan p;
    float d = std::isfinite(duration) && duration > 0 ? duration : 0.0f;
    p.speed = speed > 0.0001f && std::isfinite(speed) ? speed : 1.0f;
    p.fps = fps >= 1.0f && std::isfinite(fps) ? fps : 30.0f;
    p.start = !(startTime >= 0) ? 0.0f : std::fmin(d, startTime);
    p.end = endTime > 0.0001f ? std::fmin(d, endTime) : d;
    if (p.start >= p.end) {
        p.start = 0;
        p.end = d;
    }
    // A frame count past int's range would be undefined to convert; no render
    // comes near it.
    double n = (double)(p.end - p.start) / p.speed * p.fps + 0.5;
    p.frames = n >= (double)INT_MAX ? INT_MAX : (int)n;
    p.spacing = p.speed / p.fps;
    return p;
}

static float clampScale(float f) {
    if (!(f >= 0.02f)) return 0.02f;  // NaN too
    return f > 0.5f ? 0.5f : f;
}

float initialRenderScale(float spacing, int flushFrames, int blurSamples) {
    float f = blurSamples > 1 ? spacing / ((float)(flushFrames + blurSamples + 1) * 0.033f) * 0.7f
                              : spacing * 5.0f;
    return clampScale(f);
}

float adaptRenderScale(float scale, float passed, float spacing) {
    if (passed > 0.85f * spacing)
        scale *= 0.7f;
    else if (passed < 0.4f * spacing)
        scale *= 1.15f;
    return clampScale(scale);
}

// --- Render tick -----------------------------------------------------------------------

CameraContext renderCameraContext() {
    CameraContext c;
    c.worldSpeed = g_render.timeScale;
    c.rendering = true;
    return c;
}

// The time-lapse runs on the game time the images show, not on how long the
// capture add-on takes to answer.
uint32_t renderClockAfterFrame() {
    g_render.clockMs += (double)gameDt * 1000.0;
    return (uint32_t)(uint64_t)g_render.clockMs;
}

// The panel at the top centre; on the overlay window, so never in the images.
void drawRenderPanel() {
    const float size = 0.022f;
    snprintf(g_render.panelText, sizeof g_render.panelText,
             "RENDERING  %d / %d%s   (Backspace / B = cancel)", g_render.panelFrame,
             g_render.panelFrames, g_render.panelMarked ? "  *" : "");
    float w = textWidth(g_render.panelText, size) + pxX(40);
    drawRect(0.5f - w / 2, 0.038f, w, 0.044f, 0x0B0B12C0);
    drawText(g_render.panelText, 0.5f, 0.06f, size, 0xFFFFFFFF, TextAlignCenter);
}

bool runRenderTick(float scale, bool marked, int frame, int frames) {
    // Only the render reads its speed and the world hold until the world step,
    // so both may be set before the tick's first step.
    g_render.timeScale = scale;
    holdWorld(WorldHolderRender, scale);
    g_render.panelMarked = marked;
    g_render.panelFrame = frame;
    g_render.panelFrames = frames;
    if (g_render.hooks.frameSteps) g_render.hooks.frameSteps();
    bool cancel = keyPressed(kBackspace) || padPressed(kPadB);
    if (g_render.hooks.waitFrame) g_render.hooks.waitFrame();
    return cancel || g_render.stopRequested;
}

// --- The render ------------------------------------------------------------------------

namespace {

// What a render changes and puts back.
struct SavedState {
    bool showInfoOverlay, showHud, showMarkers;
    float playhead;
    float playbackSpeed;
    bool loop;
    ClockTime clock;  // the game's, put back at the end: the time-lapse moved it
};

struct RenderRun {
    RenderPlan plan;
    std::string folder;
    const char* extension;
    int blur;   // B
    int flush;  // Fl
    float scale;  // F
    int frame = 0;  // k
    int holds = 0;
    bool cancelled = false;
    bool failed = false;
    bool saveFailed = false;  // the add-on answered with a failure status
    bool trackFailed = false;  // camera.json or camera.chan not written
    float lastAdvance = 0;  // how far the previous advance tick moved the playhead
    char path[kCapturePathBytes + 64];
};

}  // namespace

static bool renderPreconditionsHold() {
    Sequence* s = activeSequence();
    if (!isSequenceMode() || !s || s->poses.size() < 2) {
        menuToast("Render: needs Sequence mode and at least 2 keyframes");
        return false;
    }
    openCaptureChannel();
    if (!isCaptureAddonRunning()) {
        menuToast("Render: the IGCS Connector add-on (Quillow build) isn't running in ReShade");
        return false;
    }
    if (igcs.sessionActive) {
        menuToast("Render: end the IGCS session first");
        return false;
    }
    return true;
}

static char folderSeparator() {
    const char* folder = pluginFolder();
    size_t n = strlen(folder);
    return n > 0 ? folder[n - 1] : '\\';
}

// The first free "render_NNNN" under Quillow_Captures; "" when none could be made.
// An image path the channel would cut short would make every frame write the
// same wrong file: such a folder is not made. Only a name already taken sends
// the search on; any other error would fail for every name.
static std::string makeOutputFolder() {
    std::string plugin = pluginFolder();
    if (plugin.empty()) return "";  // no plug-in folder: nowhere to render to
    std::string captures = plugin + "Quillow_Captures";
    size_t longest = captures.size() + strlen("\\render_0000\\frame_000000.png");
    if (longest > kCapturePathBytes - 1) {
        logLine("render: the output folder's path is too long for the capture channel (%u)",
                (unsigned)longest);
        return "";
    }
    unsigned long error = renderPlatformCreateFolder(captures.c_str());
    if (error != 0 && error != kFolderAlreadyExists) {
        logLine("render: couldn't create %s (error %lu)", captures.c_str(), error);
        return "";
    }
    char name[32];
    for (int j = 1; j <= 9999; j++) {
        snprintf(name, sizeof name, "%crender_%04d", folderSeparator(), j);
        std::string path = captures + name;
        if (renderPlatformPathExists(path.c_str())) continue;
        error = renderPlatformCreateFolder(path.c_str());
        if (error == 0) return path;
        if (error != kFolderAlreadyExists) {
            logLine("render: couldn't create %s (error %lu)", path.c_str(), error);
            return "";
        }
    }
    logLine("render: every render_NNNN folder under %s is taken", captures.c_str());
    return "";
}

static SavedState saveAndOverride(const Sequence& s) {
    SavedState saved{worldSettings.showInfoOverlay, cameraSettings.showHud,
                     sequenceSettings.showMarkers,  getPlayhead(),
                     s.playbackSpeed,               s.loop,
                     readGameClock()};
    if (isPlaying()) stopPlayback();
    closeMenu();
    highlightKeyframe(-1);
    sequenceSettings.showMarkers = false;
    worldSettings.showInfoOverlay = false;
    cameraSettings.showHud = false;
    return saved;
}

static void pauseCameraDriver(bool paused) {
    if (g_render.hooks.pauseCameraDriver) g_render.hooks.pauseCameraDriver(paused);
}

static void restore(const SavedState& saved) {
    stopPlayback();
    if (Sequence* s = activeSequence()) {
        s->playbackSpeed = saved.playbackSpeed;
        s->loop = saved.loop;
    }
    g_render.rendering = false;
    g_render.timeScale = 1.0f;
    g_render.stopRequested = false;
    releaseWorld(WorldHolderRender);
    pauseCameraDriver(false);
    setGameTimeScale(1.0f);
    putGameClockBack(saved.clock);
    worldSettings.showInfoOverlay = saved.showInfoOverlay;
    cameraSettings.showHud = saved.showHud;
    sequenceSettings.showMarkers = saved.showMarkers;
    seekPlayhead(saved.playhead);
    setMenuKeyBlockedUntil(secondsSinceStart() + 0.4);
}

// Without blur the world creeps while an image settles and is grabbed.
static float holdScale(const RenderRun& r) { return r.blur == 1 ? 0.01f : r.scale; }

static bool tick(RenderRun& r, float scale, bool marked) {
    if (runRenderTick(scale, marked, r.frame, r.plan.frames)) r.cancelled = true;
    return !r.cancelled;
}

// Sets the playhead back to t when it ran past it.
static void holdAt(RenderRun& r, float t) {
    if (getPlayhead() > t + kOvershoot) {
        seekPlayhead(t);
        r.holds++;
    }
}

// Runs the world forward until the playhead reaches the frame's time, slowing
// near it without blur.
static void advanceTo(RenderRun& r, float target) {
    for (int ticks = 0; getPlayhead() < target;) {
        if (r.cancelled) return;
        float scale = r.scale;
        float a = r.lastAdvance;
        if (r.blur == 1 && a > 0 && target - getPlayhead() < 3 * a) scale = r.scale * 0.25f;
        float before = getPlayhead();
        tick(r, std::fmax(0.01f, scale), false);
        r.lastAdvance = getPlayhead() - before;
        if (!isPlaying() || ++ticks >= kMaxAdvanceTicks) return;
    }
}

// One sample's request, and the wait for its answer; false when the add-on
// failed it or never answered.
static bool captureSample(RenderRun& r, CaptureChannel& channel, int i, float h) {
    float o = r.plan.spacing;
    float l = h + i * o / r.blur, m = h + (i + 1) * o / r.blur;
    holdAt(r, l);
    uint32_t request = postCaptureRequest(channel, r.path, r.blur, i);
    bool answered = captureAnswered(channel, request);
    for (int t = 1; !answered && t <= kAnswerTicks; t++) {
        bool goOn = tick(r, holdScale(r), false);
        holdAt(r, m);
        if (!goOn) break;
        // An answer seen only after the last tick of the window counts as none.
        if (captureAnswered(channel, request)) {
            answered = t < kAnswerTicks;
            break;
        }
    }
    if (!answered) return r.cancelled;  // a cancel leaves the wait; no answer fails
    uint32_t status = captureStatus(channel);
    if (status != 0) {
        logLine("render: frame %d sample %d: add-on status %u", r.frame, i, status);
        r.saveFailed = true;
        return false;
    }
    return true;
}

static CameraPose withShake(CameraPose p) {
    const ShakeOffsets& s = shownShakeOffsets();
    p.x += s.dx;
    p.y += s.dy;
    p.z += s.dz;
    p.pitch += s.dPitch;
    p.yaw += s.dYaw;
    p.roll += s.dRoll;
    return p;
}

static void renderFrame(RenderRun& r, CaptureChannel& channel) {
    float h = r.plan.start + r.frame * r.plan.spacing;
    advanceTo(r, h);
    if (r.cancelled) return;
    float p0 = getPlayhead();
    for (int i = 0; i < r.flush && tick(r, holdScale(r), true); i++) {
    }
    holdAt(r, h);
    const float time = getPlayhead();
    const CameraPose pose = cameraPose;
    snprintf(r.path, sizeof r.path, "%s%cframe_%06d.%s", r.folder.c_str(), folderSeparator(),
             r.frame, r.extension);
    for (int i = 0; i < r.blur && !r.cancelled && !r.failed; i++) {
        if (!captureSample(r, channel, i, h)) r.failed = true;
        // The camera the image was taken with: the frame's pose, and the shake
        // the game showed on top of it while the first sample was grabbed.
        if (i == 0 && !r.failed) recordRenderTrackFrame(r.frame, time, withShake(pose));
    }
    if (r.blur > 1) r.scale = adaptRenderScale(r.scale, getPlayhead() - p0, r.plan.spacing);
}

static void report(const RenderRun& r) {
    if (r.saveFailed) {
        menuToast("Render stopped: frame %d couldn't be saved (disk full?)", r.frame);
        logLine("render: frame %d couldn't be saved", r.frame);
    } else if (r.failed) {
        menuToast("Render stopped: the capture add-on didn't answer (frame %d)", r.frame);
        logLine("render: add-on stopped answering at frame %d", r.frame);
    } else if (r.cancelled) {
        menuToast("Render cancelled at frame %d of %d", r.frame, r.plan.frames);
        logLine("render: cancelled at %d / %d", r.frame, r.plan.frames);
    } else {
        size_t cut = r.folder.find_last_of("\\/");
        const char* name = r.folder.c_str() + (cut == std::string::npos ? 0 : cut + 1);
        if (r.trackFailed)
            menuToast("Render done: %d frames in Quillow_Captures\\%s, but no camera track",
                      r.plan.frames, name);
        else
            menuToast("Render done: %d frames in Quillow_Captures\\%s", r.plan.frames, name);
        logLine("render: done, %d frames (%d playhead holds)", r.plan.frames, r.holds);
    }
}

void runRender() {
    if (!renderPreconditionsHold()) return;
    Sequence& s = *activeSequence();
    RenderRun r;
    r.plan = planRender(sequenceDuration(s, clipTimelineEnd()), s.playbackSpeed,
                        renderSettings.fps > kMaxRenderFps ? kMaxRenderFps : renderSettings.fps,
                        renderRange.start, renderRange.end);
    if (r.plan.frames <= 0) {
        menuToast("Render: the sequence is too short");
        return;
    }
    r.folder = makeOutputFolder();
    if (r.folder.empty()) {
        menuToast("Render: couldn't create the output folder");
        return;
    }
    SavedState saved = saveAndOverride(s);
    CaptureChannel& channel = *g_render.channel;
    setCaptureQuality(channel, renderSettings.jpegQuality, renderSettings.highlightBoost);
    r.extension = renderSettings.format == 1 ? "jpg" : "png";
    // The channel carries at most 128 samples an image.
    r.blur = renderSettings.blurSamples < 1 ? 1
             : renderSettings.blurSamples > kMaxBlurSamples ? kMaxBlurSamples
                                                            : renderSettings.blurSamples;
    // The page's range: a file's value past it would flush for ever.
    r.flush = renderSettings.flushFrames < 0                ? 0
              : renderSettings.flushFrames > kMaxFlushFrames ? kMaxFlushFrames
                                                             : renderSettings.flushFrames;
    r.scale = initialRenderScale(r.plan.spacing, r.flush, r.blur);
    logLine("render: %d frames at %.0f fps (%.2f..%.2f s, speed %.2f), blur %d, %s -> %s",
            r.plan.frames, (double)r.plan.fps, (double)r.plan.start, (double)r.plan.end,
            (double)r.plan.speed, r.blur, r.extension, r.folder.c_str());

    g_render.rendering = true;
    g_render.stopRequested = false;
    g_render.clockMs = (double)(uint32_t)platformTickMs();
    pauseCameraDriver(true);
    s.playbackSpeed = 1;
    s.loop = false;
    seekPlayhead(r.plan.start);
    g_render.timeScale = r.blur == 1 ? 0.01f : r.scale;
    holdWorld(WorldHolderRender, g_render.timeScale);
    setGameTimeScale(g_render.timeScale);
    startPlayback();
    beginRenderTrack(r.plan.frames);

    while (r.frame < r.plan.frames && !r.cancelled && !r.failed) {
        renderFrame(r, channel);
        if (!r.cancelled && !r.failed) r.frame++;
    }
    restore(saved);
    // The frames written so far, whatever the outcome, have their cameras beside them.
    r.trackFailed = !saveRenderTrack(r.folder, s.name, r.plan.fps, r.frame);
    report(r);
}
