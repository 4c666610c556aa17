// The sandbox: the simulated game with Quillow loaded, in real time at 60 Hz
// until its window closes, or --headless for a fixed number of frames.
// --shot FILE opens the menu after a few frames and saves what the screen shows
// over the game window as a PNG once the frames have run; with --fly it instead
// switches the free camera on from the menu, closes it and flies back and up,
// looking down at the player, before the picture; with --sequence it switches
// to Camera Sequence, captures three keyframes with K while flying, plays
// them with P and takes the picture just after, the path still ahead; with
// --freeze it flies as --fly does and then freezes the world with F (the traffic stops);
// with --freeze-off it then also switches the camera off from the menu (the world runs again);
// with --info it switches the info overlay on from World & Scene, flies, and
// freezes the world; with --clips it records a drive of the parked car as a
// vehicle clip and plays it with a ghost, its path drawn beside it; with
// --render it authors two keyframes and opens the Render to Images page; with
// --rendering it starts the render there too and takes the picture while it runs;
// --sequences shows the Sequences page after its "Export Camera Track".
// With --pose-keyframes it captures three keyframes, undoes the last with Z and
// opens Pose Keyframes with the cursor on its Undo row.
// W, S, A and D drive the player's car while the game window gets them.
// --driver-report prints, at the end, how evenly the smooth camera driver's
// thread woke (the intervals between its position writes); --igcs loads the
// stand-in IGCS Connector.
// --in-car seats the player in the parked car; --waypoint X,Y sets a map waypoint
// (for Auto Drive).
// --reshade loads the stand-in ReShade with the HUD add-on before the plug-in:
// the menu is then drawn inside the game's picture and the HUD add-on can
// cancel the HUD's draws; --reshade-old is a ReShade that refuses both add-ons;
// --reshade-limited is ReShade's standard build: in-frame drawing, no HUD add-on.
// --capture puts the stand-in capture add-on in the game, so that Render to
// Images writes image files.
// --seconds N runs the window (or, with --headless, the frames) in real time
// for N seconds and --stop-file FILE ends the run early once FILE exists: how the phone tests keep the game running
// while a browser or a node client talks to the plug-in. In that run
// --key-file FILE presses the keys FILE names (virtual-key codes in decimal,
// one after the other) and deletes it, and --camera-log FILE
// appends a line per frame with the wall-clock time (Unix ms) and the view the
// game renders ("ms x y z pitch roll yaw fov script"), for the phone tests to
// see where the camera went. --shot FILE --phone-page opens the Phone Camera
// page with the free camera on.
//   QuillowSim.exe [--headless] [--frames N] [--no-image] [--folder DIR]
//                  [--in-car] [--waypoint X,Y] [--seconds N] [--stop-file FILE]
//                  [--reshade | --reshade-old | --reshade-limited] [--capture] [--key-file FILE] [--camera-log FILE]
//                  [--shot FILE [--fly | --sequence | --freeze | --freeze-off | --info | --clips |
//                                --render | --rendering | --sequences | --phone-page | --pose-keyframes]]
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>
#include <cstdlib>
#include <cstring>

#include "sim_camera_code.h"
#include "sim_game.h"
#include "sim_host.h"
#include "sim_shot.h"
#include "sim_world.h"

static void sendKey(WORD vk, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    SendInput(1, &input, sizeof input);
}

struct ScriptedKey {
    int frame;
    WORD vk;
    bool up;
};

