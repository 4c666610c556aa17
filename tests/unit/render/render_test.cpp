// Rendering a sequence to images against the simulated world and a stand-in
// capture add-on: the frames and samples it asks for, the folders, the
// answers it waits for, cancelling, failures, and what it puts back.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/main_loop.h"
#include "app/plugin.h"
#include "app/root_page.h"
#include "core/key_settings.h"
#include "input/pad.h"
#include "input/pad_platform.h"
#include "support/fake_input.h"
#include "support/render_fixture.h"
#include "world/time_weather.h"

namespace {

std::string toast() { return menuStatusText(); }

}  // namespace

// --- The frame plan ------------------------------------------------------------------

TEST(RenderPlan, FramesFollowTheDurationSpeedRateAndRange) {
    struct Case {
        const char* what;
        float duration, speed, fps, start, end;
        int frames;
        float planStart, planEnd, spacing;
    } cases[] = {
        {"10 s at 30 fps", 10, 1, 30, 0, 0, 300, 0, 10, 1.0f / 30},
        {"speed 2 halves the frames", 10, 2, 30, 0, 0, 150, 0, 10, 2.0f / 30},
        {"start 4 and end 6: only that stretch", 10, 1, 30, 4, 6, 60, 4, 6, 1.0f / 30},
        {"start 6 and end 4: everything", 10, 1, 30, 6, 4, 300, 0, 10, 1.0f / 30},
        {"start past the end: everything", 10, 1, 30, 12, 0, 300, 0, 10, 1.0f / 30},
        {"a negative start counts as 0", 10, 1, 30, -3, 5, 150, 0, 5, 1.0f / 30},
        {"an end past the sequence is its end", 10, 1, 24, 0, 50, 240, 0, 10, 1.0f / 24},
        {"speed 0 plays at 1", 2, 0, 30, 0, 0, 60, 0, 2, 1.0f / 30},
        {"a NaN speed plays at 1", 2, NAN, 30, 0, 0, 60, 0, 2, 1.0f / 30},
        {"a rate below 1 is 30", 2, 1, 0.5f, 0, 0, 60, 0, 2, 1.0f / 30},
        {"29.97 fps rounds the count", 10, 1, 29.97f, 0, 0, 300, 0, 10, 1.0f / 29.97f},
        {"an empty sequence makes none", 0, 1, 30, 0, 0, 0, 0, 0, 1.0f / 30},
        {"a rate past any count stops at int's end", 10, 1, FLT_MAX, 0, 0, INT_MAX, 0, 10, 0},
    };
    for (const Case& c : cases) {
        RenderPlan p = planRender(c.duration, c.speed, c.fps, c.start, c.end);
        EXPECT_EQ(p.frames, c.frames) << c.what;
        EXPECT_FLOAT_EQ(p.start, c.planStart) << c.what;
        EXPECT_FLOAT_EQ(p.end, c.planEnd) << c.what;
        EXPECT_NEAR(p.spacing, c.spacing, 1e-6) << c.what;
    }
}

