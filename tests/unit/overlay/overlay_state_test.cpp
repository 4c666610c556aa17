// The overlay thread's decisions: which game window it follows, when it paints,
// and what a failed step leaves for the next wake. Window handles are numbers here.
#include <gtest/gtest.h>

#include "overlay/overlay_state.h"

namespace {

constexpr uintptr_t kGame = 0x100, kSplash = 0x200;
constexpr int kX = 40, kY = 30, kWidth = 800, kHeight = 600;

// Over the game window, its window created, nothing painted yet.
OverlayState overGame(uint64_t nowMs = 0) {
    OverlayState s{};
    s.haveTarget = true;
    overlayGameFound(s, kGame, nowMs);
    overlayWindowCreated(s, true);
    return s;
}

// A list painted and on the screen at (kX, kY), kWidth x kHeight.
OverlayState painted() {
    OverlayState s = overGame();
    overlayListTaken(s);
    overlayBitmapMade(s, true, kWidth, kHeight);
    overlayDrawn(s, OverlayDrawOk);
    overlayPresented(s, true, kX, kY, kWidth, kHeight);
    return s;
}

}  // namespace

// --- The game window ----------------------------------------------------------------

TEST(OverlayGameWindow, IsSearchedAgainWhenGoneHiddenOrDueForItsRecheck) {
    const uint64_t due = kOverlayGameRecheckMs;  // found at 0
    struct Case {
        const char* what;
        bool haveGame, visible, minimised, drawing;
        uint64_t now;
        bool search;
    } cases[] = {
        {"no game window yet", false, false, false, false, 0, true},
        {"visible and not due", true, true, false, true, due - 1, false},
        {"hidden, or gone", true, false, false, true, 1, true},
        {"hidden with nothing to draw", true, false, false, false, 1, true},
        {"due: a larger window may have come", true, true, false, true, due, true},
        {"due with nothing to draw", true, true, false, false, due + 5000, false},
        {"minimised keeps it even when due", true, true, true, true, due + 5000, false},
        {"hidden while minimised", true, false, true, true, 1, true},
    };
    for (const Case& c : cases) {
        OverlayState s{};
        if (c.haveGame) overlayGameFound(s, kGame, 0);
        EXPECT_EQ(overlayShouldSearch(s, c.visible, c.minimised, c.drawing, c.now), c.search)
            << c.what;
    }
}

TEST(OverlayGameWindow, ADifferentResultReplacesTheOverlayWindow) {
    struct Case {
        const char* what;
        bool haveGameWithWindow;
        uintptr_t found;
        bool destroy, needsWindow;
        uintptr_t game;
    } cases[] = {
        {"the same window again", true, kGame, false, false, kGame},
        {"another window", true, kSplash, true, true, kSplash},
        {"nothing: the game window went away", true, 0, true, false, 0},
        {"a first window", false, kGame, false, true, kGame},
        {"still nothing", false, 0, false, false, 0},
    };
    for (const Case& c : cases) {
        OverlayState s = c.haveGameWithWindow ? overGame() : OverlayState{};
        EXPECT_EQ(overlayGameFound(s, c.found, 500), c.destroy) << c.what;
        EXPECT_EQ(s.game, c.game) << c.what;
        EXPECT_EQ(overlayNeedsWindow(s), c.needsWindow) << c.what;
        EXPECT_FALSE(s.shown) << c.what;
        // With none found, every wake looks again.
        EXPECT_EQ(overlayShouldSearch(s, true, false, true, 500 + kOverlayGameRecheckMs - 1),
                  !c.game)
            << c.what;
    }
}

TEST(OverlayGameWindow, ASplashWindowFoundFirstGivesWayToTheGameWindow) {
    // Hidden: the next wake looks again. Smaller than the game window that came
    // later: the recheck finds it.
    struct Case {
        const char* what;
        bool splashVisible;
        uint64_t whenFound;
    } cases[] = {
        {"the splash is hidden", false, 250},
        {"the splash stays but the game window is larger", true, kOverlayGameRecheckMs},
    };
    for (const Case& c : cases) {
        OverlayState s{};
        ASSERT_TRUE(overlayShouldSearch(s, false, false, false, 0));
        overlayGameFound(s, kSplash, 0);
        overlayWindowCreated(s, true);
        EXPECT_FALSE(overlayShouldSearch(s, true, false, true, 10)) << c.what;
        ASSERT_TRUE(overlayShouldSearch(s, c.splashVisible, false, true, c.whenFound)) << c.what;
        EXPECT_TRUE(overlayGameFound(s, kGame, c.whenFound)) << c.what << ": the old overlay goes";
        EXPECT_EQ(s.game, kGame) << c.what;
        EXPECT_TRUE(overlayNeedsWindow(s)) << c.what;
    }
}

