// The Render to Images page. Script fiber only. Stateless: the options are the
// [Render] settings and the render range of the render module.
#include "render/render_page.h"

#include <cmath>

#include "core/settings.h"
#include "menu/menu.h"
#include "render/render.h"
#include "render/render_settings.h"
#include "sequence/playback.h"
#include "sequence/sequence.h"

static const char* const kFpsNames[] = {"24", "25", "30", "48", "50", "60", "120", "240"};
static const float kFpsValues[] = {24, 25, 30, 48, 50, 60, 120, 240};
static const char* const kBlurNames[] = {"Off", "2", "4", "8", "16", "32", "64", "128"};
static const int kBlurValues[] = {1, 2, 4, 8, 16, 32, 64, 128};
static const char* const kFormatNames[] = {"PNG (lossless)", "JPEG"};
constexpr int kFpsCount = 8, kBlurCount = 8, kDefaultFpsIndex = 2;

// The first rate within 0.5 of the setting, else "30"; the setting itself is
// kept until another entry is chosen.
static int shownFpsIndex(float fps) {
    for (int i = 0; i < kFpsCount; i++)
        if (std::fabs(fps - kFpsValues[i]) <= 0.5f) return i;
    return kDefaultFpsIndex;
}

// Any value that is not an entry shows as "Off" (and renders as it is).
static int shownBlurIndex(int samples) {
    for (int i = 0; i < kBlurCount; i++)
        if (samples == kBlurValues[i]) return i;
    return 0;
}

static void startRenderRow(MenuFrame& f) {
    if (!f.button("Start Render",
                  "Backspace or pad B cancels. Frames are what ReShade shows (enable IgcsDOF "
                  "etc. first)."))
        return;
    Sequence* s = activeSequence();
    if (!s || s->poses.size() < 2) {
        menuToast("Render needs at least 2 keyframes");
    } else if (isCaptureAddonRunning()) {
        saveSettings();
        requestRender();
    } else {
        menuToast("The capture add-on isn't running in ReShade");
    }
}

void renderToImagesPage(MenuFrame& f) {
    f.title = "CAMERA SEQUENCE";
    f.subtitle = "Render to Images";
    RenderSettings& r = renderSettings;
    Sequence* s = activeSequence();
    float duration = s ? sequenceDuration(*s, clipTimelineEnd()) : 0.0f;
    RenderPlan plan = planRender(duration, s ? s->playbackSpeed : 1.0f, r.fps, renderRange.start,
                                 renderRange.end);

    f.info("Capture add-on", isCaptureAddonRunning() ? "running" : "NOT FOUND");
    f.info("Output", formatText("%d frames (%.1f s at %.2fx)", plan.frames,
                                (double)(plan.end - plan.start), (double)plan.speed)
                         .c_str());
    int fps = shownFpsIndex(r.fps);
    if (f.choice("Output FPS", fps, kFpsNames, kFpsCount,
                 "Frame rate the images are meant to be played at."))
        r.fps = kFpsValues[fps];
    float top = std::fmax(0.0f, duration);
    f.sliderFloat("Start Time (s)", renderRange.start, 0.0f, top, 0.1f, "%.1f",
                  "Render from here (re-render a section).");
    f.sliderFloat("End Time (s)", renderRange.end, 0.0f, top, 0.1f,
                  renderRange.end > 0.0001f ? "%.1f" : "to end", "0 = to the end of the sequence.");
    f.sliderInt("Flush Frames", r.flushFrames, 0, 20, 1, "%d",
                "Frames to let the image settle (TAA, DoF) before each grab.");
    int blur = shownBlurIndex(r.blurSamples);
    if (f.choice("Motion Blur", blur, kBlurNames, kBlurCount,
                 "Live frames averaged per image: blurs the whole moving scene. Render time "
                 "grows with samples."))
        r.blurSamples = kBlurValues[blur];
    if (r.blurSamples > 1)
        f.sliderFloat("Highlight Boost", r.highlightBoost, 0.0f, 0.95f, 0.05f, "%.2f",
                      "Brighter streaks from lights in the blur.");
    f.choice("Format", r.format, kFormatNames, 2);
    if (r.format == 1) f.sliderInt("JPEG Quality", r.jpegQuality, 10, 100, 5, "%d");
    f.header("");
    startRenderRow(f);
    f.info("Saved to", "mods\\Quillow_Captures\\render_NNNN");
}
