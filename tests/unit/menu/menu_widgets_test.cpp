// The MenuFrame widgets on their own: what each row shows and what a step does
// to the bound variable, with the cursor on the row; also the text helpers and
// the two-step confirmation.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "menu/menu.h"

namespace {

struct Keys {
    bool left, right, select, fine;
};

// A frame whose cursor is on the first selectable row, with this tick's keys.
MenuFrame frameWith(Keys k) {
    MenuFrame f;
    f.left = k.left;
    f.right = k.right;
    f.select = k.select;
    f.fine = k.fine;
    return f;
}

constexpr Keys kLeft{true, false, false, false};
constexpr Keys kRight{false, true, false, false};
constexpr Keys kBoth{true, true, false, false};
constexpr Keys kSelect{false, false, true, false};
constexpr Keys kNone{false, false, false, false};
constexpr Keys kFineRight{false, true, false, true};
constexpr Keys kFineLeft{true, false, false, true};

}  // namespace

TEST(MenuWidgets, IntSliderStepsAndWrapsAtEitherEnd) {
    struct Case {
        const char* what;
        int value, min, max, step;
        Keys keys;
        int expected;
        bool changed;
        const char* shown;
    } cases[] = {
        {"right at max wraps to min", 255, 0, 255, 5, kRight, 0, true, "0"},
        {"left at min wraps to max", 0, 0, 255, 5, kLeft, 255, true, "255"},
        {"left past min wraps to max", 3, 0, 255, 5, kLeft, 255, true, "255"},
        {"Shift steps ten times", 50, 0, 255, 5, kFineRight, 100, true, "100"},
        {"left and right cancel out", 50, 0, 255, 5, kBoth, 50, false, "50"},
        {"no step leaves an out-of-range value", 300, 0, 255, 5, kNone, 300, false, "300"},
        {"left from above max steps but does not wrap", 300, 0, 255, 5, kLeft, 295, true, "295"},
        {"right from above max wraps", 300, 0, 255, 5, kRight, 0, true, "0"},
        {"INT_MAX stepped right wraps without overflow", INT_MAX, 0, 10, 1, kRight, 0, true, "0"},
        {"INT_MIN stepped left wraps without overflow", INT_MIN, 0, 10, 1, kLeft, 10, true, "10"},
        {"a huge fine step wraps", 5, 0, 10, INT_MAX, kFineLeft, 10, true, "10"},
    };
    for (const Case& c : cases) {
        MenuFrame f = frameWith(c.keys);
        int v = c.value;
        EXPECT_EQ(f.sliderInt("Level", v, c.min, c.max, c.step, "%d"), c.changed) << c.what;
        EXPECT_EQ(v, c.expected) << c.what;
        EXPECT_EQ(f.items[0].value, c.shown) << c.what;
        EXPECT_EQ(f.items[0].kind, ItemValue);
    }
}

TEST(MenuWidgets, FloatSliderStopsAtEitherEnd) {
    struct Case {
        const char* what;
        float value, min, max, step;
        Keys keys;
        float expected;
        bool changed;
        const char* shown;
    } cases[] = {
        {"right at max stays", 1.0f, 0.0f, 1.0f, 0.05f, kRight, 1.0f, false, "1.00"},
        {"left at min stays", 0.0f, 0.0f, 1.0f, 0.05f, kLeft, 0.0f, false, "0.00"},
        {"right near max stops at max", 0.98f, 0.0f, 1.0f, 0.05f, kRight, 1.0f, true, "1.00"},
        {"Shift with step 0.05 moves 0.5", 1.0f, 0.0f, 3.0f, 0.05f, kFineRight, 1.5f, true,
         "1.50"},
        {"no step leaves an out-of-range value", 5.0f, 0.0f, 1.0f, 0.05f, kNone, 5.0f, false,
         "5.00"},
        {"right from above max lands on max", 5.0f, 0.0f, 1.0f, 0.05f, kRight, 1.0f, true, "1.00"},
        {"right from NaN lands on max", NAN, 0.0f, 1.0f, 0.05f, kRight, 1.0f, true, "1.00"},
        {"left from NaN lands on min", NAN, 0.0f, 1.0f, 0.05f, kLeft, 0.0f, true, "0.00"},
    };
    for (const Case& c : cases) {
        MenuFrame f = frameWith(c.keys);
        float v = c.value;
        EXPECT_EQ(f.sliderFloat("Blend", v, c.min, c.max, c.step, "%.2f"), c.changed) << c.what;
        EXPECT_NEAR(v, c.expected, 1e-5f) << c.what;
        EXPECT_EQ(f.items[0].value, c.shown) << c.what;
    }
}

