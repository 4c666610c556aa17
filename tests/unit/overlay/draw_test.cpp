// Drawing primitives, notifications and the hand-over to the overlay thread,
// with the fake clock and the fake foreground window.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "overlay/draw.h"
#include "overlay/overlay_platform.h"
#include "support/fake_draw.h"
#include "support/fake_platform.h"

namespace {

// A fresh frame on the overlay route with no notifications left over.
class DrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        setDrawingSuppressed(false);
        fakeSetForegroundClient(true, 1920, 1080);
        fakeAdvanceMs(10000);  // any notification of an earlier test has expired
        beginDrawFrame();
        clearOverlayList();
        drawOverlayNotifications();
        clearOverlayList();
    }
    void TearDown() override { setDrawingSuppressed(false); }
};

std::u16string utf16(const char* text, size_t length) {
    std::u16string out;
    utf8ToUtf16(text, length, out);
    return out;
}

// One notification frame: the list drawOverlayNotifications appends.
DrawList notificationFrame() {
    clearOverlayList();
    drawOverlayNotifications();
    return overlayBackList();
}

}  // namespace

TEST_F(DrawTest, RecordsRectanglesAndTextsOnTheOverlayRoute) {
    drawRect(0.1f, 0.2f, 0.3f, 0.4f, 0x11223344);
    drawText("Menu", 0.5f, 0.5f, 0.02f, 0xFFFFFFFF, TextAlignCenter);
    const DrawList& list = overlayBackList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].kind, 0);
    EXPECT_FLOAT_EQ(list[0].x, 0.1f);
    EXPECT_FLOAT_EQ(list[0].h, 0.4f);
    EXPECT_EQ(list[0].colour, 0x11223344u);
    EXPECT_EQ(list[1].kind, 1);
    EXPECT_FLOAT_EQ(list[1].y, 0.5f - 0.74f * 0.02f);  // the top of the layout box
    EXPECT_FLOAT_EQ(list[1].h, 0.02f);
    EXPECT_EQ(list[1].align, TextAlignCenter);
    EXPECT_EQ(list.text(list[1]), u"Menu");
}

TEST_F(DrawTest, InvisibleEmptyOrSuppressedDrawingRecordsNothing) {
    drawRect(0, 0, 1, 1, 0xFFFFFF00);
    drawText("hidden", 0, 0, 0.02f, 0xFFFFFF00, TextAlignLeft);
    drawText("", 0, 0, 0.02f, 0xFFFFFFFF, TextAlignLeft);
    drawText(nullptr, 0, 0, 0.02f, 0xFFFFFFFF, TextAlignLeft);
    setDrawingSuppressed(true);
    drawRect(0, 0, 1, 1, 0xFFFFFFFF);
    drawText("paused", 0, 0, 0.02f, 0xFFFFFFFF, TextAlignLeft);
    EXPECT_TRUE(overlayBackList().empty());
    setDrawingSuppressed(false);
    drawRect(0, 0, 1, 1, 0xFFFFFF01);
    EXPECT_EQ(overlayBackList().size(), 1u);
}

