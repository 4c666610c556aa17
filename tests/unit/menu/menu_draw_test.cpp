// Drawing of the open menu: scrolling, word wrap, and the commands drawMenu
// records on a 1920x1080 overlay.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/log.h"
#include "menu/menu.h"
#include "menu/menu_draw.h"
#include "menu/menu_settings.h"
#include "overlay/draw.h"
#include "support/fake_draw.h"

namespace {

constexpr float kX = 0.025f, kW = 0.225f;
constexpr float kRowH = 0.035185184f;
constexpr float kRowsTop = 0.07f + 0.05f + kRowH;  // below the header and the subtitle bar

std::string ascii(std::u16string_view text) { return std::string(text.begin(), text.end()); }

// Rows "B0".."B<n-1>", each a button with a value text and a help text.
void buttons(MenuFrame& f, int n) {
    for (int i = 0; i < n; i++)
        f.button(("B" + std::to_string(i)).c_str(), ("Help " + std::to_string(i)).c_str(), "K");
}

float fixedWidth(const char* text, float size) { return 0.01f * (float)std::string(text).size(); }

class MenuDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        uiSettings = UiSettings{};
        menuSetUpWithRoot(nullptr);  // no status, no mode line
        setDrawingSuppressed(false);
        fakeSetForegroundClient(true, 1920, 1080);
        beginDrawFrame();
        clearOverlayList();
    }
    void TearDown() override {
        uiSettings = UiSettings{};
        clearOverlayList();
    }

    // Draws the frame with the cursor on selectable row `selected`.
    DrawList draw(MenuFrame& f, PageEntry& entry) {
        clearOverlayList();
        drawMenu(f, entry);
        return overlayBackList();
    }
    static std::vector<const DrawCmd*> texts(const DrawList& list,
                                                const std::string& text) {
        std::vector<const DrawCmd*> found;
        for (const DrawCmd& c : list)
            if (c.kind == 1 && ascii(list.text(c)) == text) found.push_back(&c);
        return found;
    }
    static bool hasText(const DrawList& list, const std::string& text) {
        return !texts(list, text).empty();
    }
    static std::vector<const DrawCmd*> rects(const DrawList& list,
                                                uint32_t colour) {
        std::vector<const DrawCmd*> found;
        for (const DrawCmd& c : list)
            if (c.kind == 0 && c.colour == colour) found.push_back(&c);
        return found;
    }
};

}  // namespace

TEST(MenuLayout, ScrollKeepsTheCursorAndItsHeaderInView) {
    struct Case {
        const char* what;
        int rows;
        int headerAt;  // -1: none
        int selected;  // among selectable rows
        int scrollTop;
        int expected;
    } cases[] = {
        {"20 rows, cursor on the last", 20, -1, 19, 0, 8},
        {"cursor one below the window", 20, -1, 12, 0, 1},
        {"cursor above the window", 20, -1, 3, 8, 3},
        {"a header right above the cursor comes into view", 20, 5, 5, 8, 5},
        {"a header two rows above is not pulled in", 20, 4, 5, 8, 6},
        {"never past the last full window", 14, -1, 0, 10, 0},
        {"12 rows never scroll", 12, -1, 11, 0, 0},
    };
    for (const Case& c : cases) {
        MenuFrame f;
        for (int i = 0; i < c.rows; i++) {
            if (i == c.headerAt)
                f.header("Group");
            else
                f.button("Row");
        }
        EXPECT_EQ(menuScrollTop(f, c.selected, c.scrollTop), c.expected) << c.what;
    }

    // Nothing selectable: only the end of the list limits it.
    MenuFrame infos;
    for (int i = 0; i < 14; i++) infos.info("Row", "x");
    EXPECT_EQ(menuScrollTop(infos, 0, 10), 2);
    EXPECT_EQ(selectedRowIndex(infos, 0), -1);
}

