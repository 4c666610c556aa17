// In-frame drawing through a stand-in ReShade: attaching and its refusal, the
// route each tick takes, the hand-over, the replay through an ImGui table that
// records what would be drawn, the stale rule and ReShade's overlay opening.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <string>
#include <vector>

#include "input/input.h"
#include "input/input_platform.h"
#include "overlay/draw.h"
#include "overlay/inframe.h"
#include "sim_reshade_traps.h"
#include "support/fake_draw.h"
#include "support/fake_hud_addon.h"
#include "support/fake_platform.h"
#include "support/log_tail.h"

namespace {

// --- A stand-in ReShade and its ImGui ---------------------------------------------

struct Drawn {
    bool text;
    float x, y, x2, y2, fontSize;
    uint32_t colour;
    std::string string;
};

struct FakeReShade {
    bool accepts = true, offersTable = true;
    int registerCalls = 0;
    std::vector<std::string> calls;  // "register 86", "unregister 81", "unregister add-on", ...
    ImGuiIOHead io{0, 0, {1920, 1080}};
    float fontSize = 13;
    bool hasFont = true, hasList = true;
    float charWidth = 7;  // CalcTextSize: this many pixels per byte at the base size
    std::vector<Drawn> drawn;
} g_reshade;

int g_font, g_list, g_module;

// ReShade's table of the real size: the entries the plug-in uses record what
// would be drawn, every other slot is a trap that fails the test.
ImGuiFunctionTable makeImGui() {
    ImGuiFunctionTable t = sim::imguiTableOfTraps();
    t.GetIO = [] { return &g_reshade.io; };
    t.GetFont = [] { return g_reshade.hasFont ? (ImFont*)&g_font : nullptr; };
    t.GetFontSize = [] { return g_reshade.fontSize; };
    t.GetForegroundDrawList = [](ImGuiViewport*) {
        return g_reshade.hasList ? (ImDrawList*)&g_list : nullptr;
    };
    t.CalcTextSize = [](ImVec2* out, const char* text, const char* end, bool, float) {
        *out = ImVec2{g_reshade.charWidth * (float)(end ? end - text : strlen(text)),
                      g_reshade.fontSize};
        return out;
    };
    t.AddRectFilled = [](ImDrawList*, const ImVec2* min, const ImVec2* max, uint32_t colour, float,
                         int32_t) {
        g_reshade.drawn.push_back(Drawn{false, min->x, min->y, max->x, max->y, 0, colour, {}});
    };
    t.AddText2 = [](ImDrawList*, ImFont*, float size, const ImVec2* at, uint32_t colour,
                    const char* text, const char*, float, const ImVec4*) {
        g_reshade.drawn.push_back(Drawn{true, at->x, at->y, 0, 0, size, colour, text});
    };
    return t;
}
const ImGuiFunctionTable kImGui = makeImGui();

// ReShade's lists as it keeps them: plain vectors its render thread walks
// without a lock. A registration while that thread renders is what corrupts
// them in a real ReShade; here it is counted (and ThreadSanitizer sees it).
struct ReShadeLists {
    std::vector<void*> events[100];
    std::atomic<bool> rendering{false};
    std::atomic<int> unsafeCalls{0};
} g_lists;

void noteListChange() {
    if (g_lists.rendering) g_lists.unsafeCalls++;
}

const ReShadeExports kReShade = {
    &g_module,
    [](void*, uint32_t version) {
        noteListChange();
        g_reshade.registerCalls++;
        return g_reshade.accepts && version == 17;
    },
    [](void*) {
        noteListChange();
        g_reshade.calls.push_back("unregister add-on");
    },
    [](uint32_t event, void* callback) {
        noteListChange();
        g_reshade.calls.push_back("register " + std::to_string(event));
        if (event < 100) g_lists.events[event].push_back(callback);
    },
    [](uint32_t event, void*) {
        noteListChange();
        g_reshade.calls.push_back("unregister " + std::to_string(event));
    },
    [](uint32_t version) -> const ImGuiFunctionTable* {
        return g_reshade.offersTable && version == 19191 ? &kImGui : nullptr;
    },
};

const char kAttached[] = "ui: drawing the menu through ReShade (inside the game's frame: works in fullscreen)";
const char kRefused[] = "ui: ReShade is here but refused the add-on (API 17 / ImGui 1.91.9b needed): the "
                        "menu stays on the hook's window (not visible in exclusive fullscreen)";

class InFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_reshade = FakeReShade{};
        for (auto& list : g_lists.events) list.clear();
        g_lists.unsafeCalls = 0;
        sim::resetImGuiTraps();
        detachReShade();
        resetInFrameForTest();
        fakeSetReShade(kReShade);
        fakeSetOwnModule(&g_module);
        attachReShadeAtLoad();  // the plug-in's DllMain
        fakeSetForegroundClient(true, 1920, 1080);
        fakeSetTickMs(5000000);
        setDrawHooks(DrawHooks{});
        setDrawingSuppressed(false);
    }
    void TearDown() override {
        EXPECT_EQ(sim::g_imguiTraps.hits.load(), 0u)
            << "the plug-in called ImGui's slot " << sim::g_imguiTraps.firstSlot.load();
        detachReShade();
        fakeSetReShade({});
        resetInFrameForTest();
        setDrawHooks(DrawHooks{});
        beginDrawFrame();  // the next test starts on the overlay route
        clearOverlayList();
    }
    // One script tick that draws, then ReShade's frame.
    static void tickDrawing(void (*draw)()) {
        beginDrawFrame();
        draw();
        beginDrawFrame();  // hands it over
        g_reshade.drawn.clear();
        replayRenderList(kImGui, 5000000);
    }
    LogTail log;
};

}  // namespace