TEST(Utf8ToUtf16, ConvertsValidTextAndReplacesInvalidBytes) {
    struct Case {
        const char* name;
        std::string in;
        std::u16string out;
    } cases[] = {
        {"ascii", "Speed 2", u"Speed 2"},
        {"two-byte", "Caf\xC3\xA9", u"Caf\u00E9"},
        {"three-byte", "\xE2\x82\xAC", u"\u20AC"},
        {"four-byte as a surrogate pair", "\xF0\x9F\x8E\xA5", u"\U0001F3A5"},
        {"stray continuation", "a\x80z", u"a\uFFFDz"},
        {"bad lead bytes", "\xC0\xC1\xF5\xFF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"overlong", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
        {"surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"cut sequence then text", "\xE2\x82z", u"\uFFFDz"},
        {"cut at the end", "ok\xF0\x9F\x8E", u"ok\uFFFD"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(utf16(c.in.data(), c.in.size()), c.out) << c.name;
}

TEST(Utf16ToUtf8, GivesBackTheUtf8OfValidTextAndReplacesALoneSurrogate) {
    struct Case {
        const char* name;
        std::u16string in;
        std::string out;
    } cases[] = {
        {"ascii", u"Speed 2", "Speed 2"},
        {"two-byte", u"Caf\u00E9", "Caf\xC3\xA9"},
        {"three-byte", u"\u20AC\uFFFD", "\xE2\x82\xAC\xEF\xBF\xBD"},
        {"surrogate pair", u"\U0001F3A5!", "\xF0\x9F\x8E\xA5!"},
        {"lone high surrogate", std::u16string(u"a") + (char16_t)0xD83C + u"b", "a\xEF\xBF\xBD" "b"},
        {"high surrogate at the end", std::u16string(u"a") + (char16_t)0xD83C, "a\xEF\xBF\xBD"},
        {"lone low surrogate", std::u16string(1, (char16_t)0xDFA5), "\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        std::string out = "left over";
        utf16ToUtf8(c.in, out);
        EXPECT_EQ(out, c.out) << c.name;
    }
}

TEST(Utf8ToUtf16, NeverReadsPastTheGivenLength) {
    // The lead byte promises three more bytes; the buffer holds none of them.
    // ASan reports a read past the heap block.
    char* text = new char[1]{'\xF0'};
    EXPECT_EQ(utf16(text, 1), u"\uFFFD");
    delete[] text;
}

TEST_F(DrawTest, TextWidthCountsCharactersNotBytes) {
    fakeSetForegroundClient(true, 1600, 900);
    beginDrawFrame();
    float aspect = 1600.0f / 900.0f;
    // Counted eight bytes at a time, then byte by byte: characters that
    // straddle the eighth byte, and lead or stray bytes that are no continuation.
    struct Case {
        const char* text;
        int characters;
    } cases[] = {
        {"Caf\xC3\xA9s", 5},
        {"Sevenx\xC3\xA9!", 8},   // the two bytes of e-acute are the seventh and eighth
        {"Sevenxy\xC3\xA9!", 9},  // ... the eighth and ninth
        {"\xF0\x9F\x8E\xA5\xF0\x9F\x8E\xA5\xE2\x82\xAC", 3},
        {"\x80\x80\x80\x80\x80\x80\x80\x80\xBF\xBF", 0},  // continuation bytes only
        {"\xFF\xFE\xC0\x7F\x40\x01 abcdefgh", 15},  // none of them a continuation byte
        {"Keyframe 12 of 100, 3.5 s", 25},
        {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(textWidth(c.text, 0.02f), c.characters * 0.02f * 0.52f / aspect) << c.text;
    EXPECT_FLOAT_EQ(textWidth(nullptr, 0.02f), 0);
}

TEST_F(DrawTest, ScreenSizeFollowsOnlyAForegroundWindowOfThisProcessLargerThan64) {
    fakeSetForegroundClient(true, 800, 600);
    beginDrawFrame();
    EXPECT_FLOAT_EQ(pxX(800), 1);
    EXPECT_FLOAT_EQ(pxY(600), 1);
    struct Case {
        bool ours;
        int width, height;
    } ignored[] = {{true, 64, 600}, {true, 800, 64}, {true, 0, 0}, {false, 1280, 720}};
    for (const Case& c : ignored) {
        fakeSetForegroundClient(c.ours, c.width, c.height);
        beginDrawFrame();
        EXPECT_FLOAT_EQ(pxX(800), 1) << c.width << "x" << c.height;
        EXPECT_FLOAT_EQ(pxY(600), 1) << c.width << "x" << c.height;
    }
    fakeSetForegroundClient(true, 65, 65);
    beginDrawFrame();
    EXPECT_FLOAT_EQ(pxX(65), 1);
}

TEST_F(DrawTest, SixNotificationsLeaveTheLastFiveNewestLowest) {
    const char* texts[] = {"one", "two", "three", "four", "five", "six"};
    for (const char* text : texts) {
        overlayNotify(text);
        fakeAdvanceMs(10);
    }
    overlayNotify("");
    overlayNotify(nullptr);
    DrawList list = notificationFrame();
    ASSERT_EQ(list.size(), 15u);
    const char16_t* expected[] = {u"six", u"five", u"four", u"three", u"two"};
    for (int i = 0; i < 5; i++) {
        const DrawCmd* entry = &list[i * 3];
        float y = 0.86f - 0.046f * i;
        EXPECT_FLOAT_EQ(entry[0].y, y);
        EXPECT_EQ(entry[0].colour, 0x0E1118E8u);
        EXPECT_FLOAT_EQ(entry[1].w, 0.004f);
        EXPECT_EQ(entry[1].colour, 0xFF3E9AFFu);
        EXPECT_EQ(entry[2].kind, 1);
        EXPECT_FLOAT_EQ(entry[2].x, 0.026f);
        EXPECT_FLOAT_EQ(entry[2].y, y + 0.009f);
        EXPECT_FLOAT_EQ(entry[2].h, 0.019f);
        EXPECT_EQ(entry[2].colour, 0xF2F2F7FFu);
        EXPECT_EQ(list.text(entry[2]), expected[i]);
    }
}

TEST_F(DrawTest, ANotificationFadesOverItsLast400MsAndGoesAt4500) {
    overlayNotify("Sequence saved");
    struct Step {
        uint64_t atMs;
        size_t commands;
        uint32_t textAlpha;
    } steps[] = {{0, 3, 255}, {4100, 3, 255}, {4300, 3, 127}, {4499, 3, 0}, {4500, 0, 0}};
    uint64_t elapsed = 0;
    for (const Step& s : steps) {
        fakeAdvanceMs(s.atMs - elapsed);
        elapsed = s.atMs;
        DrawList list = notificationFrame();
        ASSERT_EQ(list.size(), s.commands) << s.atMs;
        if (s.commands) {
            EXPECT_EQ(list[2].colour & 0xFF, s.textAlpha) << s.atMs;
        }
    }
}

TEST_F(DrawTest, AnUnchangedListDoesNotWakeTheOverlayThread) {
    auto frame = [](const char* label) {
        clearOverlayList();
        drawRect(0.1f, 0.1f, 0.2f, 0.2f, 0x202020C0);
        drawText(label, 0.1f, 0.1f, 0.02f, 0xFFFFFFFF, TextAlignLeft);
        publishOverlayList();
    };
    DrawList taken;
    frame("Free Camera");
    int wakes = fakeOverlayWakeCount();
    ASSERT_TRUE(takePublishedOverlayList(taken));
    EXPECT_EQ(taken.size(), 2u);

    frame("Free Camera");
    EXPECT_EQ(fakeOverlayWakeCount(), wakes);
    EXPECT_FALSE(takePublishedOverlayList(taken));

    frame("Free Camera ");  // one character more
    EXPECT_EQ(fakeOverlayWakeCount(), wakes + 1);
    ASSERT_TRUE(takePublishedOverlayList(taken));
    EXPECT_EQ(taken.text(taken[1]), u"Free Camera ");

    clearOverlayList();  // nothing drawn: an empty list is a change too
    publishOverlayList();
    EXPECT_EQ(fakeOverlayWakeCount(), wakes + 2);
    ASSERT_TRUE(takePublishedOverlayList(taken));
    EXPECT_TRUE(taken.empty());
}

// Records alone do not tell two lists apart: a text of the same length at the
// same place differs only in the pool.
TEST_F(DrawTest, ATextChangedInPlaceIsPublishedAndEachTextReadsItsOwnUnits) {
    auto frame = [](const char* first, const char* second) {
        clearOverlayList();
        drawText(first, 0.1f, 0.1f, 0.02f, 0xFFFFFFFF, TextAlignLeft);
        drawRect(0.1f, 0.1f, 0.2f, 0.2f, 0x202020C0);
        drawText(second, 0.1f, 0.2f, 0.02f, 0xFFFFFFFF, TextAlignLeft);
        publishOverlayList();
    };
    DrawList taken;
    frame("Speed 1.0", "Roll 0");
    ASSERT_TRUE(takePublishedOverlayList(taken));
    int wakes = fakeOverlayWakeCount();
    struct Case {
        const char *first, *second;
        bool published;
    } cases[] = {
        {"Speed 1.0", "Roll 0", false},
        {"Speed 1.5", "Roll 0", true},
        {"Speed 1.5", "Roll 9", true},
        {"Speed 1.5", "Roll 9", false},
    };
    for (const Case& c : cases) {
        frame(c.first, c.second);
        EXPECT_EQ(fakeOverlayWakeCount() - wakes, c.published ? 1 : 0) << c.first << c.second;
        wakes = fakeOverlayWakeCount();
        if (!c.published) continue;
        ASSERT_TRUE(takePublishedOverlayList(taken));
        ASSERT_EQ(taken.size(), 3u);
        EXPECT_EQ(taken.text(taken[0]), utf16(c.first, strlen(c.first)));
        EXPECT_TRUE(taken.text(taken[1]).empty());
        EXPECT_EQ(taken.text(taken[2]), utf16(c.second, strlen(c.second)));
    }
}

TEST(OverlayThread, StartsOnceForAllInitialisations) {
    int before = fakeOverlayStartCount();
    startOverlayThread();
    startOverlayThread();
    EXPECT_LE(fakeOverlayStartCount(), before + 1);
    EXPECT_GE(fakeOverlayStartCount(), 1);
}