TEST(MenuLayout, WordWrapBreaksAtSpacesOnly) {
    struct Case {
        const char* text;
        float width;
        std::vector<std::string> lines;
    } cases[] = {
        {"aaa bbb ccc", 0.075f, {"aaa bbb", "ccc"}},
        {"aaa bbb ccc", 0.11f, {"aaa bbb ccc"}},
        {"   aaa     bbb   ", 1.0f, {"aaa bbb"}},
        {"one-word-wider-than-the-box then", 0.05f, {"one-word-wider-than-the-box", "then"}},
        {"a,b.c/d", 0.03f, {"a,b.c/d"}},
        {"", 1.0f, {}},
        {"     ", 1.0f, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines(5, "left over from before");
        int count = wrapText(c.text, 0.0145f, c.width, fixedWidth, lines);
        lines.resize((size_t)count);
        EXPECT_EQ(lines, c.lines) << c.text;
    }
    std::vector<std::string> lines;
    EXPECT_EQ(wrapText(nullptr, 0.0145f, 1.0f, fixedWidth, lines), 0);
}

TEST(MenuLayout, PaletteComesFromTheUserColours) {
    UiSettings ui;
    ui.textR = 205, ui.textG = 210, ui.textB = 218;
    ui.accentR = 255, ui.accentG = 0, ui.accentB = 0;
    ui.bgR = 300, ui.bgG = -5, ui.bgB = 128;  // from a hand-edited file
    MenuPalette p = menuPalette(ui);
    EXPECT_EQ(p.text, 0xCDD2DAFFu);
    EXPECT_EQ(p.dim, 0x7F8287FFu);       // x 0.62, truncated
    EXPECT_EQ(p.modeText, 0x9FA3AAFFu);  // x 0.78
    EXPECT_EQ(p.accent, 0xFF0000FFu);
    EXPECT_EQ(p.header, 0xFF0080F5u);
    EXPECT_EQ(p.row, 0xFF0080E6u);
    EXPECT_EQ(p.helpBox, 0xFF0080F0u);
    EXPECT_EQ(p.selectedRow, 0x1E505FEBu);
    EXPECT_EQ(p.checkboxFrame, 0x5A6068FFu);
    EXPECT_EQ(p.scrollTrack, 0x00000078u);

    EXPECT_FLOAT_EQ(menuDrawScale(0.1f), 0.3f);
    EXPECT_FLOAT_EQ(menuDrawScale(1.5f), 1.5f);
    EXPECT_FLOAT_EQ(menuDrawScale(std::nanf("")), 0.3f);
}

TEST_F(MenuDrawTest, ValueColumnMakesRoomForTheScrollbar) {
    struct Case {
        int rows;
        float pixelsFromRight;
        bool scrollbar;
    } cases[] = {{12, 14, false}, {13, 20, true}};
    for (const Case& c : cases) {
        MenuFrame f;
        buttons(f, c.rows);
        PageEntry entry{nullptr, 0, 0};
        DrawList list = draw(f, entry);
        std::vector<const DrawCmd*> values = texts(list, "K");
        ASSERT_EQ(values.size(), 12u) << c.rows;
        for (const DrawCmd* v : values) {
            EXPECT_NEAR(v->x, kX + kW - c.pixelsFromRight / 1920.0f, 1e-6f) << c.rows;
            EXPECT_EQ(v->align, TextAlignRight);
        }
        EXPECT_EQ(rects(list, 0x00000078u).size(), c.scrollbar ? 1u : 0u) << c.rows;
    }
}

TEST_F(MenuDrawTest, CursorOnTheLastOfTwentyRowsShowsTheLastTwelve) {
    MenuFrame f;
    buttons(f, 20);
    PageEntry entry{nullptr, 19, 0};
    DrawList list = draw(f, entry);
    EXPECT_EQ(entry.scrollTop, 8);
    EXPECT_FALSE(hasText(list, "B7"));
    for (int i = 8; i < 20; i++) EXPECT_TRUE(hasText(list, "B" + std::to_string(i))) << i;
    EXPECT_TRUE(hasText(list, "20 / 20"));

    // The thumb (accent, in the scrollbar's column) sits at the bottom of the track.
    const float sbw = 6 / 1920.0f;
    const DrawCmd* thumb = nullptr;
    for (const DrawCmd* r : rects(list, 0x3CC8DCFFu))
        if (std::abs(r->x - (kX + kW - sbw)) < 1e-6f && std::abs(r->w - sbw) < 1e-6f) thumb = r;
    ASSERT_NE(thumb, nullptr);
    EXPECT_NEAR(thumb->h, 12 * kRowH * 12 / 20, 1e-5f);
    EXPECT_NEAR(thumb->y + thumb->h, kRowsTop + 12 * kRowH, 1e-5f);
}

TEST_F(MenuDrawTest, SelectedRowIsHighlightedAndShowsItsValueInArrows) {
    MenuFrame f;
    int level = 5, other = 3;
    bool on = true, off = false;
    f.sliderInt("Level", level, 0, 10, 1, "%d");
    f.sliderInt("Other", other, 0, 10, 1, "%d");
    f.toggle("On", on);
    f.toggle("Off", off);
    PageEntry entry{nullptr, 0, 0};
    DrawList list = draw(f, entry);

    EXPECT_TRUE(hasText(list, "< 5 >"));
    EXPECT_TRUE(hasText(list, "3"));
    EXPECT_FALSE(hasText(list, "< 3 >"));
    ASSERT_EQ(texts(list, "Level").size(), 1u);
    EXPECT_EQ(texts(list, "Level")[0]->colour, 0xF0F5FAFFu);  // Selected Text
    EXPECT_EQ(texts(list, "Other")[0]->colour, 0xCDD2DAFFu);  // Text
    EXPECT_EQ(rects(list, 0x1E505FEBu).size(), 1u);           // one selected-row background

    // Checkboxes: a frame each, filled with the accent when on, the row colour when off.
    std::vector<const DrawCmd*> frames = rects(list, 0x5A6068FFu);
    ASSERT_EQ(frames.size(), 2u);
    auto fillOf = [&](const DrawCmd* box) -> uint32_t {
        for (size_t i = 0; i + 1 < list.size(); i++)
            if (&list[i] == box) return list[i + 1].colour;
        return 0;
    };
    EXPECT_EQ(fillOf(frames[0]), 0x3CC8DCFFu);
    EXPECT_EQ(fillOf(frames[1]), 0x111318E6u);
    EXPECT_NEAR(frames[0]->w, 17.48f / 1920.0f, 1e-5f);
    EXPECT_NEAR(frames[0]->x + frames[0]->w, kX + kW - 14 / 1920.0f, 1e-6f);
    // A toggle shows no value text: only the two sliders draw in the value column.
    int valueTexts = 0;
    for (const DrawCmd& c : list)
        if (c.kind == 1 && std::abs(c.x - (kX + kW - 14 / 1920.0f)) < 1e-6f) valueTexts++;
    EXPECT_EQ(valueTexts, 2);
}

TEST_F(MenuDrawTest, PageWithoutSelectableRowsShowsNoCursorAndOnlyALiveStatus) {
    MenuFrame f;
    f.header("Nothing here");
    f.info("Target", "none");
    PageEntry entry{nullptr, 0, 0};
    f.now = secondsSinceStart();
    DrawList list = draw(f, entry);
    EXPECT_TRUE(hasText(list, "0 / 0"));
    EXPECT_TRUE(rects(list, 0x1E505FEBu).empty());
    EXPECT_TRUE(rects(list, 0x111318F0u).empty());  // no help box
    EXPECT_EQ(texts(list, "Target")[0]->colour, 0x7F8287FFu);  // Info rows are dim

    menuToast("Saved");
    list = draw(f, entry);
    EXPECT_TRUE(hasText(list, "Saved"));
    EXPECT_EQ(rects(list, 0x111318F0u).size(), 1u);
}

TEST_F(MenuDrawTest, StatusReplacesTheHelpForThreeSeconds) {
    MenuFrame f;
    buttons(f, 3);
    PageEntry entry{nullptr, 1, 0};
    menuToast("Stopped");
    f.now = secondsSinceStart();
    DrawList list = draw(f, entry);
    EXPECT_TRUE(hasText(list, "Stopped"));
    EXPECT_FALSE(hasText(list, "Help 1"));

    f.now = menuStatusExpiry();
    list = draw(f, entry);
    EXPECT_FALSE(hasText(list, "Stopped"));
    EXPECT_TRUE(hasText(list, "Help 1"));
}

TEST_F(MenuDrawTest, HelpWrapsAndALongWordRunsPastThePanel) {
    MenuFrame f;
    std::string word(80, 'w');
    f.button("Long", word.c_str());
    f.button("Wrapped", "A help text long enough that it needs more than one line in the box "
                        "under the rows of the menu.");
    PageEntry entry{nullptr, 0, 0};
    DrawList list = draw(f, entry);
    std::vector<const DrawCmd*> line = texts(list, word);
    ASSERT_EQ(line.size(), 1u);
    EXPECT_GT(line[0]->x + textWidth(word.c_str(), 0.0145f), kX + kW);

    entry.selected = 1;
    list = draw(f, entry);
    std::vector<const DrawCmd*> helpLines;
    for (const DrawCmd& c : list)
        if (c.kind == 1 && c.h == 0.0145f) helpLines.push_back(&c);
    ASSERT_GE(helpLines.size(), 2u);
    const float lineH = 1.45f * 0.0145f;
    EXPECT_NEAR(helpLines[1]->y - helpLines[0]->y, lineH, 1e-6f);
    for (const DrawCmd* c : helpLines) {
        EXPECT_LE(c->x + textWidth(ascii(list.text(*c)).c_str(), 0.0145f), kX + kW - 12 / 1920.0f);
    }
    // The box holds the lines with a 9 px margin above and below.
    std::vector<const DrawCmd*> box = rects(list, 0x111318F0u);
    ASSERT_EQ(box.size(), 1u);
    EXPECT_NEAR(box[0]->y, kRowsTop + 2 * kRowH + 4 / 1080.0f, 1e-6f);
    EXPECT_NEAR(box[0]->h, helpLines.size() * lineH + 2 * 9 / 1080.0f, 1e-5f);
}

TEST_F(MenuDrawTest, SmallScaleInTheSettingsDrawsAtThreeTenths) {
    uiSettings.menuScale = 0.1f;
    MenuFrame f;
    buttons(f, 1);
    PageEntry entry{nullptr, 0, 0};
    DrawList list = draw(f, entry);
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list[0].kind, 0);
    EXPECT_NEAR(list[0].w, 0.225f * 0.3f, 1e-6f);
    EXPECT_NEAR(list[0].h, 0.05f * 0.3f, 1e-6f);
    EXPECT_TRUE(hasText(list, "QUILLOW"));
}

