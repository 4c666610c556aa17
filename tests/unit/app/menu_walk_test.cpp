// Every page of the menu, reached from the root through its links, with the
// cursor on each of its rows in turn, in the camera modes and with the data a
// player has: no two texts drawn over each other and none outside the panel,
// on the overlay route and on the in-frame route.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "app/root_page.h"
#include "menu/menu.h"
#include "menu/menu_draw.h"
#include "menu/menu_settings.h"
#include "overlay/draw.h"
#include "overlay/inframe.h"
#include "phone/phone_settings.h"
#include "render/render.h"
#include "support/fake_draw.h"
#include "support/fake_hud_addon.h"
#include "support/menu_pages.h"
#include "support/sequence_fixture.h"

namespace {

// A text's ink box, as fractions of the client area.
struct TextBox {
    std::string text;
    float left, right, top, bottom;
};

struct Drawing {
    std::vector<TextBox> texts;
    float panelLeft = 1, panelRight = 0, panelTop = 1, panelBottom = 0;  // the rectangles' extent
};

std::string utf8(std::u16string_view text) {
    std::string out;
    for (char16_t c : text)
        out += c < 0x80 ? (char)c : '?';  // one character each, as textWidth counts
    return out;
}

TextBox textBox(const std::string& text, float x, float middle, float size, int align) {
    float w = textWidth(text.c_str(), size);
    float left = align == TextAlignRight ? x - w : align == TextAlignCenter ? x - w / 2 : x;
    return TextBox{text, left, left + w, middle - size / 2, middle + size / 2};
}

void addRect(Drawing& d, float x, float y, float w, float h) {
    if (x < d.panelLeft) d.panelLeft = x;
    if (x + w > d.panelRight) d.panelRight = x + w;
    if (y < d.panelTop) d.panelTop = y;
    if (y + h > d.panelBottom) d.panelBottom = y + h;
}

// What the last draw recorded, read from the route it took.
Drawing recorded(bool inFrame) {
    Drawing d;
    if (inFrame) {
        for (const DrawCmd& c : inFrameScriptList()) {
            if (c.kind == 0)
                addRect(d, c.x, c.y, c.w, c.h);
            else
                d.texts.push_back(textBox(utf8(inFrameScriptList().text(c)), c.x, c.y, c.h, c.align));
        }
    } else {
        for (const DrawCmd& c : overlayBackList()) {
            if (c.kind == 0) addRect(d, c.x, c.y, c.w, c.h);
            // The overlay's text box starts 0.74 sizes above the middle.
            else
                d.texts.push_back(textBox(utf8(overlayBackList().text(c)), c.x, c.y + 0.74f * c.h,
                                          c.h, c.align));
        }
    }
    return d;
}

bool overlap(const TextBox& a, const TextBox& b) {
    const float e = 1e-5f;
    return a.left < b.right - e && b.left < a.right - e && a.top < b.bottom - e &&
           b.top < a.bottom - e;
}

// Failures name the page, the row under the cursor and the state.
void expectTextsFit(const Drawing& d, const std::string& where) {
    const float e = 1e-5f;
    for (size_t i = 0; i < d.texts.size(); i++) {
        const TextBox& t = d.texts[i];
        EXPECT_TRUE(t.left >= d.panelLeft - e && t.right <= d.panelRight + e &&
                    t.top >= d.panelTop - e && t.bottom <= d.panelBottom + e)
            << where << ": \"" << t.text << "\" leaves the panel";
        for (size_t j = i + 1; j < d.texts.size(); j++)
            EXPECT_FALSE(overlap(t, d.texts[j]))
                << where << ": \"" << t.text << "\" and \"" << d.texts[j].text << "\" overlap";
    }
}

int g_module;
const ImGuiFunctionTable kNoImGui = {};
const ReShadeExports kReShade = {
    &g_module,
    [](void*, uint32_t version) { return version == 17; },
    [](void*) {},
    [](uint32_t, void*) {},
    [](uint32_t, void*) {},
    [](uint32_t) -> const ImGuiFunctionTable* { return &kNoImGui; },
};

class MenuWalkTest : public SequenceTest {
protected:
    void SetUp() override {
        SequenceTest::SetUp();
        uiSettings = UiSettings{};
        connectSubsystems();
        menuSetUpWithRoot(rootPage);
        setDrawingSuppressed(false);
        fakeSetForegroundClient(true, 1920, 1080);
    }
    void TearDown() override {
        useOverlayRoute();
        menuSetUpWithRoot(nullptr);
        SequenceTest::TearDown();
    }
    void useInFrameRoute() {
        detachReShade();
        resetInFrameForTest();
        fakeSetReShade(kReShade);
        fakeSetOwnModule(&g_module);
        attachReShadeAtLoad();  // as the plug-in's DllMain does
        beginDrawFrame();
        ASSERT_TRUE(isReShadeAttached());
    }
    static void useOverlayRoute() {
        detachReShade();
        fakeSetReShade({});
        resetInFrameForTest();
        beginDrawFrame();
        clearOverlayList();
    }

