// Plug-in entry and scheduler against the simulated host, with the fake clock,
// keys and thread-backed fibers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/plugin.h"
#include "core/log.h"
#include "input/input.h"
#include "sim_host.h"
#include "support/fake_draw.h"
#include "support/fake_input.h"
#include "support/fake_phone_server.h"
#include "support/fake_platform.h"

namespace {

// One script for the whole process: the fiber it runs on lives as long.
std::atomic<int> g_scriptRuns{0};
std::atomic<uint32_t> g_waitMs{0};
void testScript() {
    for (;;) {
        g_scriptRuns++;
        scriptWait(g_waitMs);
    }
}

struct KeyEvent {
    uint32_t vk;
    uint16_t repeats;
    uint8_t scanCode;
    bool alt, wasDown, isUp;
};
std::vector<KeyEvent> g_keyEvents;
void recordKey(uint32_t vk, uint16_t repeats, uint8_t scanCode, bool, bool alt, bool wasDown,
               bool isUp) {
    g_keyEvents.push_back({vk, repeats, scanCode, alt, wasDown, isUp});
}

class SchedulerTest : public ::testing::Test {
protected:
    void SetUp() override {
        vise_plugin_shutdown(storedHostApi());
        sim::resetHost();
        fakeReleaseAllKeys();
        fakeSetFocus(true);
        g_waitMs = 0;
        setScriptMain(testScript);
        removeKeyboardHandler(recordKey);
        VisePluginInfo info{};
        ASSERT_EQ(vise_plugin_init(sim::hostApi(), &info), 0);
        fakeAdvanceMs(1000);  // past any wait an earlier test left pending
        sim::runFrame();      // the first frame also reports the keys held now
        g_keyEvents.clear();
        addKeyboardHandler(recordKey);
    }
    void TearDown() override {
        removeKeyboardHandler(recordKey);
        vise_plugin_shutdown(storedHostApi());
    }
};

}  // namespace

// --- Start and stop ----------------------------------------------------------

TEST(PluginInit, RefusesBadHostRecords) {
    struct Case {
        const char* what;
        void (*spoil)(ViseHostApi&);
        bool nullInfo;
        int32_t expected;
    };
    const Case cases[] = {
        {"87 bytes", [](ViseHostApi& a) { a.size = 87; }, false, 2},
        {"ABI 2.1", [](ViseHostApi& a) { a.abiMajor = 2; }, false, 2},
        {"ABI 1.0", [](ViseHostApi& a) { a.abiMinor = 0; }, false, 2},
        {"no registerFrameCallback", [](ViseHostApi& a) { a.registerFrameCallback = nullptr; },
         false, 3},
        {"no unregisterFrameCallback",
         [](ViseHostApi& a) { a.unregisterFrameCallback = nullptr; }, false, 3},
        {"no queryCapability", [](ViseHostApi& a) { a.queryCapability = nullptr; }, false, 3},
        {"no invokeNative", [](ViseHostApi& a) { a.invokeNative = nullptr; }, false, 3},
        {"null info", [](ViseHostApi&) {}, true, 3},
    };
    for (const Case& c : cases) {
        sim::resetHost();
        ViseHostApi api = *sim::hostApi();
        c.spoil(api);
        VisePluginInfo info{};
        EXPECT_EQ(vise_plugin_init(&api, c.nullInfo ? nullptr : &info), c.expected) << c.what;
        EXPECT_EQ(storedHostApi(), nullptr) << c.what;
        EXPECT_FALSE(sim::frameCallbackRegistered()) << c.what;
        EXPECT_EQ(info.size, 0u) << c.what;
    }
    EXPECT_EQ(vise_plugin_init(nullptr, nullptr), 2);
}

TEST(PluginInit, RegistersFillsInfoAndRefusesASecondInit) {
    sim::resetHost();
    VisePluginInfo info{};
    ASSERT_EQ(vise_plugin_init(sim::hostApi(), &info), 0);
    EXPECT_TRUE(sim::frameCallbackRegistered());
    EXPECT_EQ(info.size, 56u);
    EXPECT_EQ(info.version, 0x00010001u);
    EXPECT_EQ(std::string(info.name, info.nameLength), "Quillow");
    EXPECT_EQ(std::string(info.versionText, info.versionTextLength), "0.1.0");
    EXPECT_EQ(strlen(info.author), info.authorLength);
    EXPECT_GE(fakePinCount(), 1);
    EXPECT_TRUE(sim::hostLogContains("[Quillow] loaded on VISE (ABI 1.1)"));

    VisePluginInfo second{};
    EXPECT_EQ(vise_plugin_init(sim::hostApi(), &second), 4);
    EXPECT_EQ(second.size, 0u);
    EXPECT_EQ(storedHostApi(), sim::hostApi());
    vise_plugin_shutdown(sim::hostApi());
}