// The user's keys for a picture of the camera flown away from the player: the
// menu, "Camera Mode" to Free Camera, the menu closed, then S with Space held
// for half a second (back and up) and Down to look down at the player.
static const ScriptedKey kFlyKeys[] = {
    {20, VK_F1, false},   {24, VK_F1, true},   {40, VK_RIGHT, false}, {44, VK_RIGHT, true},
    {60, VK_F1, false},   {64, VK_F1, true},   {80, 'S', false},      {80, VK_SPACE, false},
    {110, 'S', true},     {110, VK_SPACE, true}, {112, VK_DOWN, false}, {130, VK_DOWN, true},
};
// A sequence authored and played: the menu, "Camera Mode" left to Camera
// Sequence, the menu closed; K where the camera came on, K after flying
// ahead and a little up, K after sliding right; Loop and Close Loop on the
// Playback Settings page; O back to the start, then P, and the picture a fifth of a second later,
// on the way to the second keyframe with the rest of the loop in front.
static const ScriptedKey kSequenceKeys[] = {
    {20, VK_F1, false},  {24, VK_F1, true},    {40, VK_LEFT, false}, {44, VK_LEFT, true},
    {60, VK_F1, false},  {64, VK_F1, true},    {80, 'K', false},     {84, 'K', true},
    {100, 'W', false},   {100, VK_SPACE, false}, {106, VK_SPACE, true}, {130, 'W', true},
    {150, 'K', false},   {154, 'K', true},     {170, 'D', false},    {190, 'D', true},
    {220, 'K', false},   {224, 'K', true},
    // Playback Settings (the ninth row below Camera Mode): Loop on, Close Loop.
    {240, VK_F1, false}, {244, VK_F1, true},
    {250, VK_DOWN, false}, {254, VK_DOWN, true}, {258, VK_DOWN, false}, {262, VK_DOWN, true},
    {266, VK_DOWN, false}, {270, VK_DOWN, true}, {274, VK_DOWN, false}, {278, VK_DOWN, true},
    {282, VK_DOWN, false}, {286, VK_DOWN, true}, {290, VK_DOWN, false}, {294, VK_DOWN, true},
    {298, VK_DOWN, false}, {302, VK_DOWN, true}, {306, VK_DOWN, false}, {310, VK_DOWN, true},
    {316, VK_RETURN, false}, {320, VK_RETURN, true}, {326, VK_RETURN, false}, {330, VK_RETURN, true},
    {336, VK_DOWN, false}, {340, VK_DOWN, true}, {344, VK_DOWN, false}, {348, VK_DOWN, true},
    {354, VK_RETURN, false}, {358, VK_RETURN, true}, {364, VK_BACK, false}, {368, VK_BACK, true},
    {374, VK_F1, false}, {378, VK_F1, true},   {382, 'O', false},    {386, 'O', true},
    {394, 'P', false},   {398, 'P', true},     {406, 0, true},
};
// The fly keys, then F: the world freezes and the traffic stands still.
static const ScriptedKey kFreezeKeys[] = {
    {20, VK_F1, false},   {24, VK_F1, true},   {40, VK_RIGHT, false}, {44, VK_RIGHT, true},
    {60, VK_F1, false},   {64, VK_F1, true},   {80, 'S', false},      {80, VK_SPACE, false},
    {110, 'S', true},     {110, VK_SPACE, true}, {112, VK_DOWN, false}, {130, VK_DOWN, true},
    {150, 'F', false},    {154, 'F', true},
};
// The freeze keys, then the menu's "Camera Mode" back to Off: F's freeze goes
// with the camera and the traffic drives on.
static const ScriptedKey kFreezeOffKeys[] = {
    {20, VK_F1, false},   {24, VK_F1, true},   {40, VK_RIGHT, false}, {44, VK_RIGHT, true},
    {60, VK_F1, false},   {64, VK_F1, true},   {80, 'S', false},      {80, VK_SPACE, false},
    {110, 'S', true},     {110, VK_SPACE, true}, {112, VK_DOWN, false}, {130, VK_DOWN, true},
    {150, 'F', false},    {154, 'F', true},    {190, VK_F1, false},   {194, VK_F1, true},
    {210, VK_LEFT, false}, {214, VK_LEFT, true}, {230, VK_F1, false},  {234, VK_F1, true},
    {300, 0, true},
};
// The camera on, then World & Scene (sixth row down) and its "Show Info
// Overlay" (fifth row down) switched on, the menu closed, the camera flown
// back and up, and the world frozen.
static const ScriptedKey kInfoKeys[] = {
    {20, VK_F1, false},    {24, VK_F1, true},     {40, VK_RIGHT, false},  {44, VK_RIGHT, true},
    {60, VK_DOWN, false},  {64, VK_DOWN, true},   {70, VK_DOWN, false},   {74, VK_DOWN, true},
    {80, VK_DOWN, false},  {84, VK_DOWN, true},   {90, VK_DOWN, false},   {94, VK_DOWN, true},
    {100, VK_DOWN, false}, {104, VK_DOWN, true},  {106, VK_DOWN, false},  {108, VK_DOWN, true},
    {110, VK_RETURN, false}, {114, VK_RETURN, true},
    {130, VK_DOWN, false}, {134, VK_DOWN, true},  {140, VK_DOWN, false},  {144, VK_DOWN, true},
    {150, VK_DOWN, false}, {154, VK_DOWN, true},  {160, VK_DOWN, false},  {164, VK_DOWN, true},
    {170, VK_DOWN, false}, {174, VK_DOWN, true},  {180, VK_RETURN, false}, {184, VK_RETURN, true},
    {200, VK_F1, false},   {204, VK_F1, true},    {220, 'S', false},      {220, VK_SPACE, false},
    {250, 'S', true},      {250, VK_SPACE, true}, {252, VK_DOWN, false},  {270, VK_DOWN, true},
    {290, 'F', false},     {294, 'F', true},
};
// In the parked car: Camera Sequence, down to "Vehicle Clip" (the ninth row
// below Camera Mode), "Record Vehicle"; W away west, W and D into a right
// turn, then rolling to a stop; F1 stops the recording; the camera backs off and up and looks down; P plays
// the clip with a ghost in place of the car, which the game has taken away
// meanwhile, and the picture two seconds in.
static const ScriptedKey kClipKeys[] = {
    {20, VK_F1, false},    {24, VK_F1, true},     {40, VK_LEFT, false},   {44, VK_LEFT, true},
    {60, VK_DOWN, false},  {64, VK_DOWN, true},   {68, VK_DOWN, false},   {72, VK_DOWN, true},
    {76, VK_DOWN, false},  {80, VK_DOWN, true},   {84, VK_DOWN, false},   {88, VK_DOWN, true},
    {92, VK_DOWN, false},  {96, VK_DOWN, true},   {100, VK_DOWN, false},  {104, VK_DOWN, true},
    {108, VK_DOWN, false}, {112, VK_DOWN, true},  {116, VK_DOWN, false},  {120, VK_DOWN, true},
    {124, VK_DOWN, false}, {128, VK_DOWN, true},  {140, VK_RETURN, false}, {144, VK_RETURN, true},
    {160, VK_RETURN, false}, {164, VK_RETURN, true}, {175, 'W', false},  {215, 'D', false},
    {260, 'W', true},      {260, 'D', true},      {470, VK_F1, false},   {474, VK_F1, true},
    {480, 'S', false},     {480, VK_SPACE, false}, {500, 'S', true},     {500, VK_SPACE, true},
    {502, VK_DOWN, false}, {514, VK_DOWN, true},  {530, 'P', false},     {534, 'P', true},
    {650, 0, true},
};
// After the drive of kClipKeys the car is gone, as the game takes away cars
// nobody uses.
static void clipShotStep(int frame) {
    if (frame != 490) return;
    sim::world().entities[1].exists = false;
    sim::world().playerVehicle = 0;
}
// Camera Sequence, two keyframes with K (the second after sliding right), then
// the menu's cursor up three rows from the top (wrapping) to Render to Images.
static const ScriptedKey kRenderKeys[] = {
    {20, VK_F1, false},  {24, VK_F1, true},  {40, VK_LEFT, false}, {44, VK_LEFT, true},
    {60, VK_F1, false},  {64, VK_F1, true},  {80, 'K', false},     {84, 'K', true},
    {100, 'D', false},   {130, 'D', true},   {150, 'K', false},    {154, 'K', true},
    {170, VK_F1, false}, {174, VK_F1, true}, {180, VK_UP, false},  {184, VK_UP, true},
    {188, VK_UP, false}, {192, VK_UP, true}, {196, VK_UP, false},  {200, VK_UP, true},
    {206, VK_RETURN, false}, {210, VK_RETURN, true},
};
// The same, then "Start Render" (up from the page's first row): the picture
// is taken while the render runs.
static const ScriptedKey kRenderingKeys[] = {
    {20, VK_F1, false},  {24, VK_F1, true},  {40, VK_LEFT, false}, {44, VK_LEFT, true},
    {60, VK_F1, false},  {64, VK_F1, true},  {80, 'K', false},     {84, 'K', true},
    {100, 'D', false},   {130, 'D', true},   {150, 'K', false},    {154, 'K', true},
    {170, VK_F1, false}, {174, VK_F1, true}, {180, VK_UP, false},  {184, VK_UP, true},
    {188, VK_UP, false}, {192, VK_UP, true}, {196, VK_UP, false},  {200, VK_UP, true},
    {206, VK_RETURN, false}, {210, VK_RETURN, true}, {220, VK_UP, false}, {224, VK_UP, true},
    {230, VK_RETURN, false}, {234, VK_RETURN, true}, {300, 0, true},
};
// The same two keyframes, then up four rows from the top to Sequences, up
// once more from its first row (wrapping) to its last, "Export Camera Track",
// which writes the track: the picture shows the row and the message.
static const ScriptedKey kSequencesKeys[] = {
    {20, VK_F1, false},  {24, VK_F1, true},  {40, VK_LEFT, false}, {44, VK_LEFT, true},
    {60, VK_F1, false},  {64, VK_F1, true},  {80, 'K', false},     {84, 'K', true},
    {100, 'D', false},   {130, 'D', true},   {150, 'K', false},    {154, 'K', true},
    {170, VK_F1, false}, {174, VK_F1, true}, {180, VK_UP, false},  {184, VK_UP, true},
    {188, VK_UP, false}, {192, VK_UP, true}, {196, VK_UP, false},  {200, VK_UP, true},
    {204, VK_UP, false}, {208, VK_UP, true}, {214, VK_RETURN, false}, {218, VK_RETURN, true},
    {228, VK_UP, false}, {232, VK_UP, true}, {240, VK_RETURN, false}, {244, VK_RETURN, true},
    {260, 0, true},
};
// Camera Sequence, three keyframes with K (after sliding right, after flying
// ahead), Z undoing the third; the menu, six rows down to "Pose Keyframes" and
// in, and the cursor up (wrapping) past Redo to Undo.
static const ScriptedKey kPoseKeyframesKeys[] = {
    {20, VK_F1, false},    {24, VK_F1, true},     {40, VK_LEFT, false},   {44, VK_LEFT, true},
    {60, VK_F1, false},    {64, VK_F1, true},     {80, 'K', false},       {84, 'K', true},
    {100, 'D', false},     {130, 'D', true},      {150, 'K', false},      {154, 'K', true},
    {170, 'W', false},     {200, 'W', true},      {220, 'K', false},      {224, 'K', true},
    {240, 'Z', false},     {244, 'Z', true},      {260, VK_F1, false},    {264, VK_F1, true},
    {270, VK_DOWN, false}, {274, VK_DOWN, true},  {278, VK_DOWN, false},  {282, VK_DOWN, true},
    {286, VK_DOWN, false}, {290, VK_DOWN, true},  {294, VK_DOWN, false},  {298, VK_DOWN, true},
    {302, VK_DOWN, false}, {306, VK_DOWN, true},  {310, VK_DOWN, false},  {314, VK_DOWN, true},
    {320, VK_RETURN, false}, {324, VK_RETURN, true}, {334, VK_UP, false}, {338, VK_UP, true},
    {342, VK_UP, false},   {346, VK_UP, true},
};
static const ScriptedKey kMenuKeys[] = {{20, VK_F1, false}, {24, VK_F1, true}};
// The menu, "Camera Mode" to Free Camera, five rows down to "Phone Camera" and in.
static const ScriptedKey kPhonePageKeys[] = {
    {20, VK_F1, false},   {24, VK_F1, true},   {40, VK_RIGHT, false}, {44, VK_RIGHT, true},
    {60, VK_DOWN, false}, {64, VK_DOWN, true}, {70, VK_DOWN, false},  {74, VK_DOWN, true},
    {80, VK_DOWN, false}, {84, VK_DOWN, true}, {90, VK_DOWN, false},  {94, VK_DOWN, true},
    {100, VK_DOWN, false}, {104, VK_DOWN, true}, {110, VK_RETURN, false}, {114, VK_RETURN, true},
};

