// The IGCS Connector and the smooth camera driver with the real plug-in in the
// simulated game: a stand-in Connector drives a panorama and a multi-shot
// series from its own thread, and the stand-in game image's camera code
// records what the driver writes between script ticks. Named CameraInGame so
// they run alone: they use the menu as a user does.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "sim_camera_code.h"
#include "sim_connector.h"
#include "sim_game.h"
#include "sim_host.h"
#include "sim_world.h"
#include "support/game_in_test_win.h"

namespace {

void startWithCameraOn(const sim::GameOptions& base) {
    sim::GameOptions options = base;
    options.pluginFolder = sim::makeFreshFolder();
    ASSERT_NO_FATAL_FAILURE(startPluginInGame(options));
    tapAndStep(VK_F1);
    tapAndStep(VK_RIGHT);  // "Camera Mode": Off -> Free Camera
    tapAndStep(VK_F1);
    ASSERT_TRUE(framesUntil([] { return logHas("] freecam: camera 1 at"); }, 3000));
}

const sim::SimScriptCamera& liveCamera() { return *sim::scriptCamera(1); }

double seconds(int64_t counter) {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return (double)counter / (double)f.QuadPart;
}

// Runs the series while the game keeps its frames; each frame's camera is kept.
std::vector<sim::SimScriptCamera> framesOfSeries(const sim::ScreenshotSeries& series,
                                                 bool* sessionInBuffer, float* slowestTime) {
    std::vector<sim::SimScriptCamera> frames;
    *sessionInBuffer = false;
    *slowestTime = 1;
    EXPECT_TRUE(sim::runScreenshotSeries(series));
    framesUntil(
        [&] {
            frames.push_back(liveCamera());
            uint8_t buffer[84];
            sim::readConnectorBuffer(buffer);
            *sessionInBuffer = *sessionInBuffer || buffer[1] == 1;
            *slowestTime = std::min(*slowestTime, sim::world().timeScale);
            return sim::screenshotSeriesResult() >= 0;
        },
        10000);
    framesFor(200);
    return frames;
}

bool seen(const std::vector<sim::SimScriptCamera>& frames,
          const std::function<bool(const sim::SimScriptCamera&)>& match) {
    return std::any_of(frames.begin(), frames.end(), match);
}

}  // namespace

TEST(CameraInGame, IgcsToolsDriveAPanoramaAndAMultishotSeriesAndTheCameraComesBack) {
    sim::GameOptions options;
    options.loadConnector = true;
    ASSERT_NO_FATAL_FAILURE(startWithCameraOn(options));
    ASSERT_TRUE(
        framesUntil([] { return logHas("] IGCS: connected to the IGCS Connector\n"); }, 5000));
    EXPECT_EQ(sim::connectorConnects(), 1);
    framesFor(100);
    uint8_t buffer[84];
    sim::readConnectorBuffer(buffer);
    EXPECT_EQ(buffer[0], 1) << "the free camera is on";
    EXPECT_EQ(buffer[1], 0);
    float y;
    memcpy(&y, buffer + 12, 4);
    EXPECT_NEAR(y, liveCamera().position.y, 0.01f);

    const sim::SimScriptCamera before = liveCamera();
    bool sessionInBuffer;
    float slowest;
    sim::ScreenshotSeries panorama;  // four shots, a quarter radian each
    std::vector<sim::SimScriptCamera> frames = framesOfSeries(panorama, &sessionInBuffer, &slowest);
    EXPECT_EQ(sim::screenshotSeriesResult(), 0);
    EXPECT_EQ(sim::screenshotsTaken(), 4);
    EXPECT_TRUE(sessionInBuffer);
    EXPECT_LT(slowest, 0.5f) << "the session froze the world";
    for (int k = 1; k <= 4; k++)
        EXPECT_TRUE(seen(frames,
                         [&](const sim::SimScriptCamera& c) {
                             return std::fabs(c.rotation.z - (before.rotation.z + k * 14.3239f)) <
                                    0.05f;
                         }))
            << "shot " << k;
    EXPECT_NEAR(liveCamera().rotation.z, before.rotation.z, 0.01f) << "back after the session";
    EXPECT_EQ(sim::world().timeScale, 1.0f);

    // Three multi-shots from the start, half a metre to the side each, at FOV 35.
    sim::ScreenshotSeries multishot;
    multishot.panorama = false;
    multishot.shots = 3;
    multishot.side = 0.5f;
    multishot.fov = 35;
    frames = framesOfSeries(multishot, &sessionInBuffer, &slowest);
    EXPECT_EQ(sim::screenshotSeriesResult(), 0);
    for (int k = 1; k <= 3; k++)
        EXPECT_TRUE(seen(frames,
                         [&](const sim::SimScriptCamera& c) {
                             float dx = c.position.x - before.position.x,
                                   dy = c.position.y - before.position.y;
                             return std::fabs(std::sqrt(dx * dx + dy * dy) - 0.5f * k) < 0.01f &&
                                    c.fov == 35;
                         }))
            << "shot " << k << " from the start";
    const sim::SimScriptCamera& after = liveCamera();
    EXPECT_NEAR(after.position.x, before.position.x, 0.01f);
    EXPECT_NEAR(after.position.y, before.position.y, 0.01f);
    EXPECT_NEAR(after.position.z, before.position.z, 0.01f);
    EXPECT_EQ(after.fov, before.fov);
}

