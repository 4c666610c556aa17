// Rendering a sequence to image files in the simulated game, with the
// stand-in capture add-on on the other side of the capture channel: authored
// with K, started from the Render to Images page, and the files read back.
// Runs alone (RUN_SERIAL): it sends input.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sim_capture.h"
#include "sim_game.h"
#include "sim_host.h"
#include "sim_input.h"
#include "sim_world.h"
#include "support/game_in_test_win.h"

namespace {

constexpr int kWidth = 480, kHeight = 270;

// A new game with the capture add-on and these [Render] settings; Camera
// Sequence from the menu and two keyframes 2 s apart, metres from each other.
// The view the first was captured from goes to *first when given. Use inside
// ASSERT_NO_FATAL_FAILURE.
void authorTwoKeyframes(const char* renderSettings, sim::SimView* first = nullptr) {
    std::string folder = sim::makeFreshFolder();
    std::ofstream(folder + "Quillow.ini") << "[Render]\r\n" << renderSettings;
    sim::GameOptions options;
    options.pluginFolder = folder;
    options.captureAddon = true;
    options.width = kWidth;
    options.height = kHeight;
    ASSERT_NO_FATAL_FAILURE(startPluginInGame(options));
    tapAndStep(VK_F1);
    tapAndStep(VK_LEFT);  // "Camera Mode": Off -> Camera Sequence (the choice wraps)
    ASSERT_TRUE(framesUntil([] { return logHas("] freecam: camera 1 at"); }, 2000));
    tapAndStep(VK_F1);
    tapAndStep('K');
    if (first) *first = sim::renderingView();
    sim::pressKey('D');  // sideways: the camera stays above the ground
    framesFor(600);
    sim::releaseKey('D');
    framesFor(150);
    tapAndStep('K');
}

// The two keyframes, then Render to Images' "Start Render".
void startRenderOfTwoKeyframes(const char* renderSettings) {
    ASSERT_NO_FATAL_FAILURE(authorTwoKeyframes(renderSettings));
    // The root page's cursor wraps upwards from "Camera Mode": Appearance,
    // World & Scene, then Render to Images; on that page up from its first
    // row is its last, "Start Render".
    tapAndStep(VK_F1);
    for (int i = 0; i < 3; i++) tapAndStep(VK_UP);
    tapAndStep(VK_RETURN);
    tapAndStep(VK_UP);
    tapAndStep(VK_RETURN);
}

std::string captures() { return sim::pluginFolder() + "Quillow_Captures\\render_0001\\"; }

std::vector<std::string> imagesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The frames a camera.json lists; it must give the images' size.
int trackFrames(int width, int height,
                const char* file = "Quillow_Captures\\render_0001\\camera.json") {
    std::string text = sim::readPluginFile(file);
    char size[64];
    snprintf(size, sizeof size, "\"imageWidth\": %d,\n  \"imageHeight\": %d,", width, height);
    EXPECT_NE(text.find(size), std::string::npos) << text.substr(0, 400);
    int frames = 0;
    for (size_t at = text.find("{\"frame\": "); at != std::string::npos;
         at = text.find("{\"frame\": ", at + 1))
        frames++;
    return frames;
}

struct Picture {
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
};

Picture decode(const std::string& path) {
    Picture p;
    EXPECT_TRUE(sim::readImageFile(path.c_str(), p.pixels, &p.width, &p.height)) << path;
    return p;
}

// The share of pixels of the world's view (without the sim's text lines at
// the top and bottom, which change every frame) that differ between a and b.
double changedShare(const Picture& a, const Picture& b) {
    if (a.width != b.width || a.height != b.height || a.pixels.empty()) return 0;
    int changed = 0, total = 0;
    for (int y = 32; y < a.height - 32; y++)
        for (int x = 0; x < a.width; x++) {
            uint32_t p = a.pixels[(size_t)y * a.width + x], q = b.pixels[(size_t)y * a.width + x];
            int d = 0;
            for (int c = 0; c < 24; c += 8) d += std::abs((int)((p >> c) & 255) - (int)((q >> c) & 255));
            changed += d > 24;
            total++;
        }
    return (double)changed / total;
}

}  // namespace