TEST_F(InFrameTest, AttachesOnceAndTheTickDrawsInFrame) {
    beginDrawFrame();
    EXPECT_TRUE(isReShadeAttached());
    EXPECT_EQ(g_reshade.calls, (std::vector<std::string>{"register 86", "register 81"}));
    EXPECT_EQ(log.count(kAttached), 1);
    clearOverlayList();
    drawRect(0.25f, 0.5f, 0.5f, 0.25f, 0x11223344);
    drawText("Camera", 0.5f, 0.5f, 0.02f, 0xFFFFFFFF, TextAlignLeft);
    EXPECT_TRUE(overlayBackList().empty());
    ASSERT_EQ(inFrameScriptList().size(), 2u);
    beginDrawFrame();
    replayRenderList(kImGui, 5000000);
    ASSERT_EQ(g_reshade.drawn.size(), 3u);  // the rectangle, the text's shadow, the text
    const Drawn& rect = g_reshade.drawn[0];
    EXPECT_EQ(rect.colour, 0x44332211u);  // ImGui's byte order
    EXPECT_FLOAT_EQ(rect.x, 480);
    EXPECT_FLOAT_EQ(rect.y, 540);
    EXPECT_FLOAT_EQ(rect.x2, 1440);
    EXPECT_FLOAT_EQ(rect.y2, 810);
    EXPECT_EQ(g_reshade.drawn[2].string, "Camera");
    fakeAdvanceMs(10000);
    beginDrawFrame();
    EXPECT_EQ(g_reshade.registerCalls, 1);
}

// The list holds UTF-16; ImGui is handed each text as the UTF-8 it was drawn
// with, and texts sharing the pool each get their own units.
TEST_F(InFrameTest, EachTextReachesImGuiAsTheUtf8ItWasDrawnWith) {
    static const char* const kTexts[] = {"Caf\xC3\xA9 \xE2\x82\xAC" "5", "\xF0\x9F\x8E\xA5 Take 2", "KF 3"};
    tickDrawing([] {
        for (const char* text : kTexts) drawText(text, 0.1f, 0.5f, 0.02f, 0xFFFFFFFF, TextAlignLeft);
    });
    ASSERT_EQ(g_reshade.drawn.size(), 6u);  // each text's shadow, then the text
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(g_reshade.drawn[2 * i].string, kTexts[i]);
        EXPECT_EQ(g_reshade.drawn[2 * i + 1].string, kTexts[i]);
    }
}

