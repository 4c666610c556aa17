// The overlay window of Quillow.asi over the simulated game: which window it
// sits on, when it shows, that what is drawn reaches the screen, and that a
// step the system failed is done again on a later wake.
// Each test runs in a process of its own (ctest), with a fresh plug-in folder.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>

#include "sim_faults.h"
#include "sim_game.h"
#include "sim_host.h"
#include "sim_shot.h"
#include "sim_world.h"
#include "support/game_frames_win.h"

namespace {

// The traffic is parked, so that only what the overlay draws changes the picture.
void startGameWithPlugin() {
    sim::GameOptions options;
    options.pluginFolder = sim::makeFreshFolder();
    ASSERT_TRUE(sim::startGame(options));
    for (uint64_t car : sim::kTrafficCars) sim::entity(car)->forwardSpeed = sim::entity(car)->yawRate = 0;
    ASSERT_EQ(sim::loadAndInitPlugin(), 0);
}

std::string onWindowLine(HWND window) {
    char line[64];
    snprintf(line, sizeof line, "[Quillow] overlay: on window %p", (void*)window);
    return line;
}

HWND overlayWindow() { return FindWindowW(L"QuillowOverlay", L"Quillow"); }

// A plain visible window of this process with a class name of the test's choice.
HWND makeWindow(const wchar_t* className, int width, int height) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
    wc.lpszClassName = className;
    RegisterClassW(&wc);
    HWND window = CreateWindowW(className, L"other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40,
                                width, height, nullptr, nullptr, wc.hInstance, nullptr);
    return window;
}

void pressMenuKey() {
    INPUT keys[2]{};
    keys[0].type = keys[1].type = INPUT_KEYBOARD;
    keys[0].ki.wVk = keys[1].ki.wVk = VK_F1;
    keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(1, &keys[0], sizeof(INPUT));
    for (int i = 0; i < 4; i++) {
        sim::stepFrame();
        Sleep(16);
    }
    SendInput(1, &keys[1], sizeof(INPUT));
}

// Pixels of the game's client area on the screen that differ from the picture
// taken before.
int changedPixels(const std::vector<uint32_t>& before) {
    std::vector<uint32_t> now;
    int w = 0, h = 0;
    if (!sim::readScreenOverClient(sim::gameWindow(), now, &w, &h) || now.size() != before.size())
        return -1;
    int changed = 0;
    for (size_t i = 0; i < now.size(); i++) changed += now[i] != before[i];
    return changed;
}

// Host-log lines that start with text.
int hostLinesStartingWith(const std::string& text) {
    int n = 0;
    for (const std::string& line : sim::hostLogLines()) n += line.rfind(text, 0) == 0;
    return n;
}

// Waits with the game's messages handled but no frame run, so no list is
// published: only the overlay thread's own wakes can change the screen.
bool withoutFramesUntil(const std::function<bool()>& done, int ms) {
    for (DWORD end = GetTickCount() + ms; GetTickCount() < end;) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (done()) return true;
        Sleep(15);
    }
    return done();
}

HWND overlayOwner() {
    HWND overlay = overlayWindow();
    return overlay ? GetWindow(overlay, GW_OWNER) : nullptr;
}

// A larger window of the game's process shown before the game window: the
// overlay takes it first, then leave() makes the game window the best one.
void splashGivesWayToTheGameWindow(void (*leave)(HWND splash)) {
    HWND splash = makeWindow(L"QuillowTestSplash", 1500, 860);
    ASSERT_TRUE(splash);
    startGameWithPlugin();
    HWND game = (HWND)sim::gameWindow();
    ASSERT_TRUE(framesUntil([&] { return overlayOwner() == splash; }));
    EXPECT_TRUE(sim::hostLogContains(onWindowLine(splash)));

    leave(splash);
    pressMenuKey();
    // The line comes just after the window: wait for both.
    EXPECT_TRUE(framesUntil(
        [&] { return overlayOwner() == game && sim::hostLogContains(onWindowLine(game)); }, 3000));
    EXPECT_TRUE(framesUntil([] { return overlayWindow() && IsWindowVisible(overlayWindow()); }));
    DestroyWindow(splash);
}

}  // namespace