TEST(RenderInGame, TwoSecondsAtFiveFpsWriteTenImagesOfTheMovingView) {
    ASSERT_NO_FATAL_FAILURE(startRenderOfTwoKeyframes("Fps=5\r\nFlushFrames=1\r\n"));
    ASSERT_TRUE(framesUntil([] { return logHas("] render: done, 10 frames ("); }, 60000))
        << sim::readPluginFile("Quillow.log");
    EXPECT_TRUE(logHas("] render: 10 frames at 5 fps (0.00..2.00 s, speed 1.00), blur 1, png -> "));

    // Beside the images, the camera of each.
    std::vector<std::string> expected{"camera.chan", "camera.json"};
    for (int k = 0; k < 10; k++) {
        char name[32];
        snprintf(name, sizeof name, "frame_%06d.png", k);
        expected.push_back(name);
    }
    ASSERT_EQ(imagesIn(captures()), expected);
    EXPECT_EQ(trackFrames(kWidth, kHeight), 10);
    std::vector<Picture> pictures;
    for (size_t k = 2; k < expected.size(); k++)
        pictures.push_back(decode(captures() + expected[k]));
    for (const Picture& p : pictures) {
        EXPECT_EQ(p.width, kWidth);
        EXPECT_EQ(p.height, kHeight);
    }
    // The camera flies between the keyframes: every image shows it elsewhere.
    for (size_t k = 1; k < pictures.size(); k++)
        EXPECT_GT(changedShare(pictures[k - 1], pictures[k]), 0.01) << "frame " << k;
    EXPECT_GT(changedShare(pictures.front(), pictures.back()), 0.2);

    // Afterwards the world runs at its own speed again.
    framesFor(200);
    EXPECT_FLOAT_EQ(sim::world().timeScale, 1.0f);
}

TEST(RenderInGame, TheAddOnGoingAwayMidRenderStopsItAndKeepsTheImagesWritten) {
    ASSERT_NO_FATAL_FAILURE(
        startRenderOfTwoKeyframes("Fps=5\r\nFlushFrames=0\r\nBlurSamples=2\r\nFormat=1\r\n"));
    ASSERT_TRUE(framesUntil(
        [] {
            if (sim::captureImagesWritten() >= 3) sim::unloadCaptureAddon();
            return !sim::captureAddonLoaded();
        },
        30000));
    // 300 ticks without an answer.
    ASSERT_TRUE(framesUntil([] { return logHas("] render: add-on stopped answering at frame 3\n"); },
                            30000))
        << sim::readPluginFile("Quillow.log");
    EXPECT_TRUE(logHas("blur 2, jpg -> "));
    std::vector<std::string> images = imagesIn(captures());
    ASSERT_EQ(images, (std::vector<std::string>{"camera.chan", "camera.json", "frame_000000.jpg",
                                                "frame_000001.jpg", "frame_000002.jpg"}));
    EXPECT_EQ(trackFrames(kWidth, kHeight), 3) << "the frames whose images were saved";
    Picture first = decode(captures() + images[2]), last = decode(captures() + images[4]);
    EXPECT_EQ(first.width, kWidth);
    EXPECT_GT(changedShare(first, last), 0.01);
    framesFor(200);
    EXPECT_FLOAT_EQ(sim::world().timeScale, 1.0f);
}

TEST(RenderInGame, ExportCameraTrackWritesTheFramesARenderWouldTake) {
    sim::SimView first{};
    ASSERT_NO_FATAL_FAILURE(authorTwoKeyframes("Fps=5\r\n", &first));
    // Up four rows from "Camera Mode" to Sequences; up from its first row to
    // its last, "Export Camera Track".
    tapAndStep(VK_F1);
    for (int i = 0; i < 4; i++) tapAndStep(VK_UP);
    tapAndStep(VK_RETURN);
    tapAndStep(VK_UP);
    tapAndStep(VK_RETURN);
    ASSERT_TRUE(framesUntil([] { return logHas("] render: camera track exported, 10 frames -> "); },
                            2000))
        << sim::readPluginFile("Quillow.log");
    const char* json = "Quillow_Exports\\Untitled\\camera.json";
    EXPECT_EQ(trackFrames(kWidth, kHeight, json), 10);
    std::string chan = sim::readPluginFile("Quillow_Exports\\Untitled\\camera.chan");
    EXPECT_EQ(std::count(chan.begin(), chan.end(), '\n'), 10) << chan;
    // Frame 0 is the first keyframe: where the camera stood when K took it.
    std::string text = sim::readPluginFile(json);
    size_t at = text.find("{\"frame\": 0, ");
    ASSERT_NE(at, std::string::npos) << text;
    double x = 0, y = 0, z = 0, fov = 0;
    ASSERT_EQ(sscanf(text.c_str() + at,
                     "{\"frame\": 0, \"time\": %*f, \"x\": %lf, \"y\": %lf, \"z\": %lf, "
                     "\"pitch\": %*f, \"yaw\": %*f, \"roll\": %*f, \"fov\": %lf}",
                     &x, &y, &z, &fov),
              4)
        << text.substr(at, 200);
    EXPECT_NEAR(x, first.position.x, 0.001);
    EXPECT_NEAR(y, first.position.y, 0.001);
    EXPECT_NEAR(z, first.position.z, 0.001);
    EXPECT_NEAR(fov, first.fov, 0.01);
    EXPECT_FALSE(std::filesystem::exists(sim::pluginFolder() + "Quillow_Captures\\render_0001"))
        << "nothing rendered";
}
