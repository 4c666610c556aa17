// The smooth camera driver: its extrapolation and limits, the passes it makes
// into the game's camera functions (stand-ins that record every call), the
// decoding of the known build's code in fake memory, and the thread against a
// script publishing at the same time.
#include "camera/smooth_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "camera/camera_settings.h"
#include "camera/flight.h"
#include "camera/frame_timing.h"
#include "camera/rotation_units.h"
#include "core/log.h"
#include "support/fake_platform.h"

extern std::atomic<int> fakeTimerPeriodsHeld;

namespace {

// --- The game's camera functions, recorded -------------------------------------

struct GameCall {
    char kind;  // b begin, e end, p position, r rotation, f fov
    int32_t handle;
    float v[3];
    int32_t order;
    bool bracketed;  // inside a begin/end of the same thread
    void* context;
};

std::mutex g_recordLock;
std::vector<GameCall> g_calls;
std::atomic<int> g_positionsWritten{0};  // passes that wrote a position, since the last reset
std::mutex g_gameCameraLock;  // what the game's begin/end hold
std::atomic<std::thread::id> g_bracketHolder;
int g_context;  // the game's camera context stands here

void record(GameCall call) {
    call.bracketed = g_bracketHolder.load() == std::this_thread::get_id();
    std::lock_guard<std::mutex> hold(g_recordLock);
    g_calls.push_back(call);
}

void gameBegin(void* context) {
    g_gameCameraLock.lock();
    g_bracketHolder = std::this_thread::get_id();
    record(GameCall{'b', 0, {}, 0, false, context});
}
void gameEnd(void* context) {
    record(GameCall{'e', 0, {}, 0, false, context});
    g_bracketHolder = std::thread::id{};
    g_gameCameraLock.unlock();
}
void gameSetPosition(int32_t handle, const float* p, int32_t zero) {
    g_positionsWritten++;
    record(GameCall{'p', handle, {p[0], p[1], p[2]}, zero, false, nullptr});
}
void gameSetRotation(int32_t handle, const float* r, int32_t order, int32_t zero) {
    record(GameCall{'r', handle, {r[0], r[1], r[2]}, order * 10 + zero, false, nullptr});
}
void gameSetFov(int32_t handle, float fov) {
    record(GameCall{'f', handle, {fov}, 0, false, nullptr});
}
void otherFunction(void*) {}

const GameCameraFunctions kGame{gameBegin,       gameEnd,    gameSetPosition,
                                gameSetRotation, gameSetFov, &g_context};

std::vector<GameCall> takeCalls() {
    std::lock_guard<std::mutex> hold(g_recordLock);
    std::vector<GameCall> calls;
    calls.swap(g_calls);
    return calls;
}

std::string kinds(const std::vector<GameCall>& calls) {
    std::string s;
    for (const GameCall& c : calls) s += c.kind;
    return s;
}

class SmoothDriver : public ::testing::Test {
protected:
    void SetUp() override {
        resetSmoothDriver(&kGame, false);
        cameraSettings = CameraSettings{};
        flight = FlightState{};
        frameTimingState = FrameTimingState{};
        rotationProbe = RotationProbeState{};
        rotationProbe.units = RotationUnitsDegrees;
        fakeSetTickMs(100000);
        takeCalls();
    }
    void TearDown() override {
        resetSmoothDriver();
        fakeSetRegions({});
        flight = FlightState{};
        frameTimingState = FrameTimingState{};
        rotationProbe = RotationProbeState{};
    }
    // A script tick at ms that set the camera to these values.
    static void publishAt(uint64_t ms, float x, float yaw = 0, float fov = 50) {
        fakeSetTickMs(ms);
        smoothDriverSetPosition(x, 0, 0);
        smoothDriverSetRotation(0, 0, yaw);
        smoothDriverSetFov(fov);
        smoothDriverPublish();
    }
    static void passAt(uint64_t ms) { smoothDriverPass((double)ms / 1000.0); }
};

// --- Extrapolation --------------------------------------------------------------------

DriverSnapshot snapshot(double time, float x, float yaw, float fov) {
    DriverSnapshot s{};
    s.x = x, s.y = 2 * x, s.pitch = 1, s.yaw = yaw, s.fov = fov;
    s.hasPosition = s.hasRotation = s.hasFov = 1;
    s.time = time;
    return s;
}

TEST(DriverExtrapolation, MovesOnAlongTheLastTwoTicksWithinItsLimits) {
    struct Case {
        const char* name;
        double previousTime, currentTime, now;
        float previousX, currentX, previousYaw, currentYaw, previousFov, currentFov;
        float x, yaw, fov;  // written
    } cases[] = {
        {"half a span ahead", 1.000, 1.016, 1.024, 0, 1, 10, 12, 50, 52, 1.5f, 13, 53},
        {"never beyond one span", 1.000, 1.016, 1.100, 0, 1, 10, 12, 50, 52, 2, 14, 54},
        {"at the current tick", 1.000, 1.016, 1.016, 0, 1, 10, 12, 50, 52, 1, 12, 52},
        {"a teleport stays put, the turn goes on", 1.000, 1.016, 1.024, 0, 3, 10, 12, 50, 50, 3, 13,
         50},
        // 60 m/s over the span plus 2 m: 2.96 m; the move is x and twice x in y.
        {"just within the teleport limit", 1.000, 1.016, 1.024, 0, 1.3f, 0, 0, 50, 50, 1.95f, 0,
         50},
        {"just beyond it", 1.000, 1.016, 1.024, 0, 1.35f, 0, 0, 50, 50, 1.35f, 0, 50},
        {"a 90-degree snap of yaw is not extrapolated", 1.000, 1.016, 1.024, 0, 1, 0, 90, 50, 50,
         1.5f, 90, 50},
        {"yaw across the half turn", 1.000, 1.016, 1.024, 0, 0, 179, -179, 50, 50, 0, -178, 50},
        {"a zoom jump of 20 degrees", 1.000, 1.016, 1.024, 0, 0, 0, 0, 50, 70, 0, 0, 70},
        {"span below 4 ms", 1.000, 1.003, 1.005, 0, 1, 0, 2, 50, 52, 1, 2, 52},
        {"span above 250 ms", 1.000, 1.300, 1.400, 0, 1, 0, 2, 50, 52, 1, 2, 52},
    };
    for (const Case& c : cases) {
        DriverSnapshot out{};
        ASSERT_TRUE(extrapolateDriverPose(
            snapshot(c.previousTime, c.previousX, c.previousYaw, c.previousFov),
            snapshot(c.currentTime, c.currentX, c.currentYaw, c.currentFov), 2, c.now, &out))
            << c.name;
        EXPECT_NEAR(out.x, c.x, 1e-4) << c.name;
        EXPECT_NEAR(out.y, 2 * c.x, 1e-4) << c.name;
        EXPECT_NEAR(out.yaw, c.yaw, 1e-4) << c.name;
        EXPECT_NEAR(out.pitch, 1, 1e-6) << c.name;
        EXPECT_NEAR(out.fov, c.fov, 1e-4) << c.name;
    }
}

TEST(DriverExtrapolation, StopsWhenTheScriptStallsAndWritesOneTickAsItIs) {
    DriverSnapshot a = snapshot(1.000, 0, 0, 50), b = snapshot(1.016, 1, 0, 50), out{};
    EXPECT_TRUE(extrapolateDriverPose(a, b, 2, 1.316 - 1e-6, &out));
    EXPECT_FALSE(extrapolateDriverPose(a, b, 2, 1.317, &out)) << "0.3 s after the last tick";
    EXPECT_FALSE(extrapolateDriverPose(a, b, 0, 1.02, &out)) << "no tick yet";
    ASSERT_TRUE(extrapolateDriverPose(b, b, 1, 1.02, &out));
    EXPECT_EQ(out.x, 1);
    // A channel the previous tick did not set is written as the current one has it.
    a.hasPosition = 0;
    ASSERT_TRUE(extrapolateDriverPose(a, b, 2, 1.024, &out));
    EXPECT_EQ(out.x, 1);
}

// --- Passes -----------------------------------------------------------------------------

TEST_F(SmoothDriver, APassWritesTheExtrapolatedCameraInsideTheGamesBracket) {
    smoothDriverSetHandle(7);
    publishAt(100000, 0, 10, 50);
    publishAt(100016, 1, 12, 52);
    takeCalls();
    passAt(100024);
    std::vector<GameCall> calls = takeCalls();
    ASSERT_EQ(kinds(calls), "bprfe");
    EXPECT_EQ(calls[0].context, &g_context);
    EXPECT_EQ(calls[4].context, &g_context);
    for (int i = 1; i <= 3; i++) {
        EXPECT_TRUE(calls[i].bracketed) << i;
        EXPECT_EQ(calls[i].handle, 7) << i;
    }
    EXPECT_NEAR(calls[1].v[0], 1.5f, 1e-4);
    EXPECT_EQ(calls[1].order, 0);
    EXPECT_NEAR(calls[2].v[2], 13, 1e-4) << "degrees, once the probe said so";
    EXPECT_EQ(calls[2].order, 20) << "rotation order 2, then 0";
    EXPECT_NEAR(calls[3].v[0], 53, 1e-4);

    // Until the probe decides, the game is sent radians.
    rotationProbe.units = RotationUnitsUndecided;
    publishAt(100032, 2, 14, 54);
    takeCalls();
    passAt(100032);
    calls = takeCalls();
    ASSERT_EQ(kinds(calls), "bprfe");
    EXPECT_NEAR(calls[2].v[2], 14 * 0.017453292f, 1e-5);
}

TEST_F(SmoothDriver, WhatKeepsAPassFromWriting) {
    struct Case {
        const char* name;
        void (*set)();
        const char* calls;
    } cases[] = {
        {"attached: rotation and FOV only", [] { smoothDriverSetAttached(true); }, "brfe"},
        {"SmoothDrive off", [] { cameraSettings.smoothDrive = false; }, ""},
        {"paused for a render", [] { smoothDriverSetPaused(true); }, ""},
        {"no camera", [] { smoothDriverSetHandle(-1); }, ""},
    };
    for (const Case& c : cases) {
        resetSmoothDriver(&kGame, false);
        cameraSettings = CameraSettings{};
        smoothDriverSetHandle(3);
        c.set();
        publishAt(100000, 0);
        publishAt(100016, 1);
        takeCalls();
        passAt(100020);
        EXPECT_EQ(kinds(takeCalls()), c.calls) << c.name;
    }
}

TEST_F(SmoothDriver, AWithdrawnCameraIsBracketedAndANewOneStartsWithoutTicks) {
    smoothDriverSetHandle(4);
    publishAt(100000, 0);
    takeCalls();
    smoothDriverSetHandle(-1);
    std::vector<GameCall> calls = takeCalls();
    EXPECT_EQ(kinds(calls), "be") << "the handle goes away inside the game's bracket";
    passAt(100004);
    EXPECT_EQ(kinds(takeCalls()), "");

    // The new camera's first pass waits for its first tick; a tick that set
    // nothing makes no snapshot.
    smoothDriverSetHandle(5);
    passAt(100008);
    EXPECT_EQ(kinds(takeCalls()), "");
    fakeSetTickMs(100010);
    smoothDriverPublish();
    passAt(100012);
    EXPECT_EQ(kinds(takeCalls()), "");
    publishAt(100016, 9);
    passAt(100020);
    calls = takeCalls();
    ASSERT_EQ(kinds(calls), "bprfe");
    EXPECT_EQ(calls[1].handle, 5);
    EXPECT_EQ(calls[1].v[0], 9) << "one tick: written as it is";
}

TEST_F(SmoothDriver, AfterThreeTenthsOfASecondWithoutATickTheCameraRestsAtTheLastValue) {
    smoothDriverSetHandle(2);
    publishAt(100000, 0);
    publishAt(100016, 1);
    takeCalls();
    passAt(100300);
    std::vector<GameCall> calls = takeCalls();
    ASSERT_EQ(kinds(calls), "bprfe");
    EXPECT_EQ(calls[1].v[0], 2) << "extrapolated by at most one span";
    for (uint64_t ms : {100317, 100400, 105000}) passAt(ms);
    EXPECT_EQ(kinds(takeCalls()), "");
}

// --- Decoding the game's code -------------------------------------------------------------

constexpr uint32_t kCodePage = 0x3CD6000;

class FakeCameraCode {
public:
    FakeCameraCode() : page_(0x1000, 0xCC) {
        // Near the stand-ins, so that 32-bit displacements reach them.
        base_ = ((uintptr_t)&gameBegin & ~(uintptr_t)0xFFF) - kCodePage;
        lea(0x3CD654F, &g_context);
        lea(0x3CD67EF, &g_context);
        lea(0x3CD664F, &g_context);
        relative(0x3CD6559, 0xE8, (void*)gameBegin);
        relative(0x3CD67F9, 0xE8, (void*)gameBegin);
        relative(0x3CD6659, 0xE8, (void*)gameBegin);
        relative(0x3CD6579, 0xE8, (void*)gameSetPosition);
        relative(0x3CD6587, 0xE9, (void*)gameEnd);
        relative(0x3CD681D, 0xE8, (void*)gameSetRotation);
        relative(0x3CD6668, 0xE8, (void*)gameSetFov);
    }
    void install(bool copyFails = false) {
        fakeSetRegions({FakeRegion{
            {base_ + kCodePage, base_, 0x1000, true, true, true}, copyFails, page_.data()}});
    }
    void lea(uint32_t offset, const void* target) {
        put(offset, {0x48, 0x8D, 0x3D}, displacement(offset + 7, target));
    }
    void relative(uint32_t offset, uint8_t opcode, const void* target) {
        put(offset, {opcode}, displacement(offset + 5, target));
    }
    uint8_t& at(uint32_t offset) { return page_[offset - kCodePage]; }
    uintptr_t base() const { return base_; }

private:
    int32_t displacement(uint32_t next, const void* target) {
        int64_t d = (int64_t)((uintptr_t)target - (base_ + next));
        EXPECT_TRUE(d == (int32_t)d) << "the stand-ins lie too far apart";
        return (int32_t)d;
    }
    void put(uint32_t offset, std::initializer_list<uint8_t> opcode, int32_t value) {
        size_t i = offset - kCodePage;
        for (uint8_t b : opcode) page_[i++] = b;
        memcpy(&page_[i], &value, 4);
    }
    std::vector<uint8_t> page_;
    uintptr_t base_;
};

TEST_F(SmoothDriver, OnlyTheKnownBuildsCodeGivesTheGamesFunctions) {
    struct Case {
        const char* name;
        void (*shape)(FakeCameraCode& code);
        bool copyFails, installed, found;
    } cases[] = {
        {"the known build", [](FakeCameraCode&) {}, false, true, true},
        {"no code page", [](FakeCameraCode&) {}, false, false, false},
        {"an unreadable code page", [](FakeCameraCode&) {}, true, true, false},
        {"a lea into another register", [](FakeCameraCode& c) { c.at(0x3CD654F + 2) = 0x0D; },
         false, true, false},
        {"a call where the end's jump is", [](FakeCameraCode& c) { c.at(0x3CD6587) = 0xE8; }, false,
         true, false},
        {"a jump where setFov's call is", [](FakeCameraCode& c) { c.at(0x3CD6668) = 0xE9; }, false,
         true, false},
        {"the first context check differs", [](FakeCameraCode& c) { c.lea(0x3CD67EF, &g_calls); },
         false, true, false},
        {"the second context check is missing", [](FakeCameraCode& c) { c.at(0x3CD664F) = 0x90; },
         false, true, false},
        {"the second begin check differs",
         [](FakeCameraCode& c) { c.relative(0x3CD6659, 0xE8, (void*)otherFunction); }, false, true,
         false},
        {"the first begin check is a jump", [](FakeCameraCode& c) { c.at(0x3CD67F9) = 0xE9; },
         false, true, false},
    };
    for (const Case& c : cases) {
        FakeCameraCode code;
        c.shape(code);
        if (c.installed)
            code.install(c.copyFails);
        else
            fakeSetRegions({});
        GameCameraFunctions found{};
        EXPECT_EQ(findGameCameraFunctions(code.base(), &found), c.found) << c.name;
        if (c.found) {
            EXPECT_EQ(found.context, &g_context);
            EXPECT_EQ(found.begin, &gameBegin);
            EXPECT_EQ(found.end, &gameEnd);
            EXPECT_EQ(found.setPosition, &gameSetPosition);
            EXPECT_EQ(found.setRotation, &gameSetRotation);
            EXPECT_EQ(found.setFov, &gameSetFov);
        } else {
            EXPECT_EQ(found.begin, nullptr) << c.name;
            EXPECT_EQ(found.context, nullptr) << c.name;
        }
    }
}

TEST_F(SmoothDriver, TheFirstCameraFindsTheFunctionsOnceAndSaysSo) {
    const std::string ready =
        "] camdrive: smooth camera driving ready (game camera functions found)\n";
    const std::string off =
        "] camdrive: the camera natives are not what build 1.0.2.1 has: smooth driving off\n";
    auto logSince = [](size_t mark) { return fakeReadPluginFile("Quillow.log").substr(mark); };

    struct Case {
        const char* name;
        bool image, knownCode;
        const std::string* line;
    } cases[] = {
        {"the known build", true, true, &ready},
        {"another build", true, false, &off},
        {"no game image", false, false, nullptr},
    };
    for (const Case& c : cases) {
        FakeCameraCode code;
        if (!c.knownCode) code.at(0x3CD6559) = 0xE9;
        code.install();
        resetSmoothDriver(nullptr, false);
        setUpSmoothDriver(c.image ? (const void*)code.base() : nullptr);
        size_t mark = fakeReadPluginFile("Quillow.log").size();
        smoothDriverSetHandle(-1);
        EXPECT_EQ(logSince(mark), "") << c.name << ": no camera, no search";
        smoothDriverSetHandle(1);
        smoothDriverSetHandle(-1);
        smoothDriverSetHandle(2);
        std::string log = logSince(mark);
        if (c.line) {
            EXPECT_NE(log.find(*c.line), std::string::npos) << c.name << "\n" << log;
            EXPECT_EQ(log.find("camdrive:"), log.rfind("camdrive:")) << c.name << ": once";
        } else {
            EXPECT_EQ(log, "") << c.name;
        }
        EXPECT_EQ(smoothDriverReady(), c.knownCode && c.image) << c.name;
    }
}

// --- The thread --------------------------------------------------------------------------------

TEST_F(SmoothDriver, TheThreadStartsWithTheFirstCameraAndStopsWithinAPass) {
    resetSmoothDriver(&kGame, true);
    int pins = fakePinCount();
    EXPECT_FALSE(smoothDriverRunning());
    smoothDriverSetHandle(1);
    EXPECT_TRUE(smoothDriverRunning());
    EXPECT_EQ(fakePinCount(), pins + 1) << "the module stays mapped under the thread";
    smoothDriverSetHandle(-1);
    smoothDriverSetHandle(2);
    EXPECT_EQ(fakePinCount(), pins + 1) << "one thread for the process";
    publishAt(100000, 0);
    for (int i = 0; i < 200 && kinds(takeCalls()).find('p') == std::string::npos; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(fakeTimerPeriodsHeld.load(), 1) << "the 1 ms timer while it runs";

    EXPECT_TRUE(smoothDriverStopAndWait(100));
    EXPECT_FALSE(smoothDriverRunning());
    EXPECT_EQ(fakeTimerPeriodsHeld.load(), 0) << "and given back";
    takeCalls();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(kinds(takeCalls()), "") << "no pass after the stop";
}

// The host may shut the plug-in down and start it again with the camera still
// up: the first publish after that drives it again, on the same camera. With
// no camera when it stopped, nothing starts.
TEST_F(SmoothDriver, AStopKeepsTheCameraAndTheNextPublishDrivesItAgain) {
    resetSmoothDriver(&kGame, true);
    smoothDriverSetHandle(7);
    ASSERT_TRUE(smoothDriverRunning());
    ASSERT_TRUE(smoothDriverStopAndWait(1000));
    publishAt(100000, 0);
    EXPECT_TRUE(smoothDriverRunning());
    std::vector<GameCall> calls;
    for (int i = 0; i < 2000 && kinds(calls).find('p') == std::string::npos; i++) {
        std::vector<GameCall> more = takeCalls();
        calls.insert(calls.end(), more.begin(), more.end());
        if (kinds(calls).find('p') == std::string::npos)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    size_t at = kinds(calls).find('p');
    ASSERT_NE(at, std::string::npos) << "the restarted thread writes the camera";
    EXPECT_EQ(calls[at].handle, 7);

    smoothDriverSetHandle(-1);
    ASSERT_TRUE(smoothDriverStopAndWait(1000));
    publishAt(100016, 1);
    EXPECT_FALSE(smoothDriverRunning()) << "no camera, no thread";
}

// The script publishes positions on a line (y = 2x, z = 3x + 1, fov = 50 + x / 100)
// as fast as it can while the thread runs, so that passes fall in the middle of
// publishes: every camera the game is given lies on that line, between a
// published tick and one span beyond it, all seven values of one pass from the
// same two ticks.
TEST_F(SmoothDriver, TheHandOverIsTornFreeWithBothThreadsRunning) {
    resetSmoothDriver(&kGame, true);
    rotationProbe.units = RotationUnitsDegrees;
    smoothDriverSetHandle(1);
    // Publishing runs until the thread has made enough passes, however slowly
    // a loaded machine lets it run; it waits a little for the passes when far
    // ahead of them, so the published values stay within a float's precision.
    constexpr int kPassesWanted = 100;
    constexpr size_t kPublishesPerPass = 8192;
    std::vector<float> published;
    published.reserve(kPassesWanted * kPublishesPerPass);
    g_positionsWritten = 0;
    uint64_t ms = 200000;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int i = 0; g_positionsWritten.load() < kPassesWanted; i++) {
        if ((i & 1023) == 0) {
            if (std::chrono::steady_clock::now() > deadline) break;
            // Not so long that the driver would take the script for stalled.
            for (int waited = 0; waited < 100 && published.size() >= (g_positionsWritten.load() + 1) *
                                                                         kPublishesPerPass;
                 waited++)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        float x = i * 0.2f + (i % 3) * 0.05f;  // uneven steps, well within the teleport limit
        published.push_back(x);
        ms += 5;  // a span the driver extrapolates over
        fakeSetTickMs(ms);
        smoothDriverSetPosition(x, 2 * x, 3 * x + 1);
        smoothDriverSetRotation(x / 10, 0, -x / 5);
        smoothDriverSetFov(50 + x / 100);
        smoothDriverPublish();
        fakeSetTickMs(ms + 3);  // passes between ticks extrapolate 3/5 of a span
    }
    ASSERT_TRUE(smoothDriverStopAndWait(100));

    std::vector<GameCall> calls = takeCalls();
    int passes = 0, offLine = 0, outside = 0, unbracketed = 0;
    std::string firstOutside;
    for (size_t i = 0; i + 4 < calls.size(); i++) {
        if (calls[i].kind != 'b' || calls[i + 1].kind != 'p') continue;
        const GameCall &p = calls[i + 1], &r = calls[i + 2], &f = calls[i + 3];
        ASSERT_EQ(r.kind, 'r');
        ASSERT_EQ(f.kind, 'f');
        passes++;
        float x = p.v[0];
        unbracketed += !p.bracketed || !r.bracketed || !f.bracketed;
        float tolerance = 1e-6f * std::fabs(x) + 1e-4f;
        bool onLine = std::fabs(p.v[1] - 2 * x) < 4 * tolerance &&
                      std::fabs(p.v[2] - (3 * x + 1)) < 6 * tolerance &&
                      std::fabs(r.v[0] - x / 10) < tolerance &&
                      std::fabs(r.v[2] + x / 5) < tolerance &&
                      std::fabs(f.v[0] - (50 + x / 100)) < 1e-3f;
        offLine += !onLine;
        // A tick at or below x whose span beyond it reaches x (a short span may
        // end below the one extrapolated from the tick before it).
        auto at = std::upper_bound(published.begin(), published.end(), x + tolerance);
        bool between = false;
        for (size_t k = (size_t)(at - published.begin()); k-- > 0 && !between;) {
            float step = k > 0 ? published[k] - published[k - 1] : 0;
            between = x <= published[k] + step + tolerance;
            if (published[k] + 1 < x) break;  // steps are below 1: no earlier tick reaches x
        }
        outside += !between;
        if (!between && outside <= 3) {
            size_t k = (size_t)(at - published.begin());
            firstOutside += " x " + std::to_string(x) + " after " +
                            (k > 0 ? std::to_string(published[k - 1]) : "none") + " before " +
                            (k < published.size() ? std::to_string(published[k]) : "none") + ";";
        }
    }
    ASSERT_GE(passes, kPassesWanted) << "the thread made passes meanwhile (60 s at most)";
    EXPECT_EQ(offLine, 0) << "of " << passes << " passes";
    EXPECT_EQ(outside, 0) << "of " << passes << " passes:" << firstOutside;
    EXPECT_EQ(unbracketed, 0);
}

}  // namespace