TEST(OverlayInGame, SitsOnTheGameWindowAndNeverOnAConsole) {
    // A console of the game's process, larger than the game window.
    HWND console = makeWindow(L"ConsoleWindowClass", 1500, 860);
    ASSERT_TRUE(console);
    startGameWithPlugin();
    HWND game = (HWND)sim::gameWindow();
    ASSERT_TRUE(framesUntil([] { return overlayWindow() != nullptr; }));
    EXPECT_TRUE(sim::hostLogContains(onWindowLine(game)));
    EXPECT_FALSE(sim::hostLogContains(onWindowLine(console)));

    HWND overlay = overlayWindow();
    EXPECT_EQ(GetWindow(overlay, GW_OWNER), game);
    LONG_PTR exStyle = GetWindowLongPtrW(overlay, GWL_EXSTYLE);
    const LONG_PTR wanted =
        WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT | WS_EX_TOPMOST;
    EXPECT_EQ(exStyle & wanted, wanted);
    EXPECT_FALSE(IsWindowVisible(overlay)) << "nothing is drawn yet";
}

TEST(OverlayInGame, TheMenuReachesTheScreenAndHidesWhileAnotherWindowIsInFront) {
    startGameWithPlugin();
    HWND game = (HWND)sim::gameWindow();
    ASSERT_TRUE(framesUntil([] { return overlayWindow() != nullptr; }));
    HWND overlay = overlayWindow();
    std::vector<uint32_t> before;
    int w = 0, h = 0;
    ASSERT_TRUE(sim::readScreenOverClient(game, before, &w, &h));

    pressMenuKey();
    ASSERT_TRUE(framesUntil([&] { return IsWindowVisible(overlay) != 0; }));
    // The menu panel covers far more than the changing frame counter of the game;
    // the display shows the new window a little after it was shown.
    EXPECT_TRUE(framesUntil([&] { return changedPixels(before) > 5000; }, 3000))
        << changedPixels(before) << " pixels changed";

    HWND other = makeWindow(L"QuillowTestOther", 300, 200);
    ASSERT_TRUE(other);
    SetForegroundWindow(other);
    EXPECT_TRUE(framesUntil([&] { return !IsWindowVisible(overlay); }));

    SetForegroundWindow(game);
    EXPECT_TRUE(framesUntil([&] { return IsWindowVisible(overlay) != 0; }));
    EXPECT_EQ(GetForegroundWindow(), game) << "the overlay never takes the focus";
    DestroyWindow(other);
}

TEST(OverlayInGame, LeavesASplashWindowThatIsHidden) {
    splashGivesWayToTheGameWindow([](HWND splash) { ShowWindow(splash, SW_HIDE); });
}

