// The menu driver on input snapshots: opening and closing, the cursor and its
// auto-repeat, the page stack, the mode line and the status message.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/log.h"
#include "menu/menu.h"
#include "overlay/draw.h"
#include "support/fake_platform.h"

namespace {

// The page under test: whatever the test installs.
std::function<void(MenuFrame&)> g_page;
std::function<void(MenuFrame&)> g_subPage;
int g_seenSelected;  // the cursor the page saw in its last call
std::vector<MenuItem> g_seenItems;

void testRoot(MenuFrame& f) {
    g_seenSelected = f.selected;
    if (g_page) g_page(f);
    g_seenItems = f.items;
}
void testSubPage(MenuFrame& f) {
    g_seenSelected = f.selected;
    f.subtitle = "Sub";
    if (g_subPage) g_subPage(f);
    g_seenItems = f.items;
}

// Rows: "B0".."B<n-1>" buttons.
void buttons(MenuFrame& f, int n) {
    for (int i = 0; i < n; i++) f.button(("B" + std::to_string(i)).c_str());
}

MenuInput none() { return MenuInput{}; }
MenuInput pressing(MenuDirection d) {
    MenuInput in{};
    in.pressed[d] = in.held[d] = true;
    return in;
}
MenuInput holding(MenuDirection d) {
    MenuInput in{};
    in.held[d] = true;
    return in;
}
MenuInput menuKey() {
    MenuInput in{};
    in.menuKeyPressed = true;
    return in;
}
MenuInput selecting() {
    MenuInput in{};
    in.select = true;
    return in;
}
MenuInput goingBack() {
    MenuInput in{};
    in.back = in.padBPressed = true;
    return in;
}

class MenuDriverTest : public ::testing::Test {
protected:
    double now = 100.0;

    void SetUp() override {
        g_page = nullptr;
        g_subPage = nullptr;
        menuSetUpWithRoot(testRoot);
    }
    void TearDown() override { clearOverlayList(); }

    MenuTickResult tickAt(double at, const MenuInput& in) {
        now = at;
        clearOverlayList();
        return menuTickWith(in, now);
    }
    MenuTickResult tick(const MenuInput& in = none()) { return tickAt(now + 1.0 / 60, in); }
    void open() {
        tick(menuKey());
        ASSERT_TRUE(menuOpen());
    }
    int cursor() const { return menuPageStack().back().selected; }
};

}  // namespace

TEST_F(MenuDriverTest, MenuKeyOpensAndClosesAndClaimsTheKeyboardWhileOpen) {
    MenuTickResult closed = tick();
    EXPECT_FALSE(closed.keyboardClaimed);
    EXPECT_FALSE(menuVisible());

    MenuTickResult opened = tick(menuKey());
    EXPECT_TRUE(menuOpen());
    EXPECT_TRUE(menuVisible());
    EXPECT_TRUE(opened.keyboardClaimed);
    EXPECT_TRUE(tick().keyboardClaimed);

    MenuTickResult closing = tick(menuKey());
    EXPECT_FALSE(menuOpen());
    EXPECT_FALSE(menuVisible());
    EXPECT_FALSE(closing.keyboardClaimed);
    EXPECT_TRUE(closing.clearHighlight);
}

TEST_F(MenuDriverTest, MenuKeyIsIgnoredWhileBlocked) {
    setMenuKeyBlockedUntil(now + 0.6);
    tickAt(now + 0.3, menuKey());
    EXPECT_FALSE(menuOpen());
    tickAt(now + 0.4, menuKey());
    EXPECT_TRUE(menuOpen());
}

TEST_F(MenuDriverTest, PadShouldersToggleOnceWhenTheSecondGoesDown) {
    MenuInput lb{};
    lb.lbHeld = lb.lbPressed = true;
    tick(lb);
    EXPECT_FALSE(menuOpen());

    MenuInput both{};
    both.lbHeld = true;
    both.rbHeld = both.rbPressed = true;
    tick(both);
    EXPECT_TRUE(menuOpen());

    MenuInput stillBoth{};
    stillBoth.lbHeld = stillBoth.rbHeld = true;
    tick(stillBoth);
    tick(stillBoth);
    EXPECT_TRUE(menuOpen());

    MenuInput again{};
    again.lbHeld = again.rbHeld = again.lbPressed = true;
    tick(again);
    EXPECT_FALSE(menuOpen());
}