    // The driver's mode line for the modes as they stand.
    static void setModeLine() {
        MenuInput in{};
        in.menuKeyPressed = !menuOpen();
        in.freeCameraActive = freeCameraActive;
        in.sequenceMode = isSequenceMode();
        menuTickWith(in, 1000);
        menuDropPageRequests();
    }

    // Every page reachable from the root, the cursor on each row of each.
    void walk(const char* state, bool inFrame, std::set<std::string>& reached) {
        setModeLine();
        for (PageFn page : reachablePages(rootPage)) {
            MenuFrame probe;
            probe.selected = -1;
            page(probe);
            std::string title = probe.subtitle;
            reached.insert(title);
            PageEntry entry{page, 0, 0};
            for (int row = 0; row < probe.selectableCount || row == 0; row++) {
                MenuFrame f;
                f.selected = row;
                page(f);
                beginDrawFrame();
                clearOverlayList();
                entry.selected = row;
                drawMenu(f, entry);
                char where[256];
                int index = selectedRowIndex(f, row);
                snprintf(where, sizeof where, "%s, %s route, page \"%s\", row \"%s\"", state,
                         inFrame ? "in-frame" : "overlay", title.c_str(),
                         index >= 0 ? f.items[index].label.c_str() : "");
                expectTextsFit(recorded(inFrame), where);
            }
        }
        menuDropPageRequests();
    }

    // The states a player meets: no camera, the free camera, and Camera
    // Sequence with a sequence, long names and paths in the texts.
    void walkEveryState(bool inFrame) {
        std::set<std::string> reached;
        leaveCameraModes();
        walk("camera off", inFrame, reached);
        setCameraMode(CameraModeFree);
        phoneSettings.enabled = true;
        phoneSettings.port = 65535;
        walk("free camera, phone served on port 65535", inFrame, reached);
        setCameraMode(CameraModeSequence);
        Sequence& s =
            useSequence({keyframeAt(0, 0), keyframeAt(2, 20), keyframeAt(14.5f, 50)}, true);
        s.name = "A sequence with a long name for the rows";
        walk("Camera Sequence with three keyframes", inFrame, reached);
        // The walk went everywhere, the two pages that once overlapped included.
        for (const char* page : {"Phone Camera", "Render to Images", "Pose Keyframes"})
            EXPECT_TRUE(reached.count(page)) << "the walk never reached \"" << page << "\"";
    }
};

}  // namespace

TEST_F(MenuWalkTest, NoTextOverlapsOrLeavesThePanelOnTheOverlay) { walkEveryState(false); }

TEST_F(MenuWalkTest, NoTextOverlapsOrLeavesThePanelInTheGamesFrame) {
    ASSERT_NO_FATAL_FAILURE(useInFrameRoute());
    walkEveryState(true);
}

// The two rows that once drew a value over its label: the value gives way
// with an ellipsis and the help box holds it in full.
TEST(MenuRowFit, ValueTooLongForItsLabelIsShortenedAndShownInFull) {
    auto width = [](const char* text, float size) {
        return 0.01f * (float)std::string(text).size();
    };
    struct Case {
        const char* text;
        float room;
        const char* shown;
        bool cut;
    } cases[] = {
        {"localhost:8790", 0.205f, "localhost:8790", false},
        {"adb reverse tcp:8790 tcp:8790", 0.155f, "adb reverse...", true},
        {"mods\\Quillow_Captures\\render_NNNN", 0.105f, "mods\\Qu...", true},
        {"trailing space cut", 0.115f, "trailing...", true},        // no blank before the dots
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 0.035f, "...", true},  // never half a character
        {"abc", 0.025f, "", true},                                  // not even the dots fit
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(fitText(c.text, 1, c.room, width, out), c.cut) << c.text;
        EXPECT_EQ(out, c.shown) << c.text;
    }
}