enum ShotScript {
    ShotMenu, ShotFly, ShotSequence, ShotFreeze, ShotFreezeOff, ShotInfo, ShotClips, ShotRender,
    ShotRendering, ShotSequences,
    ShotPhonePage,
    ShotPoseKeyframes
};

static FILE* g_cameraLog;
static const char* g_keyFile;
static ScriptedKey g_keys[64];  // pressed and released as their frames come
static int g_keyCount;

// Wall-clock milliseconds since 1970, as node's Date.now() counts them.
static double unixMs() {
    FILETIME t;
    GetSystemTimePreciseAsFileTime(&t);
    const ULONGLONG ticks = ((ULONGLONG)t.dwHighDateTime << 32) | t.dwLowDateTime;  // 100 ns since 1601
    return (double)(ticks - 116444736000000000ULL) / 10000.0;
}

// Every 10 frames: the keys of the key file, 10 frames apart, each held for 4.
static void readKeyFile(int n) {
    FILE* f = fopen(g_keyFile, "r");
    if (!f) return;
    int vk, at = n + 2;
    g_keyCount = 0;
    while (g_keyCount + 2 <= (int)(sizeof g_keys / sizeof *g_keys) && fscanf(f, "%d", &vk) == 1) {
        g_keys[g_keyCount++] = ScriptedKey{at, (WORD)vk, false};
        g_keys[g_keyCount++] = ScriptedKey{at + 4, (WORD)vk, true};
        at += 10;
    }
    fclose(f);
    DeleteFileA(g_keyFile);
    // The keys are the user's at this game: another game of another test
    // running meanwhile must not take them for its own.
    SetForegroundWindow((HWND)sim::gameWindow());
}

