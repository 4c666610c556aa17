// A fixture for the world-control tests: the camera fixture's plug-in and
// simulated world, the world's state at its start, the menu on the root page,
// and, on request, the known game build's image as fake memory (a page for
// each field of its world-speed state, at a made-up base), so the full pause
// and the probe run against it.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "app/root_page.h"
#include "camera/rotation_units.h"
#include "core/key_settings.h"
#include "menu/menu.h"
#include "overlay/draw.h"
#include "sim_image.h"
#include "support/camera_fixture.h"
#include "world/auto_drive.h"
#include "world/time_scale_probe.h"
#include "world/time_weather.h"
#include "world/world_settings.h"
#include "world/world_speed.h"

// The parts of the fake image that can be left out, as in the sim game's image.
enum FakeImagePart : uint32_t {
    FakeImageCounters = 1,
    FakeImageTimeScale = 2,
    FakeImageUnpause = 4,
};

class FakeGameImage {
public:
    static constexpr uintptr_t kBase = 0x7FF600000000;

    // Installs the pages as the fake memory map and points the probe at them.
    void install(uint32_t leftOut = 0) {
        std::set<uint32_t> pages;
        if (!(leftOut & FakeImageCounters))
            for (uint32_t offset : sim::kFrameCounterOffsets) pages.insert(offset & ~0xFFFu);
        if (!(leftOut & FakeImageTimeScale))
            for (uint32_t offset : {sim::kTimeScalesOffset, sim::kEffectiveScaleOffset,
                                    sim::kGuardOffset, sim::kMaxModeOffset, sim::kFrameTimeOffset})
                pages.insert(offset & ~0xFFFu);
        if (!(leftOut & FakeImageUnpause)) pages.insert(sim::kPausedOffset & ~0xFFFu);
        bytes_.assign(pages.size(), std::vector<uint8_t>(0x1000, 0));
        pageOffsets_.clear();
        std::vector<FakeRegion> regions;
        size_t i = 0;
        for (uint32_t page : pages) {
            pageOffsets_.push_back(page);
            regions.push_back(FakeRegion{{kBase + page, kBase, 0x1000, true, true, true}, false,
                                         bytes_[i++].data()});
        }
        fakeSetRegions(regions);
        setUpTimeScaleProbe(sim::kImageBuild, (const void*)kBase);
    }
    // The byte at an offset from the base; null where the image has no page.
    uint8_t* at(uint32_t offset) {
        for (size_t i = 0; i < pageOffsets_.size(); i++)
            if ((offset & ~0xFFFu) == pageOffsets_[i]) return &bytes_[i][offset & 0xFFF];
        return nullptr;
    }
    template <typename T>
    void put(uint32_t offset, T value) {
        if (uint8_t* p = at(offset)) memcpy(p, &value, sizeof value);
    }
    ~FakeGameImage() {
        fakeSetRegions({});
        setUpTimeScaleProbe(0, nullptr);
    }

private:
    std::vector<std::vector<uint8_t>> bytes_;
    std::vector<uint32_t> pageOffsets_;
};

class WorldTest : public CameraTest {
protected:
    void SetUp() override {
        CameraTest::SetUp();
        worldSpeed = WorldSpeedState{};
        worldSettings = WorldSettings{};
        autoDriveSettings = AutoDriveSettings{};
        timeWeather = TimeWeatherState{};
        autoDrive = AutoDriveState{};
        keySettings = KeySettings{};
        disarmFullPauseWatch();
        takeUnpauseRequest();
        setDrawingSuppressed(false);
        menuSetUpWithRoot(rootPage);
        setMenuKeyBlockedUntil(0);
        rotationProbe.units = RotationUnitsDegrees;
        sim::clearNativeCalls();
        logMark = readLog().size();
    }
    void TearDown() override {
        if (menuOpen()) closeMenu();
        disableAutoDrive();
        cameraOff();
        disarmFullPauseWatch();
        setDrawingSuppressed(false);
        CameraTest::TearDown();
    }

    // One script tick a game frame after the last, as the game runs it, with
    // the frame's draw list started afresh.
    static void step(int frames = 1) {
        sim::world().frameCount += frames;
        fakeAdvanceMs(16);
        clearOverlayList();
        runScriptTick();
    }
    static void tap(int vk) {
        hold(vk);
        hold(vk, false);
        step();
    }
    // Native calls of one hash since the last clearNativeCalls.
    static std::vector<sim::NativeCall> callsOf(uint64_t hash) {
        std::vector<sim::NativeCall> calls;
        for (const sim::NativeCall& c : sim::nativeCalls())
            if (c.hash == hash) calls.push_back(c);
        return calls;
    }
    static float floatArg(const sim::NativeCall& c, size_t i) {
        uint32_t bits = i < c.args.size() ? (uint32_t)c.args[i] : 0;
        float f;
        memcpy(&f, &bits, sizeof f);
        return f;
    }
    static int32_t intArg(const sim::NativeCall& c, size_t i) {
        return i < c.args.size() ? (int32_t)(uint32_t)c.args[i] : 0;
    }
    // What the file log gained since the test began.
    std::string newLog() const { return readLog().substr(logMark); }

    size_t logMark = 0;
};
