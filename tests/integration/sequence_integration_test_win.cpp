// A camera sequence authored in the simulated game the way a user does it:
// Camera Sequence from the menu, three keyframes captured with K at different
// places, played with P. Runs alone (RUN_SERIAL): it sends input.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sim_game.h"
#include "sim_host.h"
#include "sim_input.h"
#include "sim_world.h"
#include "support/game_in_test_win.h"

namespace {

void startPlugin(const std::string& folder = sim::makeFreshFolder()) {
    sim::GameOptions options;
    options.pluginFolder = folder;
    startPluginInGame(options);
}

void flyWith(int vk, int ms) {
    sim::pressKey(vk);
    framesFor(ms);
    sim::releaseKey(vk);
    framesFor(150);
}

float distance(sim::SimVec a, sim::SimVec b) {
    float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The closest any sent position came to p.
float closestApproach(const std::vector<sim::SimVec>& sent, sim::SimVec p) {
    float best = 1e9f;
    for (const sim::SimVec& s : sent) best = std::fmin(best, distance(s, p));
    return best;
}

// In a new game: Camera Sequence from the menu, the menu closed, and a keyframe
// captured with K at three places: where the camera came on, then 10+ m north,
// then east of that. Use inside ASSERT_NO_FATAL_FAILURE.
void captureThreeKeyframes(sim::SimVec (&places)[3]) {
    startPlugin();
    tapAndStep(VK_F1);
    tapAndStep(VK_LEFT);  // "Camera Mode": Off -> Camera Sequence (the choice wraps)
    ASSERT_TRUE(framesUntil([] { return logHas("] freecam: camera 1 at"); }, 2000));
    tapAndStep(VK_F1);  // closed: the keys belong to the camera
    for (int i = 0; i < 3; i++) {
        if (i == 1) flyWith('W', 500);
        if (i == 2) flyWith('D', 500);
        sim::clearNativeCalls();
        framesFor(100);
        std::vector<sim::SimVec> still = sentCameraPositions();
        ASSERT_FALSE(still.empty());
        places[i] = still.back();
        tapAndStep('K');
    }
}

}  // namespace

TEST(SequenceInGame, ThreeKeyframesCapturedWithKPlayAlongThePath) {
    sim::SimVec places[3];
    ASSERT_NO_FATAL_FAILURE(captureThreeKeyframes(places));
    ASSERT_GT(distance(places[0], places[1]), 5.0f);
    ASSERT_GT(distance(places[1], places[2]), 5.0f);

    // Keyframes at 0, 2 and 4 s: P plays them from the start to the end.
    sim::clearNativeCalls();
    tapAndStep('P');
    // Game time runs by frames, so a slow machine takes longer to reach the end.
    EXPECT_TRUE(framesUntil(
        [&] {
            std::vector<sim::SimVec> sent = sentCameraPositions();
            return !sent.empty() && distance(sent.back(), places[2]) < 0.01f;
        },
        20000));
    framesFor(300);
    std::vector<sim::SimVec> played = sentCameraPositions();
    ASSERT_GE(played.size(), 60u);
    EXPECT_LT(distance(played.front(), places[0]), 2.0f) << "starts at the first keyframe";
    EXPECT_LT(closestApproach(played, places[1]), 0.5f) << "passes the second";
    EXPECT_LT(distance(played.back(), places[2]), 0.05f) << "ends at the third";
    int between = 0;  // positions along the way, not only at the keyframes
    for (const sim::SimVec& p : played)
        if (distance(p, places[0]) > 1 && distance(p, places[1]) > 1 && distance(p, places[2]) > 1)
            between++;
    EXPECT_GT(between, 30);

    // At the end, P plays again from the start.
    sim::clearNativeCalls();
    tapAndStep('P');
    framesFor(1000);
    std::vector<sim::SimVec> again = sentCameraPositions();
    ASSERT_FALSE(again.empty());
    EXPECT_LT(closestApproach(again, places[0]), 2.0f) << "back at the start";
    sim::SimView view = sim::renderingView();
    EXPECT_TRUE(view.scriptCamera) << "the game renders the sequence camera";
}

// --- Saved, and played again after a restart ---------------------------------------

namespace {

void tapTimes(int vk, int times) {
    for (int i = 0; i < times; i++) tapAndStep(vk);
}

// P, then frames until the camera rests at `end`; the positions sent meanwhile.
std::vector<sim::SimVec> playToTheEnd(sim::SimVec end) {
    sim::clearNativeCalls();
    tapAndStep('P');
    framesUntil(
        [&] {
            std::vector<sim::SimVec> sent = sentCameraPositions();
            return !sent.empty() && distance(sent.back(), end) < 0.01f;
        },
        20000);
    framesFor(200);
    return sentCameraPositions();
}

void writePositions(const std::string& path, const std::vector<sim::SimVec>& positions) {
    std::ofstream out(path, std::ios::trunc);
    for (const sim::SimVec& p : positions) out << p.x << " " << p.y << " " << p.z << "\n";
}

std::vector<sim::SimVec> readPositions(const std::string& path) {
    std::vector<sim::SimVec> positions;
    std::ifstream in(path);
    sim::SimVec p;
    while (in >> p.x >> p.y >> p.z) positions.push_back(p);
    return positions;
}

// This test binary again, running only the named test, with the environment it is given.
bool runChildTest(const char* test, const std::string& folder, const std::string& output) {
    char exe[MAX_PATH];
    if (!GetModuleFileNameA(nullptr, exe, sizeof exe)) return false;
    std::string command = std::string("\"") + exe + "\" --gtest_filter=" + test;
    SetEnvironmentVariableA("QUILLOW_RESTART_FOLDER", folder.c_str());
    SetEnvironmentVariableA("QUILLOW_RESTART_OUTPUT", output.c_str());
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::vector<char> line(command.begin(), command.end());
    line.push_back(0);
    bool started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                  nullptr, &si, &pi);
    SetEnvironmentVariableA("QUILLOW_RESTART_FOLDER", nullptr);
    SetEnvironmentVariableA("QUILLOW_RESTART_OUTPUT", nullptr);
    if (!started) return false;
    DWORD waited = WaitForSingleObject(pi.hProcess, 90000);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    if (waited != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return waited == WAIT_OBJECT_0;
}

}  // namespace

// Authored and saved from the menu; then a new game process (a restart) with the
// same sequence files selects it on the Sequences page and plays it: the camera
// is sent along the same path.
TEST(SequenceInGame, ASavedSequencePlaysTheSameAfterARestart) {
    sim::SimVec places[3];
    ASSERT_NO_FATAL_FAILURE(captureThreeKeyframes(places));
    std::vector<sim::SimVec> first = playToTheEnd(places[2]);
    ASSERT_GE(first.size(), 60u);

    // Root page rows: Camera Mode, Capture Pose, Play, Stop, Scrub Time, Go to
    // Keyframe, Pose Keyframes, Effect Events, Playback Settings, Entity Lock,
    // Vehicle Clip, Phone Camera, Sequences; on Sequences: Teleport, New, Delete
    // Active, Save Sequence.
    tapAndStep(VK_F1);
    tapTimes(VK_DOWN, 12);
    tapAndStep(VK_RETURN);
    tapTimes(VK_DOWN, 3);
    tapAndStep(VK_RETURN);
    std::string saved = sim::pluginFolder() + "Quillow_Sequences\\Untitled.json";
    ASSERT_TRUE(framesUntil([&] { return std::filesystem::exists(saved); }, 2000)) << saved;

    // The restarted game has its own folder (this process holds the first
    // plug-in file loaded) with the same sequence files.
    std::string folder = sim::makeFreshFolder();
    std::filesystem::copy(sim::pluginFolder() + "Quillow_Sequences", folder + "Quillow_Sequences");
    std::string output = folder + "played.txt";
    ASSERT_TRUE(runChildTest("SequenceInGame.RestartedGamePlaysTheSavedSequence", folder, output));
    std::vector<sim::SimVec> again = readPositions(output);
    ASSERT_GE(again.size(), 60u) << "the restarted game played nothing";
    EXPECT_LT(distance(again.front(), first.front()), 0.01f);
    EXPECT_LT(distance(again.back(), first.back()), 0.01f);
    EXPECT_LT(closestApproach(again, places[1]), closestApproach(first, places[1]) + 0.05f);
    // Every position of the second run lies on the first run's path.
    float worst = 0;
    for (const sim::SimVec& p : again) worst = std::fmax(worst, closestApproach(first, p));
    EXPECT_LT(worst, 0.6f) << "between two frames of the first run at most";
}

// The second half of the test above, in its own process; skipped when run alone.
TEST(SequenceInGame, RestartedGamePlaysTheSavedSequence) {
    const char* folder = getenv("QUILLOW_RESTART_FOLDER");
    const char* output = getenv("QUILLOW_RESTART_OUTPUT");
    if (!folder || !output) GTEST_SKIP() << "run by ASavedSequencePlaysTheSameAfterARestart";
    startPlugin(folder);
    ASSERT_TRUE(logHas("] sequence: 1 read from"));
    tapAndStep(VK_F1);
    tapAndStep(VK_LEFT);  // Camera Sequence, on a new empty "Untitled 2"
    ASSERT_TRUE(framesUntil([] { return logHas("] freecam: camera 1 at"); }, 2000));
    // Root page without keyframes: Sequences is the twelfth row; on it the list
    // starts after Teleport, New, Delete Active, Save and Reload: "Untitled" first.
    tapTimes(VK_DOWN, 11);
    tapAndStep(VK_RETURN);
    tapTimes(VK_DOWN, 5);
    tapAndStep(VK_RETURN);
    tapAndStep(VK_F1);  // closed
    sim::clearNativeCalls();
    tapAndStep('P');
    // Until the camera rests: the same position sent 30 times in a row.
    framesUntil(
        [] {
            std::vector<sim::SimVec> sent = sentCameraPositions();
            if (sent.size() < 90) return false;
            for (size_t i = sent.size() - 30; i < sent.size(); i++)
                if (distance(sent[i], sent.back()) > 0.0001f) return false;
            return true;
        },
        20000);
    writePositions(output, sentCameraPositions());
}