TEST_F(InFrameTest, AReShadeLoadedAfterThePluginIsReportedOnceAndNeverRegisteredWith) {
    const char kLater[] = "ui: ReShade was loaded after Quillow: the menu stays on the hook's window "
                          "(not visible in exclusive fullscreen)";
    resetInFrameForTest();
    fakeSetReShade({});
    attachReShadeAtLoad();
    g_reshade = FakeReShade{};
    beginDrawFrame();
    fakeSetReShade(kReShade);  // loaded after the plug-in
    fakeAdvanceMs(1999);
    beginDrawFrame();
    EXPECT_EQ(log.count(kLater), 0);
    fakeAdvanceMs(1);
    beginDrawFrame();
    for (int tick = 0; tick < 5; tick++, fakeAdvanceMs(2000)) beginDrawFrame();
    EXPECT_EQ(log.count(kLater), 1);
    EXPECT_EQ(log.count(kAttached), 0);
    EXPECT_FALSE(isReShadeAttached());
    EXPECT_EQ(g_reshade.registerCalls, 0);
    EXPECT_TRUE(g_reshade.calls.empty());
}

// ReShade's render thread walks its callback lists every frame, unlocked,
// while the script ticks, draws, hands over and finally detaches: nothing of
// that may touch the lists.
TEST_F(InFrameTest, NothingTouchesReShadesListsWhileItsRenderThreadWalksThem) {
    std::atomic<bool> stop{false};
    std::atomic<int> frames{0};
    g_lists.rendering = true;
    std::thread render([&] {
        while (!stop) {
            g_reshade.drawn.clear();  // this thread's alone until it is joined
            for (void* callback : g_lists.events[ReShadeEventOverlay])
                ((ReShadeOverlayFn)callback)(nullptr);
            frames++;
            std::this_thread::yield();
        }
    });
    auto waitFrames = [&](int more) {
        int until = frames + more;
        for (int i = 0; i < 200000 && frames < until; i++) std::this_thread::sleep_for(std::chrono::microseconds(50));
        return frames >= until;
    };
    for (int tick = 0; tick < 50; tick++) {
        beginDrawFrame();
        drawRect(0, 0, 0.5f, 0.5f, 0xFFFFFFFF);
        drawText("Camera", 0.5f, 0.5f, 0.02f, 0xFFFFFFFF, TextAlignLeft);
        fakeAdvanceMs(1000);  // past every retry the old attach made
        if (tick % 10 == 0) EXPECT_TRUE(waitFrames(2));
    }
    EXPECT_TRUE(isReShadeAttached());
    detachReShade();
    EXPECT_TRUE(waitFrames(2));
    stop = true;
    render.join();
    g_lists.rendering = false;
    EXPECT_EQ(g_lists.unsafeCalls.load(), 0);
    EXPECT_EQ(g_reshade.calls, (std::vector<std::string>{"register 86", "register 81"}));
    EXPECT_TRUE(g_reshade.drawn.empty());  // detached: the last frames drew nothing
}

