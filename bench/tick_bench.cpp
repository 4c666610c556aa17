// What the game pays per script tick: the script's own tick inside the frame
// callback's list hand-over, natives answered by a host that does nothing (their
// cost is the game's). Runs on the benchmark's thread, not on the script fiber.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

#include "alloc_count.h"
#include "bench_plugin.h"
#include "app/main_loop.h"
#include "app/plugin.h"
#include "camera/camera.h"
#include "camera/camera_settings.h"
#include "camera/flight.h"
#include "camera/rotation_units.h"
#include "camera/shake.h"
#include "clips/clips.h"
#include "core/log.h"
#include "core/platform.h"
#include "input/input.h"
#include "input/input_platform.h"
#include "input/pad.h"
#include "menu/menu.h"
#include "overlay/draw.h"
#include "overlay/inframe.h"
#include "sequence/markers.h"
#include "sequence/playback.h"
#include "sequence/sequence.h"
#include "sequence/sequence_settings.h"
#include "sim_host.h"
#include "sim_reshade_traps.h"
#include "support/fake_draw.h"
#include "support/fake_hud_addon.h"
#include "support/fake_input.h"
#include "support/fake_platform.h"
#include "world/time_weather.h"
#include "world/world_settings.h"
#include "world/world_speed.h"

namespace {

// --- A page of 20 rows ---------------------------------------------------------

struct {
    bool freeCamera = true, drone = false, acrobatic = false, handheld = true, hideHud = false;
    float speed = 12.5f, fov = 50.0f, shakeAmplitude = 0.35f, shakeFrequency = 1.2f;
    int smoothing = 4, followMode = 1, shakePreset = 2, recordHz = 30;
    double resetDeadline = 0;
} g_bench;

const char* const kFollowModes[] = {"Off", "Player", "Player's Vehicle"};
const char* const kShakePresets[] = {"None", "Walk", "Handheld", "Vehicle", "Earthquake"};

void subPage(MenuFrame& f) { f.subtitle = "Advanced"; }

// 20 rows, 17 of them selectable: more than the menu shows, so it scrolls.
void benchPage(MenuFrame& f) {
    f.subtitle = "Free Camera";
    f.header("Camera");
    f.toggle("Free Camera", g_bench.freeCamera,
             "Takes the view from the game and flies it with the keyboard, the mouse or the pad.");
    f.sliderFloat("Speed", g_bench.speed, 0.5f, 200.0f, 0.5f, "%.1f m/s",
                  "Flying speed in metres per second. Shift steps ten times faster; the mouse "
                  "wheel changes it while flying.");
    f.sliderFloat("Field of View", g_bench.fov, 5.0f, 130.0f, 1.0f, "%.0f deg",
                  "Vertical field of view of the free camera, in degrees.");
    f.sliderInt("Smoothing", g_bench.smoothing, 0, 10, 1, "%d",
                "How softly the camera follows the controls: 0 is direct, 10 glides.");
    f.choice("Follow", g_bench.followMode, kFollowModes, 3,
             "Keeps the camera's offset to the player or to the player's vehicle while it "
             "moves.");
    f.toggle("Drone Mode", g_bench.drone,
             "The camera keeps its momentum and slows down gently when the keys are let go.");
    f.toggle("Acrobatic Rotation", g_bench.acrobatic,
             "Rotates about the camera's own axes, so it can roll and loop freely.");
    f.header("Shake");
    f.choice("Shake Preset", g_bench.shakePreset, kShakePresets, 5,
             "A procedural handheld shake layered over the camera's motion.");
    f.sliderFloat("Shake Amplitude", g_bench.shakeAmplitude, 0.0f, 2.0f, 0.05f, "%.2f",
                  "How far the shake moves the camera; 0 turns it off.");
    f.sliderFloat("Shake Frequency", g_bench.shakeFrequency, 0.1f, 5.0f, 0.1f, "%.1f Hz",
                  "How fast the shake moves, in cycles per second.");
    f.toggle("Handheld Shake", g_bench.handheld,
             "Adds the shake while flying freely, not only during sequences.");
    f.header("");
    f.sliderInt("Record Rate", g_bench.recordHz, 10, 60, 5, "%d Hz",
                "How many keyframes per second a recorded take keeps.");
    f.toggle("Hide HUD", g_bench.hideHud, "Hides the game's HUD while the camera is on.");
    f.button("Save Settings", "Writes every setting to Quillow.ini next to the plug-in.",
             keyName(0x74));
    f.button("Reload Settings", "Reads Quillow.ini again and applies what it says.");
    f.confirmButton("Reset Camera", g_bench.resetDeadline,
                    "Puts speed, field of view, smoothing and shake back to their defaults.");
    f.link("Advanced", subPage, "Settings most users never need.");
}

// --- The world ----------------------------------------------------------------

// Once per process: the plug-in loaded, the bench page as the menu's root.
void setUpWorld() {
    static bool done = [] {
        loadPluginForBench();
        menuSetUpWithRoot(benchPage);
        return true;
    }();
    (void)done;
}

// One frame: the frame callback's hand-over around one script tick, whose steps
// are runTick's, in its order.
void frameWithTick() {
    clearOverlayList();
    runScriptTick();
    drawOverlayNotifications();
    publishOverlayList();
}

// Opening starts afresh: the bench page alone, its first row selected.
void setMenuOpen(bool open) {
    if (menuOpen() == open) return;
    if (open) menuSetUpWithRoot(benchPage);
    MenuInput in{};
    in.menuKeyPressed = true;
    clearOverlayList();
    menuTickWith(in, secondsSinceStart());
}

// A key pressed and released between two ticks, as the keyboard hook sees it.
void pressKey(int vk) {
    inputHookKeyboard((uint32_t)vk, false, false, false, true, platformTickMs());
    inputHookKeyboard((uint32_t)vk, true, false, false, true, platformTickMs());
}

// Enough ticks for every reused buffer to reach its working size.
void warmUp() {
    for (int i = 0; i < 200; i++) frameWithTick();
}

// Heap use of the timed loop: allocations per tick, and the growth of live
// bytes per tick, read when the menu stands as it stood when the loop began.
struct AllocMeter {
    AllocCount before = allocCountNow();
    AllocCount after{};
    void stop() { after = allocCountNow(); }
    void report(benchmark::State& state) const { report(state, after.liveBytes); }
    void report(benchmark::State& state, int64_t liveBytesInTheStartState) const {
        double ticks = state.iterations() ? (double)state.iterations() : 1.0;
        state.counters["allocs/tick"] = (double)(after.allocations - before.allocations) / ticks;
        state.counters["liveBytes/tick"] =
            (double)(liveBytesInTheStartState - before.liveBytes) / ticks;
    }
};

// --- Benchmarks -----------------------------------------------------------------

// The timed loop of whole frames, with its heap use and the list's size.
void timeFrames(benchmark::State& state) {
    AllocMeter meter;
    for (auto _ : state) frameWithTick();
    meter.stop();
    meter.report(state);
    state.counters["commands"] = (double)overlayBackList().size();
}

void BM_TickMenuClosed(benchmark::State& state) {
    setUpWorld();
    setMenuOpen(false);
    warmUp();
    if (!keyboardHookInstalled()) state.SkipWithError("the keyboard hook stand-in did not install");
    timeFrames(state);
}
BENCHMARK(BM_TickMenuClosed);

// Five notifications on screen (the clock stands still, so none expires).
void BM_TickMenuClosedNotifications(benchmark::State& state) {
    setUpWorld();
    setMenuOpen(false);
    overlayNotify("Sequence saved to Quillow_Sequences\\Harbour Chase.json");
    overlayNotify("Keyframe 12 added at 00:08.40");
    overlayNotify("Phone connected");
    overlayNotify("Weather: Thunderstorm");
    overlayNotify("Free camera on");
    warmUp();
    timeFrames(state);
    fakeAdvanceMs(5000);  // the notifications expire before the next benchmark
    frameWithTick();
}
BENCHMARK(BM_TickMenuClosedNotifications);

// The free camera on and flying forward with the menu closed: timing, input,
// the flight with its pushes, and the status line.
void BM_TickFreeCameraFlying(benchmark::State& state) {
    setUpWorld();
    setMenuOpen(false);
    rotationProbe.units = RotationUnitsDegrees;
    cameraOn();
    if (!freeCameraActive) state.SkipWithError("the camera did not come on");
    inputHookKeyboard('W', false, false, false, true, platformTickMs());
    warmUp();
    timeFrames(state);
    inputHookKeyboard('W', true, false, false, true, platformTickMs());
    cameraOff();
    frameWithTick();
}
BENCHMARK(BM_TickFreeCameraFlying);

// Warm-up, then the timed loop, with the wall clock moving 16 ms each frame:
// what a playhead on wall time needs.
void timeFramesOnTheClock(benchmark::State& state) {
    for (int i = 0; i < 200; i++) {
        fakeAdvanceMs(16);
        frameWithTick();
    }
    AllocMeter meter;
    for (auto _ : state) {
        fakeAdvanceMs(16);
        frameWithTick();
    }
    meter.stop();
    meter.report(state);
}

// A looping 100-keyframe spline sequence playing with the handheld shake on,
// the markers off (BM_TickSequenceMarkers100Keyframes measures them).
// The do-nothing host gives no game time, so the world is frozen and the
// playhead runs on the wall clock, which each frame moves by 16 ms.
void BM_TickSequencePlayingWithShake(benchmark::State& state) {
    setUpWorld();
    setMenuOpen(false);
    rotationProbe.units = RotationUnitsDegrees;
    setCameraMode(CameraModeSequence);
    Sequence& s = ensureSequence();
    s.poses.clear();
    for (int i = 0; i < 100; i++) {
        PoseKeyframe k;
        k.t = (float)i * 0.5f;
        k.x = (float)(i % 7) * 3.0f;
        k.y = (float)i * 2.0f;
        k.z = 10.0f + (float)(i % 3);
        k.yaw = (float)(i * 37 % 360) - 180.0f;
        k.ease = i % kEaseKindCount;
        k.path = PathSpline;
        s.poses.push_back(k);
    }
    s.loop = true;
    applyShakePreset(2);
    shakeSettings.enabled = true;
    setUserFreeze(WorldHolderFreezeRow, true);
    sequenceSettings.showMarkers = false;
    startPlayback();
    timeFramesOnTheClock(state);
    if (!isPlaying()) state.SkipWithError("the sequence stopped playing");
    stopPlayback();
    leaveCameraModes();
    setUserFreeze(WorldHolderFreezeRow, false);
    shakeSettings.enabled = false;
    sequenceSettings.showMarkers = true;
    frameWithTick();
}
BENCHMARK(BM_TickSequencePlayingWithShake);

// Sequence mode with a 100-keyframe spline sequence in view: markers, look
// ticks, labels, the path, time labels and ten events, drawn every tick; paused
// (0) and playing (1). The do-nothing host never places a point, so after its
// first 600 failures the own projection draws, from a camera at the origin
// looking north.
void BM_TickSequenceMarkers100Keyframes(benchmark::State& state) {
    setUpWorld();
    setMenuOpen(false);
    rotationProbe.units = RotationUnitsDegrees;
    setCameraMode(CameraModeSequence);
    Sequence& s = ensureSequence();
    s.poses.clear();
    s.events.clear();
    for (int i = 0; i < 100; i++) {
        PoseKeyframe k;
        k.t = (float)i * 0.7f;
        k.x = 6.0f * std::sin((float)i * 0.35f);
        k.y = 20.0f + (float)i * 1.2f;
        k.z = -2.0f + 2.0f * std::cos((float)i * 0.5f);
        k.yaw = (float)(i * 37 % 360) - 180.0f;
        k.path = PathSpline;
        s.poses.push_back(k);
    }
    for (int i = 0; i < 10; i++)
        s.events.push_back(EffectEvent{(float)i * 6.5f, i, 0.5f, i % 2 == 1});
    s.loop = true;  // not closed (its ends lie apart), so playing wraps and goes on
    bool playing = state.range(0) == 1;
    if (playing) startPlayback();
    setUserFreeze(WorldHolderFreezeRow, true);
    timeFramesOnTheClock(state);
    state.counters["commands"] = (double)overlayBackList().size();
    if (worldProjection.gameFailures < kGameProjectionTries)
        state.SkipWithError("the own projection did not take over");
    if (isPlaying() != playing) state.SkipWithError("playback did not stay as set");
    stopPlayback();
    leaveCameraModes();
    setUserFreeze(WorldHolderFreezeRow, false);
    frameWithTick();
}
BENCHMARK(BM_TickSequenceMarkers100Keyframes)->Arg(0)->Arg(1);
// The world steps all on while the camera flies: the world frozen by time scale,
// the clock held, two weathers blended, the player and the HUD hidden, and the
// info overlay drawn. The do-nothing host answers every reading with zeros, so
// the overlay names no weather and prints identifiers.
void BM_TickWorldStepsAllOn(benchmark::State& state) {
    setUpWorld();
    setMenuOpen(false);
    rotationProbe.units = RotationUnitsDegrees;
    cameraOn();
    if (!freeCameraActive) state.SkipWithError("the camera did not come on");
    inputHookKeyboard('W', false, false, false, true, platformTickMs());
    setUserFreeze(WorldHolderFreezeRow, true);
    timeWeather.pauseTimeOfDay = true;
    timeWeather.weatherMode = WeatherBlendTwo;
    applyWeatherMode();
    worldSettings.showInfoOverlay = true;
    warmUp();
    timeFrames(state);
    inputHookKeyboard('W', true, false, false, true, platformTickMs());
    worldSettings.showInfoOverlay = false;
    timeWeather.weatherMode = WeatherGameDecides;
    applyWeatherMode();
    timeWeather.pauseTimeOfDay = false;
    setUserFreeze(WorldHolderFreezeRow, false);
    cameraOff();
    frameWithTick();
}
BENCHMARK(BM_TickWorldStepsAllOn);

// The menu open and still: the same list every tick, so each publish compares and keeps.
void BM_TickMenuOpen20Rows(benchmark::State& state) {
    setUpWorld();
    setMenuOpen(true);
    warmUp();
    if (!menuVisible()) state.SkipWithError("the menu did not open");
    timeFrames(state);
    setMenuOpen(false);
}
BENCHMARK(BM_TickMenuOpen20Rows);

// The cursor moves down every tick: a new list every tick, handed over by a swap.
void BM_TickMenuOpen20RowsCursorMoving(benchmark::State& state) {
    setUpWorld();
    setMenuOpen(true);
    for (int i = 0; i < 200; i++) {
        pressKey(40);
        frameWithTick();
    }
    int wakes = fakeOverlayWakeCount();
    int startRow = menuPageStack().back().selected;
    AllocMeter meter;
    for (auto _ : state) {
        pressKey(40);
        frameWithTick();
    }
    meter.stop();
    int moves = (int)state.iterations();
    // The lists hold other texts on other rows: compare live bytes on the starting row.
    while (menuPageStack().back().selected != startRow) {
        pressKey(40);
        frameWithTick();
        moves++;
    }
    meter.report(state, allocCountNow().liveBytes);
    state.counters["commands"] = (double)overlayBackList().size();
    if (fakeOverlayWakeCount() - wakes < moves)
        state.SkipWithError("a moved cursor did not publish a new list");
    setMenuOpen(false);
}
BENCHMARK(BM_TickMenuOpen20RowsCursorMoving);

// The open menu's frame published a second time: the compare that finds no change.
void BM_PublishUnchangedMenuFrame(benchmark::State& state) {
    setUpWorld();
    setMenuOpen(true);
    warmUp();
    clearOverlayList();
    inputTick();
    beginDrawFrame();
    menuTick(MenuModes{false, false});
    drawOverlayNotifications();
    int wakes = fakeOverlayWakeCount();
    AllocMeter meter;
    for (auto _ : state) publishOverlayList();
    meter.stop();
    meter.report(state);
    state.counters["commands"] = (double)overlayBackList().size();
    if (fakeOverlayWakeCount() != wakes) state.SkipWithError("an unchanged list was handed over");
    setMenuOpen(false);
}
BENCHMARK(BM_PublishUnchangedMenuFrame);

// --- In-frame through ReShade --------------------------------------------------
// A ReShade that accepts and an ImGui whose draw calls do nothing: the
// script's tick with its hand-over, and the render thread's replay of the
// open menu, are the plug-in's own cost.

int g_imguiObject;
ImGuiIOHead g_imguiIo{0, 0, {1920, 1080}};
ImGuiFunctionTable makeIdleImGui() {
    ImGuiFunctionTable t = sim::imguiTableOfTraps();
    t.GetIO = [] { return &g_imguiIo; };
    t.GetFont = [] { return (ImFont*)&g_imguiObject; };
    t.GetFontSize = [] { return 13.0f; };
    t.GetForegroundDrawList = [](ImGuiViewport*) { return (ImDrawList*)&g_imguiObject; };
    t.CalcTextSize = [](ImVec2* out, const char* text, const char*, bool, float) {
        *out = ImVec2{7.0f * (float)strlen(text), 13};
        return out;
    };
    t.AddRectFilled = [](ImDrawList*, const ImVec2*, const ImVec2*, uint32_t, float, int32_t) {};
    t.AddText2 = [](ImDrawList*, ImFont*, float, const ImVec2*, uint32_t, const char*, const char*,
                    float, const ImVec4*) {};
    return t;
}
const ImGuiFunctionTable kIdleImGui = makeIdleImGui();
const ReShadeExports kAcceptingReShade = {
    &g_imguiObject,
    [](void*, uint32_t) { return true; },
    [](void*) {},
    [](uint32_t, void*) {},
    [](uint32_t, void*) {},
    [](uint32_t) { return &kIdleImGui; },
};

// Attached for the length of one benchmark, then back on the overlay route.
struct InFrameRoute {
    InFrameRoute() {
        fakeSetReShade(kAcceptingReShade);
        fakeSetOwnModule(&g_imguiObject);
        resetInFrameForTest();
        attachReShadeAtLoad();
        beginDrawFrame();
    }
    ~InFrameRoute() {
        detachReShade();
        fakeSetReShade({});
        resetInFrameForTest();
        beginDrawFrame();
    }
};

void BM_TickMenuOpen20RowsInFrame(benchmark::State& state) {
    setUpWorld();
    InFrameRoute route;
    setMenuOpen(true);
    warmUp();
    if (!isReShadeAttached()) state.SkipWithError("not attached");
    AllocMeter meter;
    for (auto _ : state) frameWithTick();
    meter.stop();
    meter.report(state);
    state.counters["commands"] = (double)inFrameScriptList().size();
    setMenuOpen(false);
}
BENCHMARK(BM_TickMenuOpen20RowsInFrame);

void BM_ReplayMenuOpen20RowsInFrame(benchmark::State& state) {
    setUpWorld();
    InFrameRoute route;
    setMenuOpen(true);
    warmUp();
    AllocMeter meter;
    for (auto _ : state) replayRenderList(kIdleImGui, platformTickMs());
    meter.stop();
    meter.report(state);
    setMenuOpen(false);
}
BENCHMARK(BM_ReplayMenuOpen20RowsInFrame);
// Three clips of 600 samples replaying in the Exact modes on a looping
// sequence without keyframes, the playhead on the wall clock; without (0) and
// with (1) their paths drawn. The host says every entity exists (so the
// recorded cars replay, no ghost is spawned) and answers zeros otherwise.
int32_t answerEntitiesExist(void*, uint64_t hash, NativeCallContext* context) {
    context->resultCount = 0;
    if (hash == 0xD1F0E9882BD42914ull) {  // the entity exists
        context->results[0] = 1;
        context->resultCount = 1;
    }
    return 0;
}

void BM_TickThreeClipsReplayingExact(benchmark::State& state) {
    setUpWorld();
    setMenuOpen(false);
    ViseHostApi* host = const_cast<ViseHostApi*>(storedHostApi());
    auto answerBefore = host->invokeNative;
    host->invokeNative = answerEntitiesExist;
    rotationProbe.units = RotationUnitsDegrees;
    setCameraMode(CameraModeSequence);
    Sequence& s = ensureSequence();
    s.poses.clear();
    s.events.clear();
    s.loop = true;
    clearClips();
    const int modes[] = {ClipReplayExactNoCollision, ClipReplayExactCollides,
                         ClipReplayExactCollides};
    for (int i = 0; i < 3; i++) {
        VehicleClip c;
        for (int j = 0; j < 600; j++) {
            float t = (float)j / 60;
            c.samples.push_back(VehicleSample{t, 10.0f * i + 8 * t, 20 + 3 * std::sin(t), 0, 0, 0,
                                              (float)(j % 360) - 180});
        }
        c.model = 0xB779A091;
        c.mode = modes[i];
        c.offset = 0.5f * i;
        c.vehicle = EntityHandle{100u + (uint64_t)i, 0};
        addClip(std::move(c));
    }
    bool paths = state.range(0) == 1;
    sequenceSettings.showMarkers = paths;
    setUserFreeze(WorldHolderFreezeRow, true);
    startPlayback();
    timeFramesOnTheClock(state);
    if (!isPlaying()) state.SkipWithError("the clips stopped playing");
    stopPlayback();
    leaveCameraModes();
    clearClips();
    host->invokeNative = answerBefore;
    setUserFreeze(WorldHolderFreezeRow, false);
    sequenceSettings.showMarkers = true;
    frameWithTick();
}
BENCHMARK(BM_TickThreeClipsReplayingExact)->Arg(0)->Arg(1);

}  // namespace