TEST(PluginInit, PassesOnAFailedRegistrationAndKeepsNoState) {
    sim::resetHost();
    sim::setRegisterStatus(7);
    VisePluginInfo info{};
    EXPECT_EQ(vise_plugin_init(sim::hostApi(), &info), 7);
    EXPECT_EQ(storedHostApi(), nullptr);
    EXPECT_EQ(info.size, 0u);
}

TEST(PluginShutdown, IgnoresAForeignPointerAndUnregistersTheOwnOne) {
    sim::resetHost();
    VisePluginInfo info{};
    ASSERT_EQ(vise_plugin_init(sim::hostApi(), &info), 0);
    ViseHostApi other = *sim::hostApi();
    vise_plugin_shutdown(&other);
    vise_plugin_shutdown(nullptr);
    EXPECT_EQ(storedHostApi(), sim::hostApi());
    EXPECT_EQ(sim::unregisterCount(), 0);
    vise_plugin_shutdown(sim::hostApi());
    EXPECT_EQ(storedHostApi(), nullptr);
    EXPECT_EQ(sim::unregisterCount(), 1);
    EXPECT_FALSE(sim::frameCallbackRegistered());
}

static int hostLinesWith(const std::string& part) {
    int n = 0;
    for (const std::string& line : sim::hostLogLines()) n += line.find(part) != std::string::npos;
    return n;
}

TEST(PluginShutdown, EndsTheThreadsItStartedAndALaterInitStartsThemAgain) {
    vise_plugin_shutdown(storedHostApi());
    sim::resetHost();
    VisePluginInfo info{};
    ASSERT_EQ(vise_plugin_init(sim::hostApi(), &info), 0);
    inputKeepAlive();  // as the first tick does
    ASSERT_TRUE(inputThreadRunning());
    const int overlayStarts = fakeOverlayStartCount(), overlayStops = fakeOverlayStopCount();
    vise_plugin_shutdown(sim::hostApi());
    EXPECT_FALSE(inputThreadRunning()) << "the input thread has ended, its hooks removed";
    EXPECT_EQ(fakeOverlayStopCount(), overlayStops + 1);
    EXPECT_EQ(hostLinesWith("did not stop in time"), 0);

    ASSERT_EQ(vise_plugin_init(sim::hostApi(), &info), 0);
    EXPECT_EQ(fakeOverlayStartCount(), overlayStarts + 1) << "a new overlay thread";
    vise_plugin_shutdown(sim::hostApi());
}

// Shutdown still returns, and says which thread is left running.
TEST(PluginShutdown, AThreadThatDoesNotEndInTimeIsNamed) {
    const struct {
        const char* line;
        void (*linger)(bool);
    } cases[] = {
        {"[Quillow] phone: the server thread did not stop in time", fakeSetThreadLingers},
        {"[Quillow] input: the input thread did not stop in time", fakeInputSetStopTimesOut},
        {"[Quillow] overlay: the overlay thread did not stop in time", fakeSetOverlayStopFails},
    };
    for (const auto& c : cases) {
        vise_plugin_shutdown(storedHostApi());
        sim::resetHost();
        VisePluginInfo info{};
        ASSERT_EQ(vise_plugin_init(sim::hostApi(), &info), 0);
        inputKeepAlive();
        c.linger(true);
        vise_plugin_shutdown(sim::hostApi());
        c.linger(false);
        EXPECT_TRUE(sim::hostLogContains(c.line)) << c.line;
        EXPECT_EQ(hostLinesWith("did not stop in time"), 1) << c.line << ": that one only";
        EXPECT_FALSE(storedHostApi()) << "shut down all the same";
        ASSERT_TRUE(fakeInputWaitForThreadEnd());
    }
    // The overlay thread left running is the one a later init keeps.
    const int overlayStarts = fakeOverlayStartCount();
    VisePluginInfo info{};
    ASSERT_EQ(vise_plugin_init(sim::hostApi(), &info), 0);
    EXPECT_EQ(fakeOverlayStartCount(), overlayStarts) << "no second overlay thread";
    vise_plugin_shutdown(sim::hostApi());
}

// --- Frames and scriptWait ---------------------------------------------------

TEST_F(SchedulerTest, WaitOfZeroResumesOnEveryFrame) {
    int before = g_scriptRuns;
    for (int i = 0; i < 5; i++) sim::runFrame();
    EXPECT_EQ(g_scriptRuns - before, 5);
}