TEST_F(InFrameTest, ARefusalIsLoggedOnceAndTheOverlayWindowStaysTheRoute) {
    const struct {
        const char* name;
        bool accepts, offersTable;
        int registerCalls;  // without a table the add-on is not even registered
    } cases[] = {{"API version refused", false, true, 1}, {"no ImGui table", true, false, 0}};
    for (const auto& c : cases) {
        resetInFrameForTest();
        fakeSetReShade(kReShade);
        g_reshade = FakeReShade{};
        g_reshade.accepts = c.accepts;
        g_reshade.offersTable = c.offersTable;
        attachReShadeAtLoad();
        LogTail tail;
        for (int tick = 0; tick < 5; tick++, fakeAdvanceMs(2000)) beginDrawFrame();
        EXPECT_FALSE(isReShadeAttached()) << c.name;
        EXPECT_EQ(g_reshade.registerCalls, c.registerCalls) << c.name;
        EXPECT_TRUE(g_reshade.calls.empty()) << c.name;
        EXPECT_EQ(tail.count(kRefused), 1) << c.name;
        clearOverlayList();
        drawText("Menu", 0.1f, 0.1f, 0.02f, 0xFFFFFFFF, TextAlignLeft);
        EXPECT_EQ(overlayBackList().size(), 1u) << c.name;
    }
}

// A text of size 0.017 on a 1080-pixel display is 18.36 px: the font's own
// size is kept when a whole multiple of it is within a quarter of that.
TEST_F(InFrameTest, TextSnapsToTheFontUnlessThatIsMoreThanAQuarterOff) {
    const struct {
        float base, drawnAt;
    } cases[] = {{13, 18.36f}, {18, 18}, {9, 18}, {30, 18.36f}, {14.5f, 14.5f}};
    for (const auto& c : cases) {
        g_reshade.fontSize = c.base;
        tickDrawing([] { drawText("Speed", 0.1f, 0.5f, 0.017f, 0xFFFFFFFF, TextAlignLeft); });
        ASSERT_EQ(g_reshade.drawn.size(), 2u);
        EXPECT_NEAR(g_reshade.drawn[1].fontSize, c.drawnAt, 1e-3) << "base " << c.base;
        EXPECT_FLOAT_EQ(g_reshade.drawn[1].y, std::round(540 - 0.55f * g_reshade.drawn[1].fontSize));
    }
}

TEST_F(InFrameTest, AlignedTextAndItsShadowLandOnWholePixels) {
    g_reshade.fontSize = 18;  // 18.36 px snaps to 18: widths as measured
    g_reshade.charWidth = 9.3f;  // "Right" measures 46.5 px
    const struct {
        TextAlign align;
        float left;
    } cases[] = {{TextAlignLeft, 960}, {TextAlignCenter, 960 - 23}, {TextAlignRight, 960 - 47}};
    static TextAlign align;
    for (const auto& c : cases) {
        align = c.align;
        tickDrawing([] { drawText("Right", 0.5f, 0.5f, 0.017f, 0xFF8040C8, align); });
        ASSERT_EQ(g_reshade.drawn.size(), 2u);
        const Drawn& shadow = g_reshade.drawn[0];
        const Drawn& text = g_reshade.drawn[1];
        EXPECT_FLOAT_EQ(text.x, c.left) << c.align;
        EXPECT_FLOAT_EQ(shadow.x, text.x + 1);
        EXPECT_FLOAT_EQ(shadow.y, text.y + 1);
        EXPECT_EQ(shadow.colour, 150u << 24);  // black at three quarters of 0xC8
        EXPECT_EQ(text.colour, 0xC84080FFu);
    }
    // Right-aligned text ends at its x within a pixel.
    EXPECT_NEAR(g_reshade.drawn[1].x + 46.5f, 960, 1);
}

TEST_F(InFrameTest, NothingIsDrawnAfterThreeQuartersOfASecondWithoutAHandOver) {
    beginDrawFrame();
    drawRect(0, 0, 1, 1, 0xFFFFFFFF);
    beginDrawFrame();  // handed over at 5,000,000 ms
    const struct {
        uint64_t atMs;
        bool drawn;
    } frames[] = {{5000000, true}, {5000750, true}, {5000751, false}, {5009999, false}};
    for (const auto& f : frames) {
        g_reshade.drawn.clear();
        replayRenderList(kImGui, f.atMs);
        EXPECT_EQ(!g_reshade.drawn.empty(), f.drawn) << f.atMs;
    }
    fakeSetTickMs(5010000);
    drawRect(0, 0, 1, 1, 0xFFFFFFFF);
    beginDrawFrame();  // the script ticks again
    g_reshade.drawn.clear();
    replayRenderList(kImGui, 5010000);
    EXPECT_EQ(g_reshade.drawn.size(), 1u);
}