TEST(CameraInGame, TheSmoothDriverWritesTheGameCameraBetweenTicksAndRestsWhenTheyStop) {
    ASSERT_NO_FATAL_FAILURE(startWithCameraOn(sim::GameOptions{}));
    EXPECT_TRUE(logHas("] camdrive: smooth camera driving ready (game camera functions found)\n"));

    sim::clearCameraWrites();
    uint64_t framesBefore = sim::frameNumber();
    sim::pressKey('W');
    framesFor(1500);
    sim::releaseKey('W');
    uint64_t ticks = sim::frameNumber() - framesBefore;
    std::vector<sim::CameraWrite> writes = sim::cameraWrites();
    int positions = 0, unbracketed = 0, otherHandle = 0;
    float firstY = NAN, lastY = NAN;
    for (const sim::CameraWrite& w : writes) {
        unbracketed += !w.bracketed;
        otherHandle += w.handle != 1;
        if (w.kind != 'p') continue;
        positions++;
        if (std::isnan(firstY)) firstY = w.v[1];
        lastY = w.v[1];
    }
    EXPECT_GT(positions, (int)ticks) << "more writes than script ticks: between them";
    EXPECT_EQ(unbracketed, 0);
    EXPECT_EQ(otherHandle, 0);
    EXPECT_EQ(sim::cameraCodeFaults(), 0);
    EXPECT_GT(lastY - firstY, 5.0f) << "W flies north, and so does what the driver writes";

    // The script stops ticking: 0.3 s on the driver stops writing. Waited for
    // until no write came for a second (however slowly a loaded machine runs
    // the driver); the bound leaves room for a pass held up on its way.
    framesFor(100);
    LARGE_INTEGER stalled;
    QueryPerformanceCounter(&stalled);
    size_t seen = 0;
    for (DWORD quietSince = GetTickCount(), end = quietSince + 20000;
         GetTickCount() < end && GetTickCount() - quietSince < 1000; Sleep(20)) {
        size_t now = sim::cameraWrites().size();
        if (now != seen) seen = now, quietSince = GetTickCount();
    }
    writes = sim::cameraWrites();
    ASSERT_FALSE(writes.empty());
    double lastWrite = seconds(writes.back().counter) - seconds(stalled.QuadPart);
    EXPECT_LT(lastWrite, 0.3 + 0.5) << "the last write came " << lastWrite << " s into the stall";

    // The camera goes off: nothing is written for it any more.
    tapAndStep(VK_F1);
    tapAndStep(VK_LEFT);
    tapAndStep(VK_F1);
    ASSERT_TRUE(framesUntil([] { return logHas("] freecam: off\n"); }, 3000));
    sim::clearCameraWrites();
    framesFor(300);
    EXPECT_TRUE(sim::cameraWrites().empty());
}

TEST(CameraInGame, OnCodeOfAnotherBuildTheDriverStaysOffWithItsOneLine) {
    sim::GameOptions options;
    options.cameraCode = sim::CameraCodeOtherContext;
    ASSERT_NO_FATAL_FAILURE(startWithCameraOn(options));
    sim::clearCameraWrites();
    framesFor(500);
    EXPECT_TRUE(logHas(
        "] camdrive: the camera natives are not what build 1.0.2.1 has: smooth driving off\n"));
    EXPECT_TRUE(sim::cameraWrites().empty());
    EXPECT_TRUE(framesUntil([] { return liveCamera().alive; }, 100)) << "the camera works per tick";
}

// The host shuts the plug-in down at a moment it runs no natives, so nothing
// can be given back, and starts it again: the camera is still up, and the
// smooth driver drives it again between the ticks.
TEST(CameraInGame, AReInitWithTheCameraUpDrivesSmoothlyAgain) {
    ASSERT_NO_FATAL_FAILURE(startWithCameraOn(sim::GameOptions{}));
    framesFor(300);
    sim::setNativesAvailable(false);
    sim::pluginShutdown(sim::hostApi());
    sim::setNativesAvailable(true);
    EXPECT_TRUE(sim::hostLogContains(
        "[Quillow] shutdown without natives: the game is given back at the next start"));
    VisePluginInfo info{};
    ASSERT_EQ(sim::pluginInit(sim::hostApi(), &info), 0);
    ASSERT_TRUE(sim::world().renderScriptCams) << "the camera is still up";

    sim::clearCameraWrites();
    uint64_t framesBefore = sim::frameNumber();
    sim::pressKey('W');
    framesFor(1000);
    sim::releaseKey('W');
    uint64_t ticks = sim::frameNumber() - framesBefore;
    int positions = 0;
    for (const sim::CameraWrite& w : sim::cameraWrites()) positions += w.kind == 'p';
    EXPECT_GT(positions, (int)ticks) << "the driver writes between the ticks again";
}