TEST(MenuWidgets, ChoiceWrapsAndStepsFromTheFirstNameWhenOutOfRange) {
    static const char* const names[] = {"Off", "Subtle", "Handheld"};
    struct Case {
        const char* what;
        int index;
        Keys keys;
        int expected;
        bool changed;
        const char* shown;
    } cases[] = {
        {"right on the last name selects the first", 2, kRight, 0, true, "Off"},
        {"select also advances", 0, kSelect, 1, true, "Subtle"},
        {"left on the first selects the last", 0, kLeft, 2, true, "Handheld"},
        {"left and right together: right wins", 1, kBoth, 2, true, "Handheld"},
        {"out of range shows the first name", 7, kNone, 7, false, "Off"},
        {"out of range steps right from the first", 7, kRight, 1, true, "Subtle"},
        {"out of range steps left from the first", -3, kLeft, 2, true, "Handheld"},
    };
    for (const Case& c : cases) {
        MenuFrame f = frameWith(c.keys);
        int index = c.index;
        EXPECT_EQ(f.choice("Preset", index, names, 3), c.changed) << c.what;
        EXPECT_EQ(index, c.expected) << c.what;
        EXPECT_EQ(f.items[0].value, c.shown) << c.what;
    }

    // An out-of-range index on a one-name table steps onto that name.
    static const char* const one[] = {"Only"};
    MenuFrame f = frameWith(kRight);
    int index = 4;
    EXPECT_TRUE(f.choice("One", index, one, 1));
    EXPECT_EQ(index, 0);

    // No table: a row with no value, and nothing changes.
    MenuFrame g = frameWith(kRight);
    index = 1;
    EXPECT_FALSE(g.choice("None", index, nullptr, 0));
    EXPECT_FALSE(g.choice("Empty", index, names, 0));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(g.items.size(), 2u);
}

TEST(MenuWidgets, ToggleFlipsOncePerTick) {
    const Keys flips[] = {kSelect, kLeft, kRight, kBoth};
    for (const Keys& k : flips) {
        MenuFrame f = frameWith(k);
        bool on = false;
        EXPECT_TRUE(f.toggle("Grid", on));
        EXPECT_TRUE(on);
        EXPECT_TRUE(f.items[0].on);
        EXPECT_EQ(f.items[0].kind, ItemToggle);
    }
    MenuFrame f = frameWith(kNone);
    bool on = true;
    EXPECT_FALSE(f.toggle("Grid", on));
    EXPECT_TRUE(f.items[0].on);
}

TEST(MenuWidgets, OnlyTheRowUnderTheCursorReacts) {
    MenuFrame f = frameWith(Keys{true, true, true, false});
    f.selected = 1;  // counted among selectable rows: the second button
    int level = 5;
    bool grid = false;
    f.header("Values");
    f.sliderInt("Level", level, 0, 10, 1, "%d");
    f.info("Target", "none");
    EXPECT_TRUE(f.button("Go", "Does it."));
    EXPECT_FALSE(f.toggle("Grid", grid));
    EXPECT_EQ(level, 5);
    EXPECT_FALSE(grid);
    EXPECT_EQ(f.selectableCount, 3);
    ASSERT_EQ(f.items.size(), 5u);
    EXPECT_FALSE(f.items[0].selectable);
    EXPECT_FALSE(f.items[2].selectable);
    EXPECT_EQ(f.items[2].value, "none");
    EXPECT_EQ(f.items[3].help, "Does it.");
}