TEST_F(SchedulerTest, WaitOf500SkipsFramesUntilTheTickCounterPasses) {
    g_waitMs = 500;
    sim::runFrame();  // the script now waits 500 ms
    int before = g_scriptRuns;
    for (int i = 0; i < 30; i++) {  // 16 ms frames: 480 ms
        fakeAdvanceMs(16);
        sim::runFrame();
    }
    EXPECT_EQ(g_scriptRuns, before);
    fakeAdvanceMs(20);  // 500 ms reached
    sim::runFrame();
    EXPECT_EQ(g_scriptRuns, before + 1);
}

TEST_F(SchedulerTest, FramesWithoutNativesRunNothingAndKeysArriveLater) {
    sim::setNativesAvailable(false);
    int before = g_scriptRuns;
    fakeSetKeyDown('W', true);
    for (int i = 0; i < 3; i++) sim::runFrame();
    EXPECT_EQ(g_scriptRuns, before);
    EXPECT_TRUE(g_keyEvents.empty());

    sim::setNativesAvailable(true);
    sim::runFrame();
    EXPECT_EQ(g_scriptRuns, before + 1);
    ASSERT_EQ(g_keyEvents.size(), 1u);
    EXPECT_EQ(g_keyEvents[0].vk, (uint32_t)'W');
    EXPECT_FALSE(g_keyEvents[0].isUp);
}

TEST_F(SchedulerTest, NoScriptMeansNoFrameWork) {
    clearScriptMain();
    int before = g_scriptRuns;
    fakeSetKeyDown('A', true);
    sim::runFrame();
    EXPECT_TRUE(g_keyEvents.empty());
    setScriptMain(testScript);
    sim::runFrame();
    EXPECT_EQ(g_scriptRuns, before + 1);
}

// --- Key scan ----------------------------------------------------------------

TEST_F(SchedulerTest, PadKeysAreNeverScannedAndOthersAre) {
    for (int vk = 1; vk <= 255; vk++) fakeSetKeyDown(vk, true);
    sim::runFrame();
    std::vector<bool> seen(256, false);
    for (const KeyEvent& e : g_keyEvents) seen[e.vk] = true;
    for (int vk = 1; vk <= 255; vk++)
        EXPECT_EQ(seen[vk], vk < 195 || vk > 218) << "vk " << vk;
    fakeReleaseAllKeys();
    sim::runFrame();
}

TEST_F(SchedulerTest, KeyEventsCarryTheStateBeforeAndAfter) {
    fakeSetKeyDown(0x12, true);  // Alt
    sim::runFrame();
    fakeSetKeyDown('Q', true);
    sim::runFrame();
    fakeSetKeyDown('Q', false);
    sim::runFrame();
    fakeSetKeyDown(0x12, false);
    sim::runFrame();

    std::vector<KeyEvent> q;
    for (const KeyEvent& e : g_keyEvents)
        if (e.vk == 'Q') q.push_back(e);
    ASSERT_EQ(q.size(), 2u);
    EXPECT_FALSE(q[0].wasDown);
    EXPECT_FALSE(q[0].isUp);
    EXPECT_TRUE(q[1].wasDown);
    EXPECT_TRUE(q[1].isUp);
    for (const KeyEvent& e : q) {
        EXPECT_EQ(e.repeats, 1);
        EXPECT_EQ(e.scanCode, platformScanCode('Q'));
        EXPECT_TRUE(e.alt);
    }
}

TEST_F(SchedulerTest, LosingFocusReleasesHeldKeysOnce) {
    fakeSetKeyDown('W', true);
    sim::runFrame();
    g_keyEvents.clear();
    fakeSetFocus(false);
    sim::runFrame();
    sim::runFrame();
    ASSERT_EQ(g_keyEvents.size(), 1u);
    EXPECT_EQ(g_keyEvents[0].vk, (uint32_t)'W');
    EXPECT_TRUE(g_keyEvents[0].wasDown);
    EXPECT_TRUE(g_keyEvents[0].isUp);
    fakeSetFocus(true);
    fakeSetKeyDown('W', false);
    sim::runFrame();
}

// --- Keyboard-handler registry ----------------------------------------------

namespace {
std::vector<int> g_handlerCalls;
template <int N>
void numberedHandler(uint32_t vk, uint16_t, uint8_t, bool, bool, bool, bool isUp) {
    if (vk == 'Z' && !isUp) g_handlerCalls.push_back(N);
}
}  // namespace

