// A fixture for the camera's tests: the plug-in initialised on the simulated
// host, the simulated world answering the natives, the settings at their
// defaults, the camera off, and keys coming from the host keyboard handler.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/main_loop.h"
#include "app/plugin.h"
#include "camera/camera.h"
#include "camera/camera_settings.h"
#include "camera/flight.h"
#include "camera/frame_timing.h"
#include "camera/igcs.h"
#include "camera/rotation_units.h"
#include "core/settings.h"
#include "input/input.h"
#include "sim_host.h"
#include "sim_world.h"
#include "support/fake_input.h"
#include "support/fake_platform.h"
#include "support/sim_plugin.h"
#include "world/world_speed.h"

class CameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startPluginOnSimHost());
        sim::resetWorld();
        std::filesystem::remove_all(fakePluginFolder() + "Quillow.ini");
        snapshotSettingDefaults();
        fakeInputSetHooks(true, false);
        fakeSetFocus(true);
        fakeReleaseAllKeys();
        freeCameraActive = false;
        cameraMode = CameraModeNone;
        camera = CameraState{};
        cameraPose = CameraPose{0, 0, 0, 0, 0, 0, 50};
        flight = FlightState{};
        frameTimingState = FrameTimingState{};
        rotationProbe = RotationProbeState{};
        igcs = IgcsState{};
        worldSpeed = WorldSpeedState{};
        inputTick();
        // The input thread empties its tables as it starts: mouse and wheel
        // events a test sends before that would be lost.
        ASSERT_TRUE(fakeInputWaitForPump());
    }
    void TearDown() override {
        for (int vk = 1; vk < 256; vk++) hostKeyboardHandler(vk, 1, 0, false, false, true, true);
        resetSettingsToDefaults();
        std::filesystem::remove_all(fakePluginFolder() + "Quillow.ini");
        vise_plugin_shutdown(storedHostApi());
    }

    static void hold(int vk, bool down = true) {
        hostKeyboardHandler((uint32_t)vk, 1, 0, false, false, !down, !down);
    }
    // One script tick of `frames` game frames of `frameTime` seconds each:
    // the timing, the input and the flight, as the main loop runs them.
    static void tick(int frames = 6, float frameTime = 1.0f / 60) {
        sim::world().frameCount += frames;
        sim::world().frameTime = frameTime;
        fakeAdvanceMs((uint64_t)(frames * frameTime * 1000 + 0.5f));
        frameTiming();
        inputTick();
        flyCamera(cameraContextNow());
    }
    // Ticks of 0.1 s for the given seconds.
    static void fly(float seconds) {
        int ticks = (int)(seconds * 10 + 0.5f);
        for (int i = 0; i < ticks; i++) tick();
    }
    // The camera on at a known pose, the probe decided for degrees.
    static void cameraOnAt(float x, float y, float z, float pitch, float yaw) {
        rotationProbe.units = RotationUnitsDegrees;
        sim::world().gameCamPosition = sim::SimVec{x, y, z};
        sim::world().gameCamRotation = sim::SimVec{pitch, 0, yaw};
        cameraOn();
        ASSERT_TRUE(freeCameraActive);
        tick();  // the first tick's timing starts from the game's frame counter
    }
    static std::string readLog() { return fakeReadPluginFile("Quillow.log"); }
};