TEST(OverlayInGame, LeavesASplashWindowThatBecameSmallerThanTheGameWindow) {
    splashGivesWayToTheGameWindow([](HWND splash) {
        SetWindowPos(splash, nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    });
}

TEST(OverlayInGame, AFailedOverlayWindowIsCreatedOnALaterWakeAndLoggedOnce) {
    sim::GameOptions options;
    options.pluginFolder = sim::makeFreshFolder();
    ASSERT_TRUE(sim::startGame(options));
    ASSERT_TRUE(sim::loadPlugin());
    ASSERT_TRUE(sim::failPluginCalls(sim::FaultCreateWindow, 1000));
    VisePluginInfo info{};
    ASSERT_EQ(sim::pluginInit(sim::hostApi(), &info), 0);
    HWND game = (HWND)sim::gameWindow();

    framesFor(1000);
    EXPECT_GE(sim::pluginCalls(sim::FaultCreateWindow), 2) << "tried again on a later wake";
    EXPECT_EQ(hostLinesStartingWith("[Quillow] overlay: cannot create the overlay window"), 1);
    EXPECT_FALSE(sim::hostLogContains(onWindowLine(game))) << "no window yet";
    EXPECT_EQ(overlayWindow(), nullptr);

    ASSERT_TRUE(sim::failPluginCalls(sim::FaultCreateWindow, 0));
    ASSERT_TRUE(framesUntil([&] { return sim::hostLogContains(onWindowLine(game)); }));
    EXPECT_EQ(overlayOwner(), game);
    framesFor(300);
    EXPECT_EQ(hostLinesStartingWith(onWindowLine(game)), 1);
}

TEST(OverlayInGame, AStillMenuWhoseUpdateFailedReachesTheScreenOnALaterWake) {
    startGameWithPlugin();
    HWND game = (HWND)sim::gameWindow();
    ASSERT_TRUE(framesUntil([] { return overlayWindow() != nullptr; }));
    HWND overlay = overlayWindow();
    std::vector<uint32_t> before;
    int w = 0, h = 0;
    ASSERT_TRUE(sim::readScreenOverClient(game, before, &w, &h));

    ASSERT_TRUE(sim::failPluginCalls(sim::FaultUpdateLayeredWindow, 1000));
    pressMenuKey();
    framesFor(500);
    EXPECT_GE(sim::pluginCalls(sim::FaultUpdateLayeredWindow), 1);
    EXPECT_FALSE(IsWindowVisible(overlay)) << "nothing was put on the screen yet";

    // From here on the menu list stays as it is: only a retry can show it.
    ASSERT_TRUE(sim::failPluginCalls(sim::FaultUpdateLayeredWindow, 0));
    EXPECT_TRUE(withoutFramesUntil([&] { return IsWindowVisible(overlay) != 0; }, 2000));
    EXPECT_GE(sim::pluginCalls(sim::FaultUpdateLayeredWindow), 1);
    EXPECT_TRUE(withoutFramesUntil([&] { return changedPixels(before) > 5000; }, 3000))
        << changedPixels(before) << " pixels changed";
    EXPECT_EQ(hostLinesStartingWith("[Quillow] overlay: cannot update the overlay window"), 1);
}

TEST(OverlayInGame, ABitmapThatFailedAfterAResizeIsMadeAgainAtTheNewSize) {
    startGameWithPlugin();
    HWND game = (HWND)sim::gameWindow();
    ASSERT_TRUE(framesUntil([] { return overlayWindow() != nullptr; }));
    HWND overlay = overlayWindow();
    pressMenuKey();
    ASSERT_TRUE(framesUntil([&] { return IsWindowVisible(overlay) != 0; }));

    ASSERT_TRUE(sim::failPluginCalls(sim::FaultCreateBitmap, 1000));
    SetWindowPos(game, nullptr, 0, 0, 900, 600, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    framesFor(500);
    EXPECT_GE(sim::pluginCalls(sim::FaultCreateBitmap), 1);

    ASSERT_TRUE(sim::failPluginCalls(sim::FaultUpdateLayeredWindow, 0));  // counts the paints
    ASSERT_TRUE(sim::failPluginCalls(sim::FaultCreateBitmap, 0));
    // Waiting for the paint to return also lets the process end outside it: under
    // Wine, a process ending while the overlay thread paints was seen killed.
    EXPECT_TRUE(withoutFramesUntil(
        [] { return sim::pluginCalls(sim::FaultUpdateLayeredWindow) > 0; }, 2000))
        << "painted again though the list did not change";
    EXPECT_GE(sim::pluginCalls(sim::FaultCreateBitmap), 1) << "with a bitmap of the new size";
    RECT client, covered;
    GetClientRect(game, &client);
    ASSERT_TRUE(GetWindowRect(overlay, &covered));
    EXPECT_EQ(covered.right - covered.left, client.right);
    EXPECT_EQ(covered.bottom - covered.top, client.bottom);
    EXPECT_EQ(hostLinesStartingWith("[Quillow] overlay: cannot make a"), 1);
}