TEST_F(SchedulerTest, RegistryHoldsEightDistinctHandlersInSlotOrder) {
    removeKeyboardHandler(recordKey);  // the fixture's handler takes no slot here
    KeyboardHandler handlers[] = {numberedHandler<0>, numberedHandler<1>, numberedHandler<2>,
                                  numberedHandler<3>, numberedHandler<4>, numberedHandler<5>,
                                  numberedHandler<6>, numberedHandler<7>, numberedHandler<8>};
    for (KeyboardHandler h : handlers) addKeyboardHandler(h);
    addKeyboardHandler(numberedHandler<3>);  // already there: no second slot
    g_handlerCalls.clear();
    fakeSetKeyDown('Z', true);
    sim::runFrame();
    EXPECT_EQ(g_handlerCalls, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));

    // A freed slot is reused by the next handler; removal clears every copy.
    removeKeyboardHandler(numberedHandler<2>);
    addKeyboardHandler(numberedHandler<8>);
    fakeSetKeyDown('Z', false);
    sim::runFrame();
    g_handlerCalls.clear();
    fakeSetKeyDown('Z', true);
    sim::runFrame();
    EXPECT_EQ(g_handlerCalls, (std::vector<int>{0, 1, 8, 3, 4, 5, 6, 7}));

    for (KeyboardHandler h : handlers) removeKeyboardHandler(h);
    fakeSetKeyDown('Z', false);
    sim::runFrame();
}

// --- Exceptions and the host record from other threads ---------------------

namespace {

std::atomic<int> g_throwingRuns{0};
void throwingScript() {
    g_throwingRuns++;
    scriptWait(0);
    throw std::bad_alloc();
}

void throwingHandler(uint32_t vk, uint16_t, uint8_t, bool, bool, bool, bool) {
    if (vk == 'X') throw std::runtime_error("boom");
}

int countOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

}  // namespace

TEST(ExceptionBoundary, AnExceptionInTheScriptStopsOnlyTheScript) {
    vise_plugin_shutdown(storedHostApi());
    sim::resetHost();
    setScriptMain(throwingScript);
    VisePluginInfo info{};
    ASSERT_EQ(vise_plugin_init(sim::hostApi(), &info), 0);
    fakeAdvanceMs(1000);
    sim::runFrame();  // up to the wait
    sim::runFrame();  // throws
    sim::runFrame();
    sim::runFrame();
    EXPECT_EQ(g_throwingRuns.load(), 1) << "the script is not started again";
    EXPECT_EQ(countOf(fakeReadPluginFile("Quillow.log"),
                      "] script: stopped by an exception (std::bad_alloc)\n"),
              1);
    vise_plugin_shutdown(sim::hostApi());
}

TEST_F(SchedulerTest, AnExceptionInAFrameIsCaughtAndTheNextFrameRuns) {
    addKeyboardHandler(throwingHandler);
    fakeSetKeyDown('X', true);
    sim::runFrame();
    EXPECT_NE(fakeReadPluginFile("Quillow.log").find("] frame: an exception was caught (boom)\n"),
              std::string::npos);
    removeKeyboardHandler(throwingHandler);
    fakeSetKeyDown('X', false);
    int runs = g_scriptRuns;
    sim::runFrame();
    EXPECT_EQ(g_scriptRuns, runs + 1) << "the script still runs";
}

TEST(PluginInit, AFailedPinIsLoggedAndTheLoadGoesOn) {
    vise_plugin_shutdown(storedHostApi());
    sim::resetHost();
    fakeSetPinFails(true);
    VisePluginInfo info{};
    EXPECT_EQ(vise_plugin_init(sim::hostApi(), &info), 0);
    EXPECT_TRUE(sim::hostLogContains("[Quillow] could not pin the plug-in in memory"));
    fakeSetPinFails(false);
    vise_plugin_shutdown(sim::hostApi());
}

TEST(HostLog, AfterShutdownOtherThreadsLogToTheFileOnly) {
    vise_plugin_shutdown(storedHostApi());
    sim::resetHost();
    VisePluginInfo info{};
    ASSERT_EQ(vise_plugin_init(sim::hostApi(), &info), 0);
    // Another thread logs all through the shutdown; none of its lines may
    // reach the host once shutdown has returned.
    std::atomic<bool> stop{false};
    std::thread logger([&] {
        while (!stop) hostLog("overlay: from another thread");
    });
    while (sim::hostLogLines().size() < 10) std::this_thread::yield();
    vise_plugin_shutdown(sim::hostApi());
    size_t linesAtShutdown = sim::hostLogLines().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stop = true;
    logger.join();
    EXPECT_EQ(sim::hostLogLines().size(), linesAtShutdown);
    hostLog("after the host %s", "left");
    EXPECT_NE(fakeReadPluginFile("Quillow.log").find("] [Quillow] after the host left\n"),
              std::string::npos);
}