static void eachRealTimeFrame(int n) {
    if (g_keyFile && n % 10 == 0) readKeyFile(n);
    for (int k = 0; k < g_keyCount; k++)
        if (g_keys[k].frame == n) sendKey(g_keys[k].vk, g_keys[k].up);
    if (g_cameraLog) {
        const sim::SimView v = sim::renderingView();
        fprintf(g_cameraLog, "%.3f %.4f %.4f %.4f %.4f %.4f %.4f %.3f %d\n", unixMs(), v.position.x,
                v.position.y, v.position.z, v.rotation.x, v.rotation.y, v.rotation.z, v.fov,
                v.scriptCamera ? 1 : 0);
        fflush(g_cameraLog);
    }
}

// Real-time frames with the scripted keys, then the picture.
// The intervals between the driver's passes (one position write each).
static void reportDriverWakeUps() {
    std::vector<sim::CameraWrite> writes = sim::cameraWrites();
    std::vector<double> gaps;
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    int64_t last = 0;
    for (const sim::CameraWrite& w : writes) {
        if (w.kind != 'p') continue;
        if (last) gaps.push_back((double)(w.counter - last) * 1000.0 / (double)frequency.QuadPart);
        last = w.counter;
    }
    if (gaps.size() < 2) {
        printf("sim: the smooth camera driver made %zu passes\n", gaps.size());
        return;
    }
    std::sort(gaps.begin(), gaps.end());
    double sum = 0;
    for (double g : gaps) sum += g;
    double mean = sum / gaps.size(), spread = 0;
    for (double g : gaps) spread += (g - mean) * (g - mean);
    auto at = [&](double q) { return gaps[(size_t)(q * (gaps.size() - 1))]; };
    printf("sim: driver wake-ups: %zu intervals, mean %.3f ms, sd %.3f ms, median %.3f, p95 %.3f, "
           "p99 %.3f, min %.3f, max %.3f ms\n",
           gaps.size(), mean, std::sqrt(spread / gaps.size()), at(0.5), at(0.95), at(0.99),
           gaps.front(), gaps.back());
}