TEST(RenderPlan, SlowMotionScaleStartsAndAdaptsWithinItsBounds) {
    const float o = 1.0f / 30;
    EXPECT_FLOAT_EQ(initialRenderScale(o, 1, 1), o * 5) << "no blur: five frames' worth";
    EXPECT_FLOAT_EQ(initialRenderScale(o, 1, 4), o / (6 * 0.033f) * 0.7f);
    EXPECT_FLOAT_EQ(initialRenderScale(o, 1, 128), 0.02f) << "held at the slowest";
    EXPECT_FLOAT_EQ(initialRenderScale(10, 1, 1), 0.5f) << "held at the fastest";
    struct Case {
        const char* what;
        float scale, passed, after;
    } cases[] = {
        {"more than 0.85 of a frame passed: slower", 0.2f, 0.9f * o, 0.14f},
        {"less than 0.4: faster", 0.2f, 0.3f * o, 0.23f},
        {"in between: kept", 0.2f, 0.6f * o, 0.2f},
        {"never faster than 0.5", 0.48f, 0, 0.5f},
        {"never slower than 0.02", 0.021f, o, 0.02f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(adaptRenderScale(c.scale, c.passed, o), c.after, 1e-6) << c.what;
}

// --- The channel -----------------------------------------------------------------------

TEST_F(RenderTest, TheChannelIsMappedOnceAndANewOneStartsClean) {
    struct Case {
        const char* what;
        bool existing;
        uint32_t quality, running;
        uint32_t expectQuality, expectRunning, expectRequests;
    } cases[] = {
        {"new: zeroed, quality 90", false, 0, 0, 90, 0, 0},
        {"the add-on's, kept as it is", true, 75, 1, 75, 1, 7},
        {"the add-on's with no quality yet", true, 0, 1, 90, 1, 7},
    };
    for (const Case& c : cases) {
        forgetCaptureChannel();
        fakeResetCaptureChannel(c.existing);
        CaptureChannel& block = fakeCaptureChannel();
        if (c.existing) {
            memset(&block, 0, sizeof block);
            block.jpegQuality = c.quality;
            block.addonRunning = c.running;
            block.requestCounter = block.doneCounter = 7;
        }
        openCaptureChannel();
        openCaptureChannel();
        EXPECT_EQ(fakeCaptureChannelMaps(), 1) << c.what;
        EXPECT_EQ(block.magic, 0x514C4658u) << c.what;
        EXPECT_EQ(memcmp(&block, "XFLQ", 4), 0) << c.what;
        EXPECT_EQ(block.version, 6u) << c.what;
        EXPECT_EQ(block.jpegQuality, c.expectQuality) << c.what;
        EXPECT_EQ(block.addonRunning, c.expectRunning) << c.what;
        EXPECT_EQ(block.requestCounter, c.expectRequests) << c.what;
        EXPECT_EQ(block.path[0], 0) << c.what;
        EXPECT_EQ(isCaptureAddonRunning(), c.expectRunning != 0) << c.what;
    }
}

TEST_F(RenderTest, AChannelThatCannotBeMadeIsLoggedAndTriedAgainAtTheNextStart) {
    forgetCaptureChannel();
    fakeResetCaptureChannel();
    fakeSetCaptureChannelError(1450);
    openCaptureChannel();
    EXPECT_NE(readLog().find("] render: capture channel not created (1450)\n"), std::string::npos);
    EXPECT_FALSE(isCaptureAddonRunning());
    sequenceOf(2);
    runRender();
    EXPECT_EQ(toast(), "Render: the IGCS Connector add-on (Quillow build) isn't running in ReShade");
    fakeSetCaptureChannelError(0);
    runRender();  // maps it now; the add-on is not there yet
    EXPECT_EQ(fakeCaptureChannelMaps(), 1);
    EXPECT_EQ(g_addon.ticks, 0) << "no render tick ran";
}

TEST(CaptureChannelRequest, APathTooLongIsCutToFitAndTheCounterRises) {
    alignas(8) static CaptureChannel c;
    initCaptureChannel(c, true);
    std::string path(700, 'p');
    uint32_t first = postCaptureRequest(c, path.c_str(), 4, 3);
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(strlen(c.path), 511u);
    EXPECT_EQ(c.sampleCount, 4u);
    EXPECT_EQ(c.sampleIndex, 3u);
    c.status = 9;
    EXPECT_EQ(postCaptureRequest(c, "C:\\a.png", 1, 0), 2u);
    EXPECT_STREQ(c.path, "C:\\a.png");
    EXPECT_EQ(c.status, 0u) << "cleared for each request";
    EXPECT_FALSE(captureAnswered(c, 2));
    c.doneCounter = 2;
    EXPECT_TRUE(captureAnswered(c, 2));
}

// --- Preconditions -----------------------------------------------------------------------

TEST_F(RenderTest, ARenderThatCannotStartSaysWhyAndChangesNothing) {
    enum Fault { NoSequenceMode, OneKeyframe, NoAddon, IgcsSession, TooShort, NoFolder };
    struct Case {
        const char* what;
        Fault fault;
        const char* toast;
    } cases[] = {
        {"Sequence mode off", NoSequenceMode, "Render: needs Sequence mode and at least 2 keyframes"},
        {"one keyframe", OneKeyframe, "Render: needs Sequence mode and at least 2 keyframes"},
        {"no add-on", NoAddon, "Render: the IGCS Connector add-on (Quillow build) isn't running in ReShade"},
        {"an IGCS session", IgcsSession, "Render: end the IGCS session first"},
        {"both keyframes at 0", TooShort, "Render: the sequence is too short"},
        {"no folder can be made", NoFolder, "Render: couldn't create the output folder"},
    };
    for (const Case& c : cases) {
        sequenceList.clear();
        if (c.fault == OneKeyframe)
            useSequence({keyframeAt(0, 0)});
        else if (c.fault == TooShort)
            useSequence({keyframeAt(0, 0), keyframeAt(0, 5)});
        else
            sequenceOf(2);
        fakeCaptureChannel().addonRunning = c.fault == NoAddon ? 0 : 1;
        igcs.sessionActive = c.fault == IgcsSession;
        fakeSetFolderCreationFails(c.fault == NoFolder);
        if (c.fault == NoSequenceMode) leaveSequenceMode();
        setUserFreeze(WorldHolderFreezeRow, true);
        UserState before = userStateNow();
        uint32_t requests = fakeCaptureChannel().requestCounter;
        runRender();
        EXPECT_EQ(toast(), c.toast) << c.what;
        EXPECT_FALSE(isRendering()) << c.what;
        EXPECT_EQ(g_addon.ticks, 0) << c.what;
        EXPECT_EQ(fakeCaptureChannel().requestCounter, requests) << c.what;
        expectSameUserState(before, userStateNow(), c.what);
        if (c.fault == NoSequenceMode) setCameraMode(CameraModeSequence);
        igcs.sessionActive = false;
        fakeSetFolderCreationFails(false);
        setUserFreeze(WorldHolderFreezeRow, false);
    }
    EXPECT_FALSE(std::filesystem::exists(renderFolder(1))) << "no folder for a render that did not run";
}

// The channel carries 511 characters of path: a folder whose frames' paths
// would be cut short is refused, as is rendering without a plug-in folder.
TEST_F(RenderTest, NoFolderIsMadeWhereTheImagesCouldNotBeWrittenWhole) {
    // A frame's path is the plug-in folder and 45 characters:
    // "Quillow_Captures\\render_0001\\frame_000000.png".
    struct Case {
        const char* what;
        size_t folderLength;  // the plug-in folder's, separator included; 0: none
        bool renders;
    } cases[] = {
        {"the longest folder that fits", 511 - 45, true},
        {"one character more", 512 - 45, false},
        {"no plug-in folder", 0, false},
    };
    sequenceOf(0.1f);
    for (const Case& c : cases) {
        std::string folder = c.folderLength ? fakeLongFolder(c.folderLength - 1) : "";
        ASSERT_EQ(folder.size(), c.folderLength);
        fakeSetModuleFileName(c.folderLength ? (folder + "Quillow.asi").c_str() : "");
        forgetPluginFolder();
        addonReady();
        runRender();
        std::string shown = toast();
        fakeSetModuleFileName(nullptr);
        forgetPluginFolder();
        if (c.renders) {
            EXPECT_EQ(shown, "Render done: 3 frames in Quillow_Captures\\render_0001") << c.what;
            ASSERT_EQ(g_addon.seen.size(), 3u) << c.what;
            EXPECT_EQ(g_addon.seen.back().path.size(), 511u) << c.what;
        } else {
            EXPECT_EQ(shown, "Render: couldn't create the output folder") << c.what;
            EXPECT_TRUE(g_addon.seen.empty()) << c.what;
        }
    }
}

// --- A whole render ------------------------------------------------------------------------

TEST_F(RenderTest, TenSecondsAt30FpsAskForThreeHundredImagesAtTheirTimes) {
    sequenceOf(10).loop = true;  // the render plays without the loop and puts it back
    worldSettings.showInfoOverlay = true;
    setUserFreeze(WorldHolderFreezeRow, true);
    seekPlayhead(3.5f);
    UserState before = userStateNow();
    sim::clearNativeCalls();

    runRender();

    ASSERT_EQ(g_addon.seen.size(), 300u);
    for (int k = 0; k < 300; k++) {
        const SeenRequest& r = g_addon.seen[(size_t)k];
        ASSERT_EQ(r.path, framePath(1, k)) << k;
        EXPECT_EQ(r.sampleCount, 1u);
        EXPECT_EQ(r.sampleIndex, 0u);
        // Without blur the world creeps at 0.01 while an image is grabbed.
        EXPECT_NEAR(r.playhead, k / 30.0f, 0.001f) << k;
    }
    EXPECT_EQ(toast(), "Render done: 300 frames in Quillow_Captures\\render_0001");
    std::string log = readLog();
    EXPECT_NE(log.find("] render: 300 frames at 30 fps (0.00..10.00 s, speed 1.00), blur 1, png -> " +
                       renderFolder(1) + "\n"),
              std::string::npos);
    EXPECT_NE(log.find("] render: done, 300 frames ("), std::string::npos);
    EXPECT_TRUE(g_addon.contextRendering) << "the camera steps knew a render ran";
    EXPECT_EQ(g_addon.driverPauses, (std::vector<bool>{true, false}));
    EXPECT_FALSE(isRendering());
    EXPECT_FLOAT_EQ(renderTimeScale(), 1.0f);
    expectSameUserState(before, userStateNow(), "after the render");
    EXPECT_GE(menuKeyBlockedUntil(), secondsSinceStart() + 0.39);

    // The game's time scale: the render's first, 1 at the end.
    std::vector<float> scales;
    for (const sim::NativeCall& c : sim::nativeCalls())
        if (c.hash == 0xAF7AB7A9697D509Full) {
            float f;
            uint32_t bits = (uint32_t)c.args[0];
            memcpy(&f, &bits, 4);
            scales.push_back(f);
        }
    ASSERT_GE(scales.size(), 2u);
    EXPECT_FLOAT_EQ(scales.front(), 0.01f);
    EXPECT_FLOAT_EQ(scales.back(), 1.0f);
    // The ticks' scales: 0.01 while grabbing, F in between and a quarter of it near a frame.
    const float f = 5.0f / 30;
    auto near = [](float a, float b) { return std::fabs(a - b) < 1e-6f; };
    bool sawF = false, sawQuarter = false;
    for (float x : g_addon.scales) {
        EXPECT_TRUE(near(x, 0.01f) || near(x, f) || near(x, f * 0.25f)) << x;
        sawF |= near(x, f);
        sawQuarter |= near(x, f * 0.25f);
    }
    EXPECT_TRUE(sawF && sawQuarter);
}

// A folder that cannot be made for another reason than a name already taken
// ends the search at once, and the log says why.
TEST_F(RenderTest, TheFolderSearchStopsAtTheFirstRealError) {
    struct Case {
        const char* what;
        const char* failing;  // creation fails where the path holds this; null: everywhere
        int creations;
        const char* logged;
    } cases[] = {
        {"Quillow_Captures", nullptr, 1, "Quillow_Captures (error 5)\n"},
        {"render_0001", "render_", 2, "render_0001 (error 5)\n"},
    };
    sequenceOf(1);
    for (const Case& c : cases) {
        std::filesystem::remove_all(capturesFolder());
        fakeSetFolderCreationFails(true, c.failing);
        size_t mark = readLog().size();
        runRender();
        EXPECT_EQ(toast(), "Render: couldn't create the output folder") << c.what;
        EXPECT_EQ(fakeFolderCreations(), c.creations) << c.what;
        std::string log = readLog().substr(mark);
        EXPECT_NE(log.find("] render: couldn't create "), std::string::npos) << c.what << log;
        EXPECT_NE(log.find(c.logged), std::string::npos) << c.what << log;
        EXPECT_EQ(g_addon.ticks, 0) << c.what;
    }
    fakeSetFolderCreationFails(false);
}

// The time-lapse moves the clock by the render's game time, as it does while
// the sequence plays, however long the add-on takes; the end puts the clock
// back where the render found it.
TEST_F(RenderTest, TheTimeLapseRunsOnTheRendersGameTimeAndTheClockIsPutBack) {
    sequenceOf(1);
    renderSettings.blurSamples = 8;
    g_addon.answerAfterTicks = 4;  // a slow add-on: many game frames for each image
    timeWeather.timeLapseSpeed = TimeLapseFast;  // 5 ms a game minute
    sim::world().clockHour = 10;
    sim::world().clockMinute = 0;
    runScriptTick();  // the time-lapse reads the clock on the tick clock
    int start = sim::world().clockHour * 60 + sim::world().clockMinute;
    int most = 0;
    g_addon.onTick = [&](int) {
        int now = (sim::world().clockHour * 60 + sim::world().clockMinute - start + 1440) % 1440;
        if (now > most) most = now;
    };
    runRender();
    g_addon.onTick = nullptr;
    ASSERT_EQ(g_addon.seen.size(), 30u * 8);
    // One second of timeline at 5 ms a minute: 200 minutes, give or take a frame's.
    EXPECT_GE(most, 180);
    EXPECT_LE(most, 215);
    int end = sim::world().clockHour * 60 + sim::world().clockMinute;
    EXPECT_LE((end - start + 1440) % 1440, 1) << "the clock as the render found it";
    EXPECT_FALSE(timeWeather.timeLapseRunning) << "it starts again from the clock put back";
    timeWeather = TimeWeatherState{};
}

// Shutdown in the middle of a render: the release step stops it at its next
// tick, and the game is given back.
TEST_F(RenderTest, AShutdownDuringARenderEndsItAndGivesTheGameBack) {
    setScriptMain([] {
        for (;;) scriptWait(0);
    });
    fakeAdvanceMs(1000);
    ASSERT_TRUE(sim::runFrame());  // the script fiber that shutdown switches into
    sequenceOf(2);
    g_addon.onTick = [](int tick) {
        if (tick == 40) vise_plugin_shutdown(storedHostApi());
    };
    runRender();
    g_addon.onTick = nullptr;
    EXPECT_FALSE(isRendering());
    EXPECT_LT(g_addon.ticks, 45);
    EXPECT_EQ(toast().rfind("Render cancelled at frame ", 0), 0u) << toast();
    EXPECT_FLOAT_EQ(sim::world().timeScale, 1.0f);
    EXPECT_TRUE(sim::world().hudShown);
    EXPECT_FALSE(worldHeldBy(WorldHolderRender));
    EXPECT_EQ(g_addon.driverPauses, (std::vector<bool>{true, false}));
    VisePluginInfo info{};
    ASSERT_EQ(vise_plugin_init(sim::hostApi(), &info), 0);
}

// Values from a hand-written Quillow.ini past the page's ranges: the render
// holds them to those ranges, so nothing overflows and the flush ends.
TEST_F(RenderTest, SettingsPastThePagesRangesRenderWithinThem) {
    struct Case {
        const char* what;
        int flush, blur;
        float fps;
        int images;
        int most;  // ticks the render may take
    } cases[] = {
        {"flush frames at int's top", 2147483647, 2147483647, 30, 6 * 128, 5000},
        {"flush frames below 0", -2147483647 - 1, -5, 30, 6, 1000},
        {"a huge rate", 1, 1, 1e30f, 48, 2000},
    };
    for (const Case& c : cases) {
        addonReady();
        sequenceOf(0.2f);
        renderSettings.flushFrames = c.flush;
        renderSettings.blurSamples = c.blur;
        renderSettings.fps = c.fps;
        runRender();
        EXPECT_EQ((int)g_addon.seen.size(), c.images) << c.what;
        EXPECT_LE(g_addon.ticks, c.most) << c.what;
        EXPECT_EQ(toast().rfind("Render done: ", 0), 0u) << c.what << ": " << toast();
        std::filesystem::remove_all(capturesFolder());
    }
    renderSettings = RenderSettings{};
}

TEST_F(RenderTest, EachRenderTakesTheNextFreeFolder) {
    sequenceOf(0.2f);
    std::filesystem::create_directories(renderFolder(1));
    std::ofstream(renderFolder(2)) << "a file, not a folder";
    runRender();
    EXPECT_EQ(toast(), "Render done: 6 frames in Quillow_Captures\\render_0003");
    ASSERT_EQ(g_addon.seen.size(), 6u);
    EXPECT_EQ(g_addon.seen.back().path, framePath(3, 5));
    runRender();
    EXPECT_EQ(toast(), "Render done: 6 frames in Quillow_Captures\\render_0004");
}

TEST_F(RenderTest, ARangeAtSpeedTwoRendersOnlyItsStretchAtHalfTheFrames) {
    sequenceOf(10, 2);
    renderRange = RenderRange{4, 6};
    renderSettings.fps = 10;
    UserState before = userStateNow();
    runRender();
    ASSERT_EQ(g_addon.seen.size(), 10u);
    for (int k = 0; k < 10; k++)
        EXPECT_NEAR(g_addon.seen[(size_t)k].playhead, 4.0f + 0.2f * k, 0.001f) << k;
    EXPECT_EQ(g_addon.seen.front().path, framePath(1, 0)) << "numbered from 0 in its folder";
    expectSameUserState(before, userStateNow(), "speed 2 put back");
}

TEST_F(RenderTest, BlurFourAsksFourSamplesOfOneImageAcrossTheFrame) {
    sequenceOf(1);
    renderSettings.blurSamples = 4;
    renderSettings.format = 1;
    renderSettings.jpegQuality = 150;
    renderSettings.highlightBoost = 2;
    runRender();
    ASSERT_EQ(g_addon.seen.size(), 4u * 30);
    const float o = 1.0f / 30;
    for (int k = 0; k < 30; k++) {
        for (int i = 0; i < 4; i++) {
            const SeenRequest& r = g_addon.seen[(size_t)(k * 4 + i)];
            EXPECT_EQ(r.path, framePath(1, k, "jpg")) << k << " " << i;
            EXPECT_EQ(r.sampleCount, 4u);
            EXPECT_EQ(r.sampleIndex, (uint32_t)i);
            EXPECT_EQ(r.jpegQuality, 100u);
            EXPECT_FLOAT_EQ(r.highlightBoost, 0.99f);
            // Every sample's frame shows the timeline inside its image's frame
            // time (at most one tick past it).
            EXPECT_GE(r.playhead, k * o - 1e-4f) << k << " " << i;
            EXPECT_LE(r.playhead, (k + 1) * o + 0.5f / 60 + 1e-4f) << k << " " << i;
        }
    }
    EXPECT_EQ(toast(), "Render done: 30 frames in Quillow_Captures\\render_0001");
    for (float x : g_addon.scales) {
        EXPECT_GE(x, 0.02f);
        EXPECT_LE(x, 0.5f);
    }
}

TEST_F(RenderTest, FlushTicksAreMarkedInThePanel) {
    sequenceOf(0.1f);
    renderSettings.fps = 30;
    renderSettings.flushFrames = 2;
    runRender();
    ASSERT_EQ(g_addon.seen.size(), 3u);
    int marked = 0, plain = 0;
    for (const std::string& text : g_addon.panels) {
        if (text == "RENDERING  1 / 3  *   (Backspace / B = cancel)") marked++;
        if (text == "RENDERING  1 / 3   (Backspace / B = cancel)") plain++;
    }
    EXPECT_EQ(marked, 2) << "two flush ticks for frame 1";
    EXPECT_GT(plain, 0);
    for (const std::string& text : g_addon.panels)
        EXPECT_EQ(text.rfind("RENDERING  ", 0), 0u) << "nothing else is drawn: " << text;
}

// --- Cancel ---------------------------------------------------------------------------------

namespace {

uint16_t g_padButtons;
int32_t padWithButtons(PadGamepad* pad) {
    *pad = PadGamepad{};
    pad->buttons = g_padButtons;
    return 1;
}

}  // namespace

TEST_F(RenderTest, BackspaceOrPadBCancelsAndNamesTheFrameReached) {
    enum When { WhileAdvancing, WhileWaitingForAnAnswer };
    struct Case {
        const char* what;
        When when;
        bool pad;
    } cases[] = {
        {"Backspace on the way to frame 5", WhileAdvancing, false},
        {"Backspace while frame 5 waits for its image", WhileWaitingForAnAnswer, false},
        {"pad B while frame 5 waits", WhileWaitingForAnAnswer, true},
    };
    fakePadSetGetPadState(padWithButtons);
    padSetUp();
    for (const Case& c : cases) {
        sequenceList.clear();
        sequenceOf(1);
        addonReady();
        if (c.when == WhileWaitingForAnAnswer) g_addon.silentFrom = 5;
        g_padButtons = 0;
        UserState before = userStateNow();
        size_t logMark = readLog().size();
        g_addon.onTick = [&](int) {
            bool now = c.when == WhileAdvancing ? g_addon.seen.size() == 5
                                                : g_addon.ticksWhileWaiting == 20;
            if (!now) return;
            if (c.pad)
                g_padButtons = 0x2000;
            else
                tapBetweenTicks(8);
        };
        runRender();
        g_padButtons = 0;
        EXPECT_EQ(toast(), "Render cancelled at frame 5 of 30") << c.what;
        EXPECT_NE(readLog().find("] render: cancelled at 5 / 30\n", logMark), std::string::npos)
            << c.what;
        EXPECT_EQ(g_addon.seen.size(), c.when == WhileAdvancing ? 5u : 6u) << c.what;
        EXPECT_FALSE(isRendering());
        expectSameUserState(before, userStateNow(), c.what);
        inputTick();
    }
    fakePadSetGetPadState(nullptr);
    padSetUp();
}

// --- The add-on failing -------------------------------------------------------------------------

TEST_F(RenderTest, AnAddOnThatStopsAnsweringFailsTheRenderAfterThreeHundredTicks) {
    struct Case {
        const char* what;
        int answerAfterTicks;  // for frame 3
        bool vanishes;
        bool fails;
    } cases[] = {
        {"it vanishes at frame 3", 0, true, true},
        {"it answers after 299 ticks", 299, false, false},
        {"it answers only after the 300th tick", 300, false, true},
    };
    for (const Case& c : cases) {
        sequenceList.clear();
        sequenceOf(0.2f);  // 6 frames
        addonReady();
        if (c.vanishes) g_addon.vanishAt = 3;
        g_addon.slowAt = 3;
        g_addon.slowTicks = c.answerAfterTicks;
        UserState before = userStateNow();
        size_t logMark = readLog().size();
        runRender();
        if (c.fails) {
            EXPECT_EQ(toast(), "Render stopped: the capture add-on didn't answer (frame 3)") << c.what;
            EXPECT_NE(readLog().find("] render: add-on stopped answering at frame 3\n", logMark),
                      std::string::npos);
            EXPECT_EQ(g_addon.seen.size(), 4u) << c.what;
            EXPECT_EQ(g_addon.ticksWhileWaiting, 3 + 300) << c.what << ": 300 ticks for frame 3";
        } else {
            EXPECT_EQ(toast(), "Render done: 6 frames in Quillow_Captures\\render_0001") << c.what;
        }
        EXPECT_FALSE(isRendering());
        expectSameUserState(before, userStateNow(), c.what);
        EXPECT_TRUE(std::filesystem::is_directory(renderFolder(1))) << "the partial folder stays";
        std::filesystem::remove_all(capturesFolder());
    }
}

// A failure the add-on reports is told as such, not as a silence.
TEST_F(RenderTest, AFailedImageStopsTheRenderWithTheAddOnsStatus) {
    sequenceOf(1);
    g_addon.failAt = 2;
    g_addon.failStatus = 112;  // the disk is full
    runRender();
    EXPECT_EQ(toast(), "Render stopped: frame 2 couldn't be saved (disk full?)");
    std::string log = readLog();
    size_t failed = log.find("] render: frame 2 sample 0: add-on status 112\n");
    ASSERT_NE(failed, std::string::npos);
    EXPECT_NE(log.find("] render: frame 2 couldn't be saved\n", failed), std::string::npos);
    EXPECT_EQ(log.find("stopped answering", failed), std::string::npos);
    EXPECT_EQ(log.find("render: done", failed), std::string::npos);
    EXPECT_EQ(g_addon.seen.size(), 3u);
}

// --- Started from the main loop ---------------------------------------------------------------

TEST_F(RenderTest, ARequestedRenderRunsOnTheNextTickWithTheMenuClosed) {
    sequenceOf(0.2f);
    menuSetUpWithRoot(rootPage);
    hold(keySettings.menuKey);
    hold(keySettings.menuKey, false);
    runScriptTick();
    ASSERT_TRUE(menuOpen());
    requestRender();
    EXPECT_TRUE(renderRequested());
    runScriptTick();
    EXPECT_FALSE(renderRequested());
    EXPECT_EQ(g_addon.seen.size(), 6u);
    EXPECT_FALSE(menuOpen());
    runScriptTick();
    EXPECT_EQ(g_addon.seen.size(), 6u) << "once per request";
}