TEST(OverlayGameWindow, TheLargestClientAreaWinsAndTheWindowInUseKeepsATie) {
    struct Case {
        const char* what;
        int64_t area;
        bool inUse;
        int64_t bestArea;
        bool haveBest, preferred;
    } cases[] = {
        {"the first candidate", 0, false, 0, false, true},
        {"larger", 1280 * 720, false, 640 * 480, true, true},
        {"smaller", 640 * 480, false, 1280 * 720, true, false},
        {"equal: the first one stays", 1280 * 720, false, 1280 * 720, true, false},
        {"equal and in use", 1280 * 720, true, 1280 * 720, true, true},
        {"smaller and in use", 640 * 480, true, 1280 * 720, true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(overlayPrefersWindow(c.area, c.inUse, c.bestArea, c.haveBest), c.preferred)
            << c.what;
}

TEST(OverlayGameWindow, AFailedOverlayWindowIsCreatedOnTheNextPass) {
    OverlayState s{};
    overlayGameFound(s, kGame, 0);
    ASSERT_TRUE(overlayNeedsWindow(s));
    overlayWindowCreated(s, false);
    EXPECT_TRUE(overlayNeedsWindow(s));
    EXPECT_FALSE(overlayNeedsPaint(s, kX, kY, kWidth, kHeight)) << "no window to paint";
    overlayWindowCreated(s, true);
    EXPECT_FALSE(overlayNeedsWindow(s));
    EXPECT_FALSE(s.shown) << "a new window shows nothing until painted";
    EXPECT_TRUE(overlayNeedsPaint(s, kX, kY, kWidth, kHeight));
}

// --- Painting -----------------------------------------------------------------------

TEST(OverlayPaint, RepaintsOnlyWhenTheListTheWindowOrTheVisibilityChanged) {
    struct Case {
        const char* what;
        void (*change)(OverlayState&);
        int x, y, width, height;
        bool paint;
    } cases[] = {
        {"a still menu in the same place", [](OverlayState&) {}, kX, kY, kWidth, kHeight, false},
        {"a new list", overlayListTaken, kX, kY, kWidth, kHeight, true},
        {"moved", [](OverlayState&) {}, kX + 1, kY, kWidth, kHeight, true},
        {"resized", [](OverlayState&) {}, kX, kY, kWidth, kHeight - 1, true},
        {"shown again after hiding", [](OverlayState& s) { overlayHide(s); }, kX, kY, kWidth,
         kHeight, true},
        {"a new list on an empty client", overlayListTaken, kX, kY, 0, kHeight, false},
        {"a new list, the game window gone",
         [](OverlayState& s) {
             overlayListTaken(s);
             overlayGameFound(s, 0, 0);
         },
         kX, kY, kWidth, kHeight, false},
    };
    for (const Case& c : cases) {
        OverlayState s = painted();
        c.change(s);
        EXPECT_EQ(overlayNeedsPaint(s, c.x, c.y, c.width, c.height), c.paint) << c.what;
    }
}

TEST(OverlayPaint, AFailedStepLeavesTheStillListToPaintOnTheNextWake) {
    // A new list arrives, one step of its paint fails; the next wake brings no new
    // list and the window has not moved.
    struct Case {
        const char* what;
        void (*fail)(OverlayState&);
        bool targetKept, shown;
    } cases[] = {
        {"drawing failed", [](OverlayState& s) { overlayDrawn(s, OverlayDrawFailed); }, true,
         true},
        {"the render target was lost",
         [](OverlayState& s) { overlayDrawn(s, OverlayDrawTargetLost); }, false, true},
        {"the layered window was not updated",
         [](OverlayState& s) {
             overlayDrawn(s, OverlayDrawOk);
             overlayPresented(s, false, kX, kY, kWidth, kHeight);
         },
         true, true},
        {"the first paint was not put on the screen",
         [](OverlayState& s) {
             overlayHide(s);
             overlayDrawn(s, OverlayDrawOk);
             overlayPresented(s, false, kX, kY, kWidth, kHeight);
         },
         true, false},
    };
    for (const Case& c : cases) {
        OverlayState s = painted();
        overlayListTaken(s);
        c.fail(s);
        EXPECT_TRUE(overlayNeedsPaint(s, kX, kY, kWidth, kHeight)) << c.what;
        EXPECT_EQ(s.haveTarget, c.targetKept) << c.what;
        EXPECT_EQ(s.shown, c.shown) << c.what << ": shown only once something was put there";
        EXPECT_FALSE(overlayNeedsBitmap(s, kWidth, kHeight)) << c.what;

        if (!s.haveTarget) overlayTargetCreated(s, true);
        overlayDrawn(s, OverlayDrawOk);
        overlayPresented(s, true, kX, kY, kWidth, kHeight);
        EXPECT_FALSE(overlayNeedsPaint(s, kX, kY, kWidth, kHeight)) << c.what << ": then done";
        EXPECT_TRUE(s.shown) << c.what;
    }
}

TEST(OverlayPaint, AFailedBitmapForANewSizeIsMadeAgainNotDrawnIntoAtTheOldSize) {
    OverlayState s = painted();
    const int width = 1024, height = 768;
    ASSERT_TRUE(overlayNeedsPaint(s, kX, kY, width, height));
    ASSERT_TRUE(overlayNeedsBitmap(s, width, height));
    overlayBitmapMade(s, false, width, height);
    EXPECT_TRUE(overlayNeedsPaint(s, kX, kY, width, height));
    EXPECT_TRUE(overlayNeedsBitmap(s, width, height));
    EXPECT_TRUE(overlayNeedsBitmap(s, kWidth, kHeight)) << "the old bitmap is not used either";
    overlayBitmapMade(s, true, width, height);
    EXPECT_FALSE(overlayNeedsBitmap(s, width, height));
}

TEST(OverlayPaint, ATargetThatCannotBeMadeAgainIsTriedOnEachPaint) {
    OverlayState s = painted();
    overlayListTaken(s);
    overlayDrawn(s, OverlayDrawTargetLost);
    overlayTargetCreated(s, false);
    EXPECT_FALSE(s.haveTarget);
    EXPECT_TRUE(overlayNeedsPaint(s, kX, kY, kWidth, kHeight));
    overlayTargetCreated(s, true);
    EXPECT_TRUE(s.haveTarget);
}

// --- Failure lines ------------------------------------------------------------------

TEST(OverlayFailures, EachKindIsLoggedOnceUntilItSucceedsAgain) {
    struct Case {
        const char* what;
        bool (*report)(OverlayState&, bool ok);
    } cases[] = {
        {"window", [](OverlayState& s, bool ok) { return overlayWindowCreated(s, ok); }},
        {"target", [](OverlayState& s, bool ok) { return overlayTargetCreated(s, ok); }},
        {"bitmap",
         [](OverlayState& s, bool ok) { return overlayBitmapMade(s, ok, kWidth, kHeight); }},
        {"draw",
         [](OverlayState& s, bool ok) {
             return overlayDrawn(s, ok ? OverlayDrawOk : OverlayDrawFailed);
         }},
        {"target lost",
         [](OverlayState& s, bool ok) {
             return overlayDrawn(s, ok ? OverlayDrawOk : OverlayDrawTargetLost);
         }},
        {"present",
         [](OverlayState& s, bool ok) {
             return overlayPresented(s, ok, kX, kY, kWidth, kHeight);
         }},
    };
    for (const Case& c : cases) {
        OverlayState s = painted();
        EXPECT_FALSE(c.report(s, true)) << c.what << ": success logs nothing";
        EXPECT_TRUE(c.report(s, false)) << c.what << ": the first failure";
        EXPECT_FALSE(c.report(s, false)) << c.what << ": the same failure on the next wake";
        EXPECT_FALSE(c.report(s, false)) << c.what;
        EXPECT_FALSE(c.report(s, true)) << c.what;
        EXPECT_TRUE(c.report(s, false)) << c.what << ": failing again after a success";
    }
}

TEST(OverlayFailures, KindsAreLoggedApart) {
    OverlayState s = painted();
    EXPECT_TRUE(overlayPresented(s, false, kX, kY, kWidth, kHeight));
    EXPECT_TRUE(overlayDrawn(s, OverlayDrawFailed)) << "another kind has a line of its own";
    EXPECT_FALSE(overlayDrawn(s, OverlayDrawTargetLost)) << "a lost target is a failed draw";
    EXPECT_FALSE(overlayDrawn(s, OverlayDrawOk));
    EXPECT_FALSE(overlayPresented(s, false, kX, kY, kWidth, kHeight))
        << "the present has not worked since its line";
}