TEST_F(InFrameTest, AFrameThatCannotDrawDrawsNothingAndTheWidthIsMeasured) {
    const struct {
        const char* name;
        void (*set)();
    } cases[] = {
        {"display 63 wide", [] { g_reshade.io.displaySize = {63, 1080}; }},
        {"display 63 high", [] { g_reshade.io.displaySize = {1920, 63}; }},
        {"no font", [] { g_reshade.hasFont = false; }},
        {"no draw list", [] { g_reshade.hasList = false; }},
        {"font size 0", [] { g_reshade.fontSize = 0; }},
    };
    for (const auto& c : cases) {
        g_reshade = FakeReShade{};
        c.set();
        tickDrawing([] { drawRect(0, 0, 1, 1, 0xFFFFFFFF); });
        EXPECT_TRUE(g_reshade.drawn.empty()) << c.name;
    }
    g_reshade = FakeReShade{};
    g_reshade.charWidth = 6.5f;
    tickDrawing([] {});
    EXPECT_FLOAT_EQ(inFrameAverageCharWidth(), 6.5f / 13);
    beginDrawFrame();
    EXPECT_FLOAT_EQ(textWidth("abcde", 0.02f), 5 * 0.5f * 0.02f / (1920.0f / 1080));
}

TEST_F(InFrameTest, RenderingDetachingOrSuppressingSendsDrawingBackToTheOverlay) {
    static bool rendering;
    rendering = false;
    setDrawHooks(DrawHooks{[] { return rendering; }});
    const struct {
        const char* name;
        void (*leave)();
        void (*back)();
    } cases[] = {
        {"render to images", [] { rendering = true; }, [] { rendering = false; }},
        {"drawing suppressed", [] { setDrawingSuppressed(true); }, [] { setDrawingSuppressed(false); }},
    };
    for (const auto& c : cases) {
        tickDrawing([] { drawRect(0, 0, 1, 1, 0xFFFFFFFF); });
        ASSERT_EQ(g_reshade.drawn.size(), 1u) << c.name;
        c.leave();
        beginDrawFrame();
        drawRect(0, 0, 1, 1, 0xFFFFFFFF);
        g_reshade.drawn.clear();
        replayRenderList(kImGui, 5000000);
        EXPECT_TRUE(g_reshade.drawn.empty()) << c.name;  // the last in-frame list is gone
        c.back();
    }
    g_reshade.calls.clear();
    detachReShade();
    EXPECT_TRUE(g_reshade.calls.empty());  // ReShade's lists are never touched again
    EXPECT_FALSE(isReShadeAttached());
    beginDrawFrame();
    clearOverlayList();
    drawRect(0, 0, 1, 1, 0xFFFFFFFF);
    EXPECT_EQ(overlayBackList().size(), 1u);
    g_reshade.drawn.clear();
    onReShadeOverlay(nullptr);  // a late frame from ReShade draws nothing
    EXPECT_TRUE(g_reshade.drawn.empty());
}

TEST_F(InFrameTest, ReShadesOverlaySuspendsBlockingWhileOpen) {
    requestInputBlock(InputBlockKeyboard);
    inputTick();
    uint64_t now = platformTickMs();
    EXPECT_FALSE(onReShadeOpenOverlay(nullptr, true, 0));
    EXPECT_FALSE(inputBlockActiveAt(InputBlockKeyboard, true, now));
    EXPECT_FALSE(onReShadeOpenOverlay(nullptr, false, 0));
    EXPECT_TRUE(inputBlockActiveAt(InputBlockKeyboard, true, now));
}
