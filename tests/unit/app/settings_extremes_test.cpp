// A hand-written Quillow.ini with every setting at an extreme of its type:
// flying, a render and auto drive still send the game only values in range
// (and, under the sanitizers, do nothing undefined on the way).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/main_loop.h"
#include "app/settings_table.h"
#include "core/settings.h"
#include "support/render_fixture.h"
#include "world/auto_drive.h"

namespace {

constexpr uint64_t kSetCamPosition = 0x611B6219061182BE;
constexpr uint64_t kSetCamRotation = 0xF52878E69C20597E;
constexpr uint64_t kSetCamFov = 0x77262BD6D89991A6;
constexpr uint64_t kSetTimeScale = 0xAF7AB7A9697D509F;
constexpr uint64_t kWanderTask = 0x62CC82FFB7FEBD6A;
constexpr uint64_t kDriveToTask = 0xEBCABA7C80DBE5F2;

float floatOf(uint64_t slot) {
    uint32_t bits = (uint32_t)slot;
    float f;
    memcpy(&f, &bits, sizeof f);
    return f;
}

// Every row of the table at one end of its type; [Keys] stay as they are, as
// a key code is not a number the user types.
void writeExtremeSettings(bool high) {
    std::ofstream ini(fakePluginFolder() + "Quillow.ini");
    const SettingEntry* table = quillowSettingsTable();
    const char* section = "";
    for (int i = 0; i < kSettingCount; i++) {
        const SettingEntry& e = table[i];
        if (!strcmp(e.section, "Keys") || !strcmp(e.key, "Port")) continue;
        if (strcmp(section, e.section)) {
            section = e.section;
            ini << "[" << section << "]\n";
        }
        ini << e.key << "=";
        switch (e.type) {
            case SettingType::Float: ini << (high ? "1e30" : "-1e30"); break;
            case SettingType::Int: ini << (high ? "2147483647" : "-2147483648"); break;
            case SettingType::Bool: ini << (high ? "1" : "0"); break;
        }
        ini << "\n";
    }
}

class SettingsExtremes : public RenderTest {};

}  // namespace

TEST_F(SettingsExtremes, NoNativeGetsAValueOutOfRange) {
    for (bool high : {true, false}) {
        SCOPED_TRACE(high ? "the top of each type" : "the bottom of each type");
        writeExtremeSettings(high);
        loadSettings();
        sim::clearNativeCalls();
        sequenceOf(0.2f);  // Camera Sequence, two keyframes: flying, then a render
        sim::world().playerVehicle = sim::world().entities[1].id;
        sim::world().waypointSet = true;
        sim::world().waypoint = sim::SimVec{300, 200, 0};
        enableAutoDrive();
        hold('W');
        for (int i = 0; i < 20; i++) {
            sim::world().frameCount += 6;
            fakeAdvanceMs(100);
            runScriptTick();
        }
        hold('W', false);
        runRender();
        EXPECT_EQ(std::string(menuStatusText()).rfind("Render done: ", 0), 0u) << menuStatusText();
        disableAutoDrive();

        int fovs = 0, tasks = 0;
        for (const sim::NativeCall& c : sim::nativeCalls()) {
            if (c.hash == kSetCamFov) {
                float fov = floatOf(c.args[1]);
                EXPECT_TRUE(fov >= 5 && fov <= 130) << fov;
                fovs++;
            } else if (c.hash == kSetCamPosition || c.hash == kSetCamRotation) {
                // The camera's handle, then the vector in two slots: x and y, then z.
                ASSERT_GE(c.args.size(), 3u);
                for (float v : {floatOf(c.args[1]), floatOf(c.args[1] >> 32), floatOf(c.args[2])})
                    EXPECT_TRUE(std::isfinite(v)) << std::hex << c.hash;
            } else if (c.hash == kSetTimeScale) {
                float scale = floatOf(c.args[0]);
                EXPECT_TRUE(scale >= 0 && scale <= 1) << scale;
            } else if (c.hash == kWanderTask || c.hash == kDriveToTask) {
                float speed = floatOf(c.args[c.hash == kWanderTask ? 4 : 6]);
                EXPECT_TRUE(speed >= 1 && speed <= 60) << speed;
                tasks++;
            }
        }
        EXPECT_GT(fovs, 0);
        EXPECT_GT(tasks, 0);
        resetSettingsToDefaults();
        std::filesystem::remove_all(capturesFolder());
    }
}