static int takeShot(const char* path, int frames, ShotScript script) {
    const ScriptedKey* keys = kMenuKeys;
    int keyCount = 2;
    if (script == ShotFly) {
        keys = kFlyKeys;
        keyCount = (int)(sizeof kFlyKeys / sizeof *kFlyKeys);
    } else if (script == ShotFreeze) {
        keys = kFreezeKeys;
        keyCount = (int)(sizeof kFreezeKeys / sizeof *kFreezeKeys);
    } else if (script == ShotFreezeOff) {
        keys = kFreezeOffKeys;
        keyCount = (int)(sizeof kFreezeOffKeys / sizeof *kFreezeOffKeys);
    } else if (script == ShotInfo) {
        keys = kInfoKeys;
        keyCount = (int)(sizeof kInfoKeys / sizeof *kInfoKeys);
    } else if (script == ShotRender) {
        keys = kRenderKeys;
        keyCount = (int)(sizeof kRenderKeys / sizeof *kRenderKeys);
    } else if (script == ShotRendering) {
        keys = kRenderingKeys;
        keyCount = (int)(sizeof kRenderingKeys / sizeof *kRenderingKeys);
    } else if (script == ShotSequences) {
        keys = kSequencesKeys;
        keyCount = (int)(sizeof kSequencesKeys / sizeof *kSequencesKeys);
    } else if (script == ShotPhonePage) {
        keys = kPhonePageKeys;
        keyCount = (int)(sizeof kPhonePageKeys / sizeof *kPhonePageKeys);
    } else if (script == ShotPoseKeyframes) {
        keys = kPoseKeyframesKeys;
        keyCount = (int)(sizeof kPoseKeyframesKeys / sizeof *kPoseKeyframesKeys);
    } else if (script == ShotSequence) {
        keys = kSequenceKeys;
        keyCount = (int)(sizeof kSequenceKeys / sizeof *kSequenceKeys);
        frames = keys[keyCount - 1].frame;  // the picture while it plays, not after
    } else if (script == ShotClips) {
        keys = kClipKeys;
        keyCount = (int)(sizeof kClipKeys / sizeof *kClipKeys);
        frames = keys[keyCount - 1].frame;
        sim::world().playerVehicle = sim::world().entities[1].id;  // in the parked car
    }
    int lastKey = keys[keyCount - 1].frame;
    if (script != ShotSequence && script != ShotClips && frames < lastKey + 30)
        frames = lastKey + 30;
    for (int n = 1; n <= frames; n++) {
        if (script == ShotClips) clipShotStep(n);
        for (int k = 0; k < keyCount; k++)
            if (keys[k].frame == n && keys[k].vk) sendKey(keys[k].vk, keys[k].up);
        if (!sim::stepFrame()) return 1;
        Sleep(16);
    }
    // The overlay thread paints on its own time (its first text can take a while
    // on a fresh Wine prefix): wait for its window to show. Drawn inside the
    // game's picture through ReShade, there is none to wait for.
    HWND overlay = nullptr;
    bool inFrame = sim::reshadeLastFrame().overlayTexts > 0;
    for (int waited = 0; waited < 10000 && !inFrame; waited += 16) {
        overlay = FindWindowW(L"QuillowOverlay", nullptr);
        if (overlay && IsWindowVisible(overlay)) break;
        if (!sim::stepFrame()) return 1;
        Sleep(16);
    }
    if (!inFrame && (!overlay || !IsWindowVisible(overlay)))
        fprintf(stderr, "sim: the overlay is not showing\n");
    for (int n = 0; n < 10; n++) {  // a few more frames for its last paint
        sim::stepFrame();
        Sleep(16);
    }
    if (!sim::saveScreenOverClientPng(sim::gameWindow(), path)) {
        fprintf(stderr, "sim: cannot save the screenshot to %s\n", path);
        return 1;
    }
    printf("sim: screenshot saved to %s\n", path);
    return 0;
}

