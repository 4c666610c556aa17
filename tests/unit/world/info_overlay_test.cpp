// The info overlay as it lands in the frame's draw list: which lines, their
// texts, and the panel behind them at the top right.
#include <gtest/gtest.h>

#include "support/fake_draw.h"
#include "support/world_fixture.h"
#include "world/info_overlay.h"

namespace {

class InfoOverlay : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        worldSettings.showInfoOverlay = true;
        fakeSetForegroundClient(true, 1600, 900);
        beginDrawFrame();
    }
    // The overlay's lines, top to bottom, drawn alone into a fresh list.
    static std::vector<std::string> lines() {
        clearOverlayList();
        drawInfoOverlay();
        std::vector<std::string> out;
        for (const DrawCmd& c : overlayBackList())
            if (c.kind == 1) {
                std::u16string_view text = overlayBackList().text(c);
                out.push_back(std::string(text.begin(), text.end()));
            }
        return out;
    }
};

}  // namespace

TEST_F(InfoOverlay, WithoutACameraThePlayerClockAndAChangingWeather) {
    sim::player().position = sim::SimVec{12.345f, -6.5f, 1};
    sim::world().clockHour = 7;
    sim::world().clockMinute = 5;
    sim::world().weatherPrevious = sim::weatherId("am_clear");
    sim::world().weatherCurrent = sim::weatherId("thunder");
    timeWeather.pauseTimeOfDay = true;
    timeWeather.timeLapseSpeed = TimeLapseFast;
    EXPECT_EQ(lines(), (std::vector<std::string>{"Pos: 12.35, -6.50, 1.00", "Time: 07:05  (held)",
                                                  "Weather: Clear -> Thunder (classic)"}));

    // The panel: right edge at 0.995, as wide as the widest line plus 16 px,
    // three lines high plus 8 px; the texts right-aligned 8 px inside.
    const DrawList& list = overlayBackList();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].kind, 0);
    EXPECT_NEAR(list[0].x + list[0].w, 0.995f, 1e-6f);
    EXPECT_NEAR(list[0].w, textWidth("Weather: Clear -> Thunder (classic)", 0.016f) + 16.0f / 1600,
                1e-6f);
    EXPECT_NEAR(list[0].h, 8.0f / 900 + 3 * 0.024f, 1e-6f);
    EXPECT_EQ(list[0].colour, 0x0B0B1290u);
    EXPECT_EQ(list[1].align, TextAlignRight);
    EXPECT_NEAR(list[1].x, 0.995f - 8.0f / 1600, 1e-6f);
    EXPECT_EQ(list[1].colour, 0xE0E0E8FFu);

    // Each line follows what it shows, tick by tick.
    sim::player().position = sim::SimVec{1, 2, 3};
    sim::world().clockMinute = 6;
    sim::world().weatherPrevious = sim::weatherId("thunder");
    timeWeather.pauseTimeOfDay = false;
    EXPECT_EQ(lines(), (std::vector<std::string>{"Pos: 1.00, 2.00, 3.00", "Time: 07:06  (time-lapse)",
                                                  "Weather: Thunder (classic)"}));
}

TEST_F(InfoOverlay, WithTheCameraUpAndTheWorldSlowedOrFrozen) {
    sim::world().gameCamPosition = sim::SimVec{1, 2, 3};
    sim::world().gameCamRotation = sim::SimVec{-10, 0, 45};
    cameraOn();
    cameraPose.roll = 2.5f;
    sim::world().weatherPrevious = sim::world().weatherCurrent = 0xDEADBEEF;
    struct Case {
        bool frozen, igcsFrozen;
        int method;
        float slowMotion;
        const char* worldLine;  // null: none
    } cases[] = {
        {false, false, FreezeTimeScaleZero, 1.0f, nullptr},
        {false, false, FreezeTimeScaleZero, 0.999f, nullptr},
        {false, false, FreezeTimeScaleZero, 0.5f, "World speed: 0.50x"},
        {true, false, FreezeTimeScaleZero, 0.5f, "World: FROZEN (time scale 0)"},
        {true, false, FreezeFullPause, 1.0f, "World: FROZEN (full pause)"},
        {false, true, FreezeTimeScaleZero, 1.0f, nullptr},
    };
    for (const Case& c : cases) {
        setUserFreeze(WorldHolderFreezeRow, c.frozen);
        if (c.igcsFrozen)
            holdWorld(WorldHolderIgcsSession, 0.0f);
        else
            releaseWorld(WorldHolderIgcsSession);
        worldSettings.freezeMethod = c.method;
        worldSpeed.slowMotion = c.slowMotion;
        std::vector<std::string> expected = {"Pos: 1.00, 2.00, 3.00", "Rot: P -10.0  Y 45.0  R 2.5",
                                             "FOV: 50.0   Speed: 1.00", "Time: 09:30",
                                             "Weather: 0xDEADBEEF"};
        if (c.worldLine) expected.push_back(c.worldLine);
        EXPECT_EQ(lines(), expected) << (c.worldLine ? c.worldLine : "no world line");
    }
}

TEST_F(InfoOverlay, NothingWhenSwitchedOffOrWhenTheGameAnswersNothing) {
    worldSettings.showInfoOverlay = false;
    EXPECT_TRUE(lines().empty());
    EXPECT_TRUE(sim::nativeCalls().empty());

    worldSettings.showInfoOverlay = true;
    sim::failAllNatives(6);
    timeWeather.timeLapseSpeed = TimeLapseSlow;
    EXPECT_EQ(lines(), (std::vector<std::string>{"Pos: 0.00, 0.00, 0.00", "Time: 00:00  (time-lapse)",
                                                  "Weather: 0x00000000"}));
    sim::failAllNatives(0);
}
