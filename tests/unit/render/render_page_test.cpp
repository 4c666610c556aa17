// The Render to Images page: its rows, what the option tables show for values
// that are not in them, the preview, and what "Start Render" does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/platform.h"
#include "render/render_page.h"
#include "support/page_runner.h"
#include "support/render_fixture.h"

namespace {

using RenderPage = RenderTest;

std::string valueOf(const MenuFrame& f, const char* label) {
    const MenuItem* item = findRow(f, label);
    return item ? item->value : "(no row)";
}

}  // namespace

TEST_F(RenderPage, RowsShowTheAddOnThePreviewAndOnlyTheOptionsThatApply) {
    sequenceOf(10, 2);
    MenuFrame f = runPage(renderToImagesPage);
    EXPECT_EQ(f.title, "CAMERA SEQUENCE");
    EXPECT_EQ(f.subtitle, "Render to Images");
    EXPECT_EQ(rowLabels(f),
              (std::vector<std::string>{"Capture add-on", "Output", "Output FPS", "Start Time (s)",
                                        "End Time (s)", "Flush Frames", "Motion Blur", "Format",
                                        "", "Start Render", "Saved to"}));
    EXPECT_EQ(valueOf(f, "Capture add-on"), "running");
    EXPECT_EQ(valueOf(f, "Output"), "150 frames (10.0 s at 2.00x)");
    EXPECT_EQ(valueOf(f, "End Time (s)"), "to end");
    EXPECT_EQ(valueOf(f, "Saved to"), "mods\\Quillow_Captures\\render_NNNN");

    renderSettings.blurSamples = 8;
    renderSettings.format = 1;
    renderRange = RenderRange{4, 6};
    fakeCaptureChannel().addonRunning = 0;
    f = runPage(renderToImagesPage);
    EXPECT_EQ(rowLabels(f),
              (std::vector<std::string>{"Capture add-on", "Output", "Output FPS", "Start Time (s)",
                                        "End Time (s)", "Flush Frames", "Motion Blur",
                                        "Highlight Boost", "Format", "JPEG Quality", "",
                                        "Start Render", "Saved to"}));
    EXPECT_EQ(valueOf(f, "Capture add-on"), "NOT FOUND");
    EXPECT_EQ(valueOf(f, "Output"), "30 frames (2.0 s at 2.00x)");
    EXPECT_EQ(valueOf(f, "Start Time (s)"), "4.0");
    EXPECT_EQ(valueOf(f, "End Time (s)"), "6.0");
    EXPECT_EQ(valueOf(f, "Motion Blur"), "8");
    EXPECT_EQ(valueOf(f, "Format"), "JPEG");

    activeSequenceIndex = -1;
    EXPECT_EQ(valueOf(runPage(renderToImagesPage), "Output"), "0 frames (0.0 s at 1.00x)");
}

TEST_F(RenderPage, ValuesOutsideTheTablesShowTheNearestEntryButAreKept) {
    sequenceOf(10);
    struct Case {
        const char* what;
        float fps;
        int blur;
        const char* shownFps;
        const char* shownBlur;
    } cases[] = {
        {"29.97 fps shows 30", 29.97f, 1, "30", "Off"},
        {"24.4 fps shows 24", 24.4f, 2, "24", "2"},
        {"100 fps is none of them: 30", 100, 128, "30", "128"},
        {"blur 3 shows Off", 60, 3, "60", "Off"},
    };
    for (const Case& c : cases) {
        renderSettings.fps = c.fps;
        renderSettings.blurSamples = c.blur;
        MenuFrame f = runPage(renderToImagesPage);
        EXPECT_EQ(valueOf(f, "Output FPS"), c.shownFps) << c.what;
        EXPECT_EQ(valueOf(f, "Motion Blur"), c.shownBlur) << c.what;
        EXPECT_EQ(renderSettings.fps, c.fps) << c.what << ": kept until another is chosen";
        EXPECT_EQ(renderSettings.blurSamples, c.blur) << c.what;
    }
    EXPECT_NE(findRow(runPage(renderToImagesPage), "Highlight Boost"), nullptr)
        << "blur 3 renders blurred, so its boost applies";

    renderSettings.fps = 29.97f;
    runPage(renderToImagesPage, "Output FPS", kRightKey);
    EXPECT_EQ(renderSettings.fps, 48.0f) << "the entry after the one shown";
    renderSettings.blurSamples = 3;
    runPage(renderToImagesPage, "Motion Blur", kRightKey);
    EXPECT_EQ(renderSettings.blurSamples, 2);
    runPage(renderToImagesPage, "Motion Blur", kLeftKey);
    runPage(renderToImagesPage, "Motion Blur", kLeftKey);
    EXPECT_EQ(renderSettings.blurSamples, 128) << "the table wraps";
}

TEST_F(RenderPage, TimeSlidersStayInsideTheSequence) {
    sequenceOf(3);
    for (int i = 0; i < 50; i++) runPage(renderToImagesPage, "End Time (s)", kRightKey);
    EXPECT_FLOAT_EQ(renderRange.end, 3.0f);
    for (int i = 0; i < 50; i++) runPage(renderToImagesPage, "End Time (s)", kLeftKey);
    EXPECT_FLOAT_EQ(renderRange.end, 0.0f);
    EXPECT_EQ(valueOf(runPage(renderToImagesPage), "End Time (s)"), "to end");
    runPage(renderToImagesPage, "Start Time (s)", kFineRightKey);
    EXPECT_FLOAT_EQ(renderRange.start, 1.0f);
    EXPECT_EQ(valueOf(runPage(renderToImagesPage), "Output"), "60 frames (2.0 s at 1.00x)");
}

TEST_F(RenderPage, StartRenderNeedsKeyframesAndTheAddOnThenSavesAndRequests) {
    struct Case {
        const char* what;
        int keyframes;
        bool addon;
        const char* toast;
        bool requested;
    } cases[] = {
        {"one keyframe", 1, true, "Render needs at least 2 keyframes", false},
        {"no add-on", 2, false, "The capture add-on isn't running in ReShade", false},
        {"ready", 2, true, "", true},
    };
    for (const Case& c : cases) {
        sequenceList.clear();
        if (c.keyframes == 1)
            useSequence({keyframeAt(0, 0)});
        else
            sequenceOf(2);
        fakeCaptureChannel().addonRunning = c.addon ? 1 : 0;
        renderSettings.fps = 48;
        std::filesystem::remove(fakePluginFolder() + "Quillow.ini");
        menuToast("%s", "");
        runPage(renderToImagesPage, "Start Render", kSelectKey);
        EXPECT_EQ(std::string(menuStatusText()), c.toast) << c.what;
        EXPECT_EQ(renderRequested(), c.requested) << c.what;
        std::string ini = fakeReadPluginFile("Quillow.ini");
        EXPECT_EQ(ini.find("Fps=48") != std::string::npos, c.requested) << c.what << ": " << ini;
        EXPECT_FALSE(isRendering()) << "it starts on the next main-loop tick";
    }
    renderIfRequested();  // the request made above, run as the main loop would
    EXPECT_FALSE(renderRequested());
    EXPECT_EQ(g_addon.seen.size(), 96u);
}