TEST_F(MenuDriverTest, PadExitOnlyWithTheMenuClosedAndTheCameraOn) {
    MenuInput exit{};
    exit.lbHeld = true;
    exit.padBPressed = exit.back = true;
    exit.freeCameraActive = true;
    EXPECT_TRUE(tick(exit).padExit);

    exit.freeCameraActive = false;
    EXPECT_FALSE(tick(exit).padExit);

    open();
    exit.freeCameraActive = true;
    EXPECT_FALSE(tick(exit).padExit);
}

TEST_F(MenuDriverTest, CursorWrapsOverSelectableRowsOnly) {
    g_page = [](MenuFrame& f) {
        f.header("Top");
        f.button("A");
        f.info("Note", "x");
        f.button("B");
        f.header("");
        f.button("C");
    };
    open();
    EXPECT_EQ(cursor(), 0);
    tick(pressing(MenuUp));
    EXPECT_EQ(cursor(), 2);
    tick(pressing(MenuDown));
    EXPECT_EQ(cursor(), 0);
    tick(pressing(MenuDown));
    EXPECT_EQ(cursor(), 1);
    // The page sees the cursor as it stood at the start of the tick.
    tick(pressing(MenuDown));
    EXPECT_EQ(g_seenSelected, 1);
    EXPECT_EQ(cursor(), 2);
}

TEST_F(MenuDriverTest, HeldDirectionRepeatsAfterADelay) {
    g_page = [](MenuFrame& f) { buttons(f, 50); };
    open();
    const double t0 = now + 1.0;
    struct Step {
        double at;
        MenuInput in;
        int cursor;
    } steps[] = {
        {t0, pressing(MenuDown), 1},         {t0 + 0.20, holding(MenuDown), 1},
        {t0 + 0.34, holding(MenuDown), 1},   {t0 + 0.35, holding(MenuDown), 2},
        {t0 + 0.38, holding(MenuDown), 2},   {t0 + 0.415, holding(MenuDown), 3},
        {t0 + 0.47, holding(MenuDown), 3},  {t0 + 0.48, holding(MenuDown), 4},
        {t0 + 0.50, none(), 4},
        {t0 + 0.60, pressing(MenuDown), 5},  {t0 + 0.62, holding(MenuDown), 5},
    };
    for (const Step& s : steps) {
        tickAt(s.at, s.in);
        EXPECT_EQ(cursor(), s.cursor) << "at +" << s.at - t0;
    }
}

TEST_F(MenuDriverTest, PageThatLostRowsPutsTheCursorOnItsLastRow) {
    static int rows;
    rows = 8;
    g_page = [](MenuFrame& f) { buttons(f, rows); };
    open();
    for (int i = 0; i < 6; i++) tick(pressing(MenuDown));
    EXPECT_EQ(cursor(), 6);
    rows = 3;
    tick();
    EXPECT_EQ(cursor(), 2);
    rows = 0;
    tick();
    EXPECT_EQ(cursor(), 0);
    rows = 4;
    tick();
    EXPECT_EQ(cursor(), 0);
}

TEST_F(MenuDriverTest, LinkOpensASubPageAndBackReturns) {
    g_page = [](MenuFrame& f) {
        f.button("A");
        f.link("Sub", testSubPage, "Goes deeper.");
    };
    g_subPage = [](MenuFrame& f) { buttons(f, 4); };
    open();
    tick(pressing(MenuDown));
    tick(selecting());  // pushed after this tick's page call
    ASSERT_EQ(menuPageStack().size(), 2u);
    EXPECT_EQ(menuPageStack().back().page, testSubPage);
    EXPECT_EQ(cursor(), 0);

    tick(pressing(MenuDown));
    tick(pressing(MenuDown));
    EXPECT_EQ(g_seenItems.size(), 4u);  // the sub-page ran

    // Closing with the menu key keeps the sub-page and its cursor.
    tick(menuKey());
    EXPECT_FALSE(menuOpen());
    tick(menuKey());
    EXPECT_TRUE(menuOpen());
    ASSERT_EQ(menuPageStack().size(), 2u);
    EXPECT_EQ(cursor(), 2);

    MenuTickResult back = tick(goingBack());
    EXPECT_TRUE(back.clearHighlight);
    EXPECT_TRUE(menuOpen());
    ASSERT_EQ(menuPageStack().size(), 1u);
    EXPECT_EQ(cursor(), 1);  // the root page kept its cursor on the link

    // Right on a link opens it too.
    tick(pressing(MenuRight));
    EXPECT_EQ(menuPageStack().size(), 2u);
}