int main(int argc, char** argv) {
    sim::GameOptions options;
    bool headless = false;
    int frames = 0;
    const char* shot = nullptr;
    const char* stopFile = nullptr;
    ShotScript script = ShotMenu;
    bool inCar = false, hasWaypoint = false, driverReport = false;
    bool realTime = false;  // --seconds: headless runs keep to 60 frames a second too
    bool ownProjection = false;  // the game's world-to-screen never answers: the plug-in's own takes over
    sim::SimVec waypoint{};
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "--headless")) {
            headless = true;
        } else if (!strcmp(argv[i], "--frames") && i + 1 < argc) {
            frames = atoi(argv[++i]);
        } else if (!strcmp(argv[i], "--no-image")) {
            options.plantImage = false;
        } else if (!strcmp(argv[i], "--folder") && i + 1 < argc) {
            options.pluginFolder = argv[++i];
        } else if (!strcmp(argv[i], "--shot") && i + 1 < argc) {
            shot = argv[++i];
        } else if (!strcmp(argv[i], "--fly")) {
            script = ShotFly;
        } else if (!strcmp(argv[i], "--sequence")) {
            script = ShotSequence;
        } else if (!strcmp(argv[i], "--freeze")) {
            script = ShotFreeze;
        } else if (!strcmp(argv[i], "--freeze-off")) {
            script = ShotFreezeOff;
        } else if (!strcmp(argv[i], "--phone-page")) {
            script = ShotPhonePage;
        } else if (!strcmp(argv[i], "--key-file") && i + 1 < argc) {
            g_keyFile = argv[++i];
        } else if (!strcmp(argv[i], "--camera-log") && i + 1 < argc) {
            g_cameraLog = fopen(argv[++i], "w");
        } else if (!strcmp(argv[i], "--info")) {
            script = ShotInfo;
        } else if (!strcmp(argv[i], "--reshade")) {
            options.reshade = sim::ReShadePresent;
        } else if (!strcmp(argv[i], "--reshade-old")) {
            options.reshade = sim::ReShadeOldApi;
        } else if (!strcmp(argv[i], "--reshade-limited")) {
            options.reshade = sim::ReShadeLimited;
        } else if (!strcmp(argv[i], "--clips")) {
            script = ShotClips;
        } else if (!strcmp(argv[i], "--render")) {
            script = ShotRender;
        } else if (!strcmp(argv[i], "--rendering")) {
            script = ShotRendering;
        } else if (!strcmp(argv[i], "--sequences")) {
            script = ShotSequences;
        } else if (!strcmp(argv[i], "--pose-keyframes")) {
            script = ShotPoseKeyframes;
        } else if (!strcmp(argv[i], "--driver-report")) {
            driverReport = true;
        } else if (!strcmp(argv[i], "--igcs")) {
            options.loadConnector = true;
        } else if (!strcmp(argv[i], "--in-car")) {
            inCar = true;
        } else if (!strcmp(argv[i], "--waypoint") && i + 1 < argc &&
                   sscanf(argv[i + 1], "%f,%f", &waypoint.x, &waypoint.y) == 2) {
            hasWaypoint = true;
            i++;
        } else if (!strcmp(argv[i], "--seconds") && i + 1 < argc) {
            frames = atoi(argv[++i]) * 60;
            realTime = true;
        } else if (!strcmp(argv[i], "--stop-file") && i + 1 < argc) {
            stopFile = argv[++i];
        } else if (!strcmp(argv[i], "--capture")) {
            options.captureAddon = true;
        } else if (!strcmp(argv[i], "--own-projection")) {
            ownProjection = true;
        } else {
            fprintf(stderr, "usage: QuillowSim [--headless] [--frames N] [--no-image] [--folder DIR] "
                            "[--driver-report] [--igcs] [--in-car] [--waypoint X,Y] [--seconds N] [--stop-file FILE] "
                            "[--reshade | --reshade-old | --reshade-limited] [--capture] [--own-projection] [--key-file FILE] [--camera-log FILE] "
                            "[--shot FILE [--fly | --sequence | --freeze | --freeze-off | --info | --clips | --render | --rendering | --sequences | --phone-page | --pose-keyframes]]\n");
            return 2;
        }
    }
    if (headless && frames <= 0) frames = 300;
    options.keyboardDrives = !shot || script == ShotClips;  // as a user drives
    if (!sim::startGame(options)) {
        fprintf(stderr, "sim: cannot create the game window (%lu)\n", GetLastError());
        return 1;
    }
    if (inCar) sim::world().playerVehicle = sim::world().entities[1].id;
    sim::world().worldToScreenFails = ownProjection;
    sim::world().waypointSet = hasWaypoint;
    sim::world().waypoint = waypoint;
    sim::setEchoHostLog(true);
    printf("sim: game image %s, plug-in folder %s\n",
           options.plantImage ? "planted" : "left out", sim::pluginFolder().c_str());
    int32_t status = sim::loadAndInitPlugin();
    printf("sim: vise_plugin_init returned %d\n", (int)status);
    fflush(stdout);
    if (status != 0) return 1;
    int result = 0;
    if (shot) {
        result = takeShot(shot, frames, script);
    } else if (headless && !realTime) {
        // --frames alone: as fast as the frames run, the stop file looked at every 10th.
        for (int i = 1; i <= frames && sim::stepFrame(); i++)
            if (stopFile && i % 10 == 0 && GetFileAttributesA(stopFile) != INVALID_FILE_ATTRIBUTES)
                break;
    } else {
        sim::runRealTime(frames, 60, stopFile, eachRealTimeFrame);
    }
    printf("sim: %llu frames run\n", (unsigned long long)sim::frameNumber());
    if (driverReport) reportDriverWakeUps();
    fflush(stdout);
    // As a host ends: the plug-in shut down and unloaded, then the process
    // leaves through the C runtime's exit like a game does.
    sim::stopGame();
    fflush(nullptr);
    return result;
}