TEST_F(MenuDrawTest, DriverDrawsTheModeLineUnderTheHelpBox) {
    static auto page = [](MenuFrame& f) {
        f.subtitle = "Main Menu";
        f.button("Row", "Some help.");
    };
    menuSetUpWithRoot(+page);
    MenuInput in{};
    in.menuKeyPressed = true;
    in.freeCameraActive = true;
    clearOverlayList();
    menuTickWith(in, 5.0);
    const DrawList& list = overlayBackList();
    EXPECT_TRUE(hasText(list, "Main Menu"));
    EXPECT_TRUE(hasText(list, "1 / 1"));
    ASSERT_EQ(texts(list, "Mode: Free Camera").size(), 1u);
    EXPECT_EQ(texts(list, "Mode: Free Camera")[0]->colour, 0x9FA3AAFFu);
    std::vector<const DrawCmd*> bars = rects(list, 0x111318F0u);  // help box, mode bar
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_NEAR(bars[1]->y, bars[0]->y + bars[0]->h, 1e-6f);
    EXPECT_NEAR(bars[1]->h, 30 / 1080.0f, 1e-6f);
}

// A label and value too wide for the row side by side: the value gives way
// with "..." (the label too once the value is down to a third of the row), and
// the help box then says them in full, for the selected row and for info rows.
TEST_F(MenuDrawTest, TextsTooWideForTheirRowAreShortenedAndSaidInFullInTheHelp) {
    static int level = 0;
    static bool flag = true;
    struct Case {
        const char* name;
        void (*rows)(MenuFrame& f);
        int selected;
        const char* label;  // as the row shows it
        const char*
            valueStart;  // the start of the value shown, which ends in "..."; null: no value text
        const char* inHelp;  // said in full in the help box
    } cases[] = {
        {"an info row under the cursor of another",
         [](MenuFrame& f) {
             f.button("Record Take", "Records a take.");
             f.info("PC (once per cable)", "adb reverse tcp:65535 tcp:65535 and some more");
         },
         0, "PC (once per cable)", "adb reverse",
         "PC (once per cable): adb reverse tcp:65535 tcp:65535 and some more"},
        {"a selected value in arrows",
         [](MenuFrame& f) {
             static const char* const names[] = {"Time Scale 0 (the camera flies, all else stops)"};
             f.choice("Freeze Method", level, names, 1, "How the world stops.");
         },
         0, "Freeze Method", "< Time Scale",
         "Freeze Method: Time Scale 0 (the camera flies, all else stops)"},
        {"a toggle whose label runs into its box",
         [](MenuFrame& f) {
             f.toggle("A toggle with a label far too long to stand beside its checkbox", flag,
                      "Flips.");
         },
         0, nullptr, nullptr, "A toggle with a label far too long to stand beside its checkbox"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MenuFrame f;
        c.rows(f);
        PageEntry entry{nullptr, c.selected, 0};
        DrawList list = draw(f, entry);
        const float size = 0.017f;
        const DrawCmd *label = nullptr, *value = nullptr;
        for (const DrawCmd& cmd : list) {
            if (cmd.kind != 1 || cmd.h != size) continue;
            std::string text = ascii(list.text(cmd));
            if (cmd.align == TextAlignLeft && cmd.y > kRowsTop - 0.02f &&
                ((c.label && text == c.label) ||
                 (!c.label && text.size() > 3 && text.substr(text.size() - 3) == "...")))
                label = &cmd;
            if (cmd.align == TextAlignRight && c.valueStart && text.rfind(c.valueStart, 0) == 0)
                value = &cmd;
        }
        ASSERT_NE(label, nullptr);
        float labelRight = label->x + textWidth(ascii(list.text(*label)).c_str(), size);
        if (c.valueStart) {
            ASSERT_NE(value, nullptr);
            std::string shown = ascii(list.text(*value));
            EXPECT_NE(shown.find("..."), std::string::npos) << shown;
            EXPECT_LT(labelRight, value->x - textWidth(shown.c_str(), size)) << "apart";
        } else {
            EXPECT_LE(labelRight, kX + kW - 14 / 1920.0f - 17.48f / 1920.0f) << "clear of the box";
        }
        // The help box's lines, joined, say the whole text.
        std::string help;
        for (const DrawCmd& cmd : list)
            if (cmd.kind == 1 && cmd.h == 0.0145f)
                help += (help.empty() ? "" : " ") + ascii(list.text(cmd));
        EXPECT_NE(help.find(c.inHelp), std::string::npos) << help;
    }
}

// The menu copies last tick's commands when nothing it draws from changed.
// Each step changes one such thing (or nothing); what it draws must be what a
// drawing made anew draws, and the scroll position the same.
TEST_F(MenuDrawTest, ACopiedMenuIsWhatADrawingMadeAnewWouldBe) {
    struct State {
        int rows = 16, selected = 0, scrollTop = 0;
        const char* value = "K";
        bool toggleOn = false;
        double now = 0;
    };
    static State st;
    st = State{};
    struct Step {
        const char* what;
        void (*change)();
    } steps[] = {
        {"first drawing", [] {}},
        {"nothing changed", [] {}},
        {"a value", [] { st.value = "F5"; }},
        {"a toggle", [] { st.toggleOn = true; }},
        {"the cursor", [] { st.selected = 1; }},
        {"the cursor far down: the rows scroll", [] { st.selected = 15; }},
        {"nothing changed, scrolled", [] {}},
        {"fewer rows", [] { st.rows = 10; }},
        {"the scale", [] { uiSettings.menuScale = 1.2f; }},
        {"a colour", [] { uiSettings.accentG = 90; }},
        {"the place", [] { uiSettings.menuPosX = 0.3f; }},
        {"the screen", [] {
             fakeSetForegroundClient(true, 1280, 1024);
             beginDrawFrame();
         }},
        {"a status message", [] {
             menuToast("Saved");
             st.now = 0;
         }},
        {"the status message gone", [] { st.now = menuStatusExpiry() + 1; }},
        {"drawing suppressed", [] { setDrawingSuppressed(true); }},
        {"drawing again", [] { setDrawingSuppressed(false); }},
    };
    auto build = [](MenuFrame& f, PageEntry& entry) {
        f = MenuFrame{};
        f.title = "QUILLOW";
        f.subtitle = "Free Camera";
        f.now = st.now;
        f.toggle("Toggle", st.toggleOn, "A toggle");
        for (int i = 1; i < st.rows; i++)
            f.button(("B" + std::to_string(i)).c_str(), ("Help " + std::to_string(i)).c_str(),
                     st.value);
        f.selected = entry.selected = st.selected;
        entry.scrollTop = st.scrollTop;
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.change();
        MenuFrame f;
        PageEntry copied{}, anew{};
        build(f, copied);
        DrawList once = draw(f, copied);
        forgetLastMenuDrawn();
        build(f, anew);
        DrawList fresh = draw(f, anew);
        EXPECT_TRUE(sameDrawList(once, fresh));
        EXPECT_EQ(once.size(), fresh.size());
        EXPECT_EQ(copied.scrollTop, anew.scrollTop);
        st.scrollTop = copied.scrollTop;
    }
}
