// A fixture for rendering: the sequence fixture with the capture channel in
// memory and a stand-in capture add-on that answers requests as the game's
// frames go by. Each render tick's frame wait steps the simulated world one
// frame and lets the add-on look at the channel, as the game's render thread
// does after the frame is drawn.
#pragma once

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/main_loop.h"
#include "camera/camera_settings.h"
#include "menu/menu.h"
#include "overlay/draw.h"
#include "render/capture_channel.h"
#include "render/render.h"
#include "render/render_settings.h"
#include "sequence/sequence_settings.h"
#include "support/fake_render_platform.h"
#include "support/sequence_fixture.h"
#include "world/world_settings.h"

// One request as the add-on saw it.
struct SeenRequest {
    std::string path;
    uint32_t sampleCount, sampleIndex, jpegQuality;
    float highlightBoost;
    float playhead;  // where the timeline stood in the frame it was seen in
};

// The stand-in add-on: what it does with each request and what it saw.
struct RenderAddon {
    bool running = false;
    int answerAfterTicks = 1;  // frames after the request; 0 answers never
    int slowAt = -1;            // this request (counted from 0) is answered after slowTicks
    int slowTicks = 0;
    int silentFrom = -1;        // from this request on (counted from 0) it answers none
    int failAt = -1;            // this request is answered with failStatus
    uint32_t failStatus = 0;
    int vanishAt = -1;          // at this request it is gone: no answer, running cleared
    std::vector<SeenRequest> seen;
    uint32_t pending = 0;  // the request it is working on, 0: none
    int pendingTicks = 0;  // -1: it will not answer this one
    int pendingDelay = 0;
    // Per frame wait.
    int ticks = 0;
    int ticksWhileWaiting = 0;  // ticks with a request unanswered
    std::vector<float> scales;
    std::vector<std::string> panels;
    bool contextRendering = true;  // the camera context said rendering on every tick
    std::function<void(int tick)> onTick;
    std::vector<bool> driverPauses;
};
inline RenderAddon g_addon;

class RenderTest : public SequenceTest {
protected:
    void SetUp() override {
        SequenceTest::SetUp();
        fakeResetCaptureChannel();
        fakeSetFolderCreationFails(false);
        forgetCaptureChannel();
        openCaptureChannel();
        renderSettings = RenderSettings{};
        renderRange = RenderRange{};
        std::filesystem::remove_all(fakePluginFolder() + "Quillow_Captures");
        addonReady();
        setRenderHooks(RenderHooks{frameWait, pauseDriver, runRenderFrameSteps});
        setMenuKeyBlockedUntil(0);
        sim::world().frameTime = 1.0f / 60;
    }
    void TearDown() override {
        connectSubsystems();
        std::filesystem::remove_all(fakePluginFolder() + "Quillow_Captures");
        SequenceTest::TearDown();
    }


    // A fresh add-on, present in the channel.
    static void addonReady() {
        g_addon = RenderAddon{};
        g_addon.running = true;
        CaptureChannel& c = fakeCaptureChannel();
        c.addonRunning = 1;
        c.doneCounter = c.requestCounter;  // nothing left over from an earlier render
    }
    static void pauseDriver(bool paused) { g_addon.driverPauses.push_back(paused); }

    static void answer(CaptureChannel& c, uint32_t request, uint32_t status) {
        c.status = status;
        __atomic_store_n(&c.doneCounter, request, __ATOMIC_RELEASE);
    }

    // The game's frame: the world steps, the add-on looks at the channel.
    static void frameWait() {
        RenderAddon& a = g_addon;
        a.ticks++;
        a.scales.push_back(renderTimeScale());
        if (!cameraContextNow().rendering) a.contextRendering = false;
        for (const DrawCmd& cmd : overlayBackList())
            if (cmd.kind == 1) {
                std::u16string_view text = overlayBackList().text(cmd);
                a.panels.push_back(std::string(text.begin(), text.end()));
            }
        clearOverlayList();
        sim::world().frameCount += 1;
        fakeAdvanceMs(16);
        CaptureChannel& c = fakeCaptureChannel();
        c.addonRunning = a.running ? 1 : 0;
        uint32_t request = c.requestCounter;
        if (request != c.doneCounter && request != a.pending) {
            int n = (int)a.seen.size();
            a.seen.push_back(SeenRequest{c.path, c.sampleCount, c.sampleIndex, c.jpegQuality,
                                         c.highlightBoost, getPlayhead()});
            a.pending = request;
            a.pendingTicks = 0;
            a.pendingDelay = n == a.slowAt ? a.slowTicks : a.answerAfterTicks;
            if (n == a.vanishAt) a.running = false;
            if (!a.running || (a.silentFrom >= 0 && n >= a.silentFrom)) a.pendingTicks = -1;
            if (n == a.failAt) {
                answer(c, request, a.failStatus);
                a.pending = 0;
            }
        }
        if (a.pending != 0) {
            a.ticksWhileWaiting++;
            if (a.pendingTicks >= 0 && a.pendingDelay > 0 && ++a.pendingTicks >= a.pendingDelay) {
                answer(c, a.pending, 0);
                a.pending = 0;
            }
        }
        c.addonRunning = a.running ? 1 : 0;
        if (a.onTick) a.onTick(a.ticks);
    }

    // Keyframes at 0 and `seconds`, 10 m apart.
    static Sequence& sequenceOf(float seconds, float speed = 1) {
        return useSequence({keyframeAt(0, 0), keyframeAt(seconds, 10)}, false, speed);
    }
    static std::string capturesFolder() { return fakePluginFolder() + "Quillow_Captures"; }
    static std::string renderFolder(int n) {
        char name[32];
        snprintf(name, sizeof name, "%crender_%04d", fakePluginFolder().back(), n);
        return capturesFolder() + name;
    }
    static std::string framePath(int folder, int frame, const char* extension = "png") {
        char name[40];
        snprintf(name, sizeof name, "%cframe_%06d.%s", fakePluginFolder().back(), frame,
                 extension);
        return renderFolder(folder) + name;
    }
    // Presses and releases a key between two ticks, as a user's tap.
    static void tapBetweenTicks(int vk) {
        hold(vk);
        hold(vk, false);
    }
};

// What the user had before a render, to compare with what is there after it.
struct UserState {
    bool showInfoOverlay, showHud, worldFrozen, showMarkers;
    float playhead, playbackSpeed;
    bool loop;
};

inline UserState userStateNow() {
    Sequence* s = activeSequence();
    return UserState{worldSettings.showInfoOverlay, cameraSettings.showHud,
                     userFreezeOn(),                sequenceSettings.showMarkers,
                     getPlayhead(),                 s ? s->playbackSpeed : 0,
                     s && s->loop};
}

inline void expectSameUserState(const UserState& a, const UserState& b, const char* what) {
    EXPECT_EQ(a.showInfoOverlay, b.showInfoOverlay) << what;
    EXPECT_EQ(a.showHud, b.showHud) << what;
    EXPECT_EQ(a.worldFrozen, b.worldFrozen) << what;
    EXPECT_EQ(a.showMarkers, b.showMarkers) << what;
    EXPECT_NEAR(a.playhead, b.playhead, 1e-5) << what;
    EXPECT_EQ(a.playbackSpeed, b.playbackSpeed) << what;
    EXPECT_EQ(a.loop, b.loop) << what;
}
