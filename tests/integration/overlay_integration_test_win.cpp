// The overlay window of Quillow.asi over the simulated game: which window it
// sits on, when it shows, and that what is drawn reaches the screen.
// Each test runs in a process of its own (ctest), with a fresh plug-in folder.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>

#include "sim_game.h"
#include "sim_host.h"
#include "sim_shot.h"
#include "support/game_frames_win.h"

namespace {

void startGameWithPlugin() {
    sim::GameOptions options;
    options.pluginFolder = sim::makeFreshFolder();
    ASSERT_TRUE(sim::startGame(options));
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