TEST(MenuWidgets, NullTextsCountAsEmptyAndLongValuesAreCut) {
    MenuFrame f = frameWith(kSelect);
    EXPECT_TRUE(f.button(nullptr, nullptr, nullptr));
    EXPECT_EQ(f.items[0].label, "");
    EXPECT_EQ(f.items[0].value, "");
    f.header(nullptr);
    f.info(nullptr, nullptr);
    int level = 1;
    f.sliderInt(nullptr, level, 0, 3, 1, nullptr);
    EXPECT_EQ(f.items.back().value, "");

    const std::string sixty(60, 'v');
    f.info("Long", sixty.c_str());
    EXPECT_EQ(f.items.back().value, std::string(kMenuValueMax, 'v'));
    f.addRow(ItemButton, "Row", sixty.c_str(), nullptr, false);
    EXPECT_EQ(f.items.back().value.size(), (size_t)kMenuValueMax);
}

TEST(MenuWidgets, ColourRowsAreAHeaderAndThreeWrappingSliders) {
    MenuFrame f = frameWith(kRight);
    int r = 255, g = 10, b = 20;
    f.colourRgb("Accent", "Accent", r, g, b);
    ASSERT_EQ(f.items.size(), 4u);
    EXPECT_EQ(f.items[0].kind, ItemHeader);
    EXPECT_EQ(f.items[0].label, "Accent");
    EXPECT_EQ(f.items[1].label, "Accent Red");
    EXPECT_EQ(f.items[2].label, "Accent Green");
    EXPECT_EQ(f.items[3].label, "Accent Blue");
    EXPECT_EQ(r, 0);  // 255 stepped right wraps
    EXPECT_EQ(g, 10);
    EXPECT_EQ(f.items[3].help, "");
}

TEST(MenuTexts, KeyNames) {
    struct Case {
        int vk;
        const char* name;
    } cases[] = {{112, "F1"},  {135, "F24"},  {111, "0x6F"}, {136, "0x88"}, {'0', "0"},
                 {'9', "9"},   {'A', "A"},    {'Z', "Z"},    {'a', "0x61"}, {13, "0x0D"},
                 {0x1FF, "0x1FF"}, {-1, "0xFFFFFFFF"}};
    for (const Case& c : cases) EXPECT_STREQ(keyName(c.vk), c.name) << c.vk;

    // Eight results can be used at once.
    const char* names[8];
    for (int i = 0; i < 8; i++) names[i] = keyName(112 + i);
    for (int i = 0; i < 8; i++) EXPECT_EQ(std::string(names[i]), "F" + std::to_string(i + 1));
}

TEST(MenuTexts, FormatTextCutsAt255) {
    EXPECT_EQ(formatText("%d / %d", 3, 7), "3 / 7");
    std::string long300(300, 'x');
    EXPECT_EQ(formatText("%s", long300.c_str()).size(), 255u);
    EXPECT_EQ(formatText(nullptr), "");
}

TEST(PressAgain, TwoPressesWithinThreeSecondsRunTheActionOnce) {
    double deadline = 0;
    EXPECT_FALSE(pressAgain(deadline, 10.0));
    EXPECT_TRUE(pressAgainArmed(deadline, 12.9));
    EXPECT_TRUE(pressAgain(deadline, 12.9));
    EXPECT_EQ(deadline, 0);
    EXPECT_FALSE(pressAgainArmed(deadline, 13.0));

    // Four seconds apart: each press only arms.
    EXPECT_FALSE(pressAgain(deadline, 20.0));
    EXPECT_FALSE(pressAgain(deadline, 24.0));
    EXPECT_TRUE(pressAgainArmed(deadline, 24.0));
}