TEST_F(MenuDriverTest, BackOnTheRootPageClosesTheMenu) {
    g_page = [](MenuFrame& f) { buttons(f, 2); };
    open();
    MenuTickResult r = tick(goingBack());
    EXPECT_FALSE(menuOpen());
    EXPECT_FALSE(menuVisible());
    EXPECT_TRUE(r.clearHighlight);
    EXPECT_EQ(menuPageStack().size(), 1u);
}

TEST_F(MenuDriverTest, APopRequestNeverRemovesTheRootPage) {
    static bool popNow;
    popNow = false;
    g_page = [](MenuFrame& f) {
        f.link("Sub", testSubPage);
        if (popNow) menuPopPage();
    };
    g_subPage = [](MenuFrame& f) {
        f.button("X");
        if (popNow) menuPopPage();
    };
    open();
    tick(selecting());
    ASSERT_EQ(menuPageStack().size(), 2u);
    popNow = true;
    tick();
    EXPECT_EQ(menuPageStack().size(), 1u);
    MenuTickResult r = tick();
    EXPECT_EQ(menuPageStack().size(), 1u);
    EXPECT_TRUE(menuOpen());
    EXPECT_TRUE(r.clearHighlight);
}

TEST_F(MenuDriverTest, ModeLineFollowsTheCameraState) {
    open();
    struct Case {
        bool sequence, freeCamera;
        const char* line;
    } cases[] = {{false, false, "Mode: Off"},
                 {false, true, "Mode: Free Camera"},
                 {true, true, "Mode: Camera Sequence"}};
    for (const Case& c : cases) {
        MenuInput in{};
        in.sequenceMode = c.sequence;
        in.freeCameraActive = c.freeCamera;
        tick(in);
        EXPECT_STREQ(menuModeLine(), c.line);
    }
}

TEST_F(MenuDriverTest, CloseMenuClosesFromOutside) {
    open();
    closeMenu();
    EXPECT_FALSE(menuOpen());
    EXPECT_FALSE(menuVisible());
    EXPECT_FALSE(tick().keyboardClaimed);
}

TEST_F(MenuDriverTest, ToastIsCutAndLastsThreeSeconds) {
    open();
    std::string long200(200, 's');
    menuToast("%s", long200.c_str());
    EXPECT_EQ(std::string(menuStatusText()), std::string(kMenuStatusMax, 's'));
    EXPECT_NEAR(menuStatusExpiry(), secondsSinceStart() + 3.0, 0.01);

    menuToast("Keyframe %d added", 4);
    EXPECT_STREQ(menuStatusText(), "Keyframe 4 added");
}

TEST_F(MenuDriverTest, ToastWithTheMenuClosedGoesToTheOverlay) {
    fakeAdvanceMs(10000);  // earlier notifications have expired
    menuToast("Settings saved");
    clearOverlayList();
    drawOverlayNotifications();
    bool shown = false;
    for (const DrawCmd& c : overlayBackList())
        if (c.kind == 1 && overlayBackList().text(c) == u"Settings saved") shown = true;
    EXPECT_TRUE(shown);

    // With the menu open it stays in the help box only.
    fakeAdvanceMs(10000);
    open();
    menuToast("Stopped");
    clearOverlayList();
    drawOverlayNotifications();
    for (const DrawCmd& c : overlayBackList()) EXPECT_NE(overlayBackList().text(c), u"Stopped");
}