TEST(PressAgain, ButtonLabelShowsTheArmedForm) {
    double deadline = 0;
    auto press = [&](double now, bool select) {
        MenuFrame f = frameWith(select ? kSelect : kNone);
        f.now = now;
        bool ran = f.confirmButton("Delete All", deadline, "Removes everything.");
        return std::make_pair(ran, f.items[0].label);
    };
    EXPECT_EQ(press(1.0, false), std::make_pair(false, std::string("Delete All")));
    EXPECT_EQ(press(1.0, true), std::make_pair(false, std::string("Delete All")));
    EXPECT_EQ(press(2.0, false), std::make_pair(false, std::string("Delete All (press again)")));
    EXPECT_EQ(press(3.5, true), std::make_pair(true, std::string("Delete All (press again)")));
    EXPECT_EQ(press(3.6, false), std::make_pair(false, std::string("Delete All")));
}

// A row's value text is kept while it is made from the same number and format
// again; the menu hands each row of the last tick back to the same place, so
// what stood there before must never show through.
TEST(MenuWidgets, ARowReusedFromTheLastTickShowsItsOwnValue) {
    static char format[8];
    static const char* const kNames[] = {"Off", "On"};
    struct Row {
        const char* what;
        void (*add)(MenuFrame& f);
        const char* shown;
    } rows[] = {
        {"an int", [](MenuFrame& f) { int v = 3; f.sliderInt("A", v, 0, 9, 1, "%d"); }, "3"},
        {"the same int", [](MenuFrame& f) { int v = 3; f.sliderInt("A", v, 0, 9, 1, "%d"); }, "3"},
        {"another int", [](MenuFrame& f) { int v = 4; f.sliderInt("A", v, 0, 9, 1, "%d"); }, "4"},
        {"a link", [](MenuFrame& f) { f.link("L", nullptr); }, ">"},
        {"the int again", [](MenuFrame& f) { int v = 4; f.sliderInt("A", v, 0, 9, 1, "%d"); }, "4"},
        {"a choice", [](MenuFrame& f) { int i = 1; f.choice("C", i, kNames, 2); }, "On"},
        {"the int again", [](MenuFrame& f) { int v = 4; f.sliderInt("A", v, 0, 9, 1, "%d"); }, "4"},
        {"a float of the same bits", [](MenuFrame& f) {
             float v;
             int bits = 4;
             memcpy(&v, &bits, sizeof v);
             f.sliderFloat("F", v, 0, 9, 1, "%.0f");
         }, "0"},
        {"a float", [](MenuFrame& f) { float v = 2.5f; f.sliderFloat("F", v, 0, 9, 1, "%.1f"); }, "2.5"},
        {"the same float in another format", [](MenuFrame& f) {
             float v = 2.5f;
             f.sliderFloat("F", v, 0, 9, 1, "%.2f");
         }, "2.50"},
        {"a format buffer", [](MenuFrame& f) {
             strcpy(format, "%d");
             int v = 7;
             f.sliderInt("A", v, 0, 9, 1, format);
         }, "7"},
        {"the buffer rewritten in place", [](MenuFrame& f) {
             strcpy(format, "%d%%");
             int v = 7;
             f.sliderInt("A", v, 0, 9, 1, format);
         }, "7%"},
        {"no format", [](MenuFrame& f) { int v = 7; f.sliderInt("A", v, 0, 9, 1, nullptr); }, ""},
        {"a NaN", [](MenuFrame& f) { float v = NAN; f.sliderFloat("F", v, 0, 9, 1, "%.1f"); }, "nan"},
        {"the NaN again", [](MenuFrame& f) { float v = NAN; f.sliderFloat("F", v, 0, 9, 1, "%.1f"); }, "nan"},
    };
    MenuFrame f = frameWith(kNone);
    f.selected = 99;  // no row under the cursor: nothing steps
    for (const Row& r : rows) {
        while (!f.items.empty()) {
            f.spareRows.push_back(std::move(f.items.back()));
            f.items.pop_back();
        }
        r.add(f);
        ASSERT_EQ(f.items.size(), 1u);
        EXPECT_EQ(f.items[0].value, r.shown) << r.what;
    }
}
