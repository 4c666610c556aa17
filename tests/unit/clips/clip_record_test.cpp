// Recording a vehicle clip: refusals, the sample rate, the limits, what the
// world and the camera do meanwhile, and the clip list's timeline.
#include <cmath>

#include "camera/camera.h"
#include "core/key_settings.h"
#include "input/pad.h"
#include "menu/menu.h"
#include "overlay/draw.h"
#include "support/clip_fixture.h"
#include "support/fake_input.h"
#include "world/world_speed.h"

namespace {

class ClipRecording : public ClipTest {};

uint16_t g_padButtons = 0;
int32_t padWithButtons(PadGamepad* pad) {
    *pad = PadGamepad{};
    pad->buttons = g_padButtons;
    return 1;
}

}  // namespace

TEST_F(ClipRecording, IsRefusedOnFootAndForACarThatAlreadyHasAClip) {
    EXPECT_FALSE(startClipRecording());
    EXPECT_FALSE(clipRecording);
    EXPECT_STREQ(menuStatusText(), "Get in a vehicle and drive it to record");

    seatPlayerInCar();
    addClip(straightClip(0, 0, 1, 5, handleOf(car)));
    EXPECT_FALSE(startClipRecording());
    EXPECT_FALSE(clipRecording);
    EXPECT_STREQ(menuStatusText(),
                 "This car already has a clip: delete that clip or use another car");

    uint64_t other = sim::addVehicle(sim::SimVec{-200, 0, 0}, 0);
    sim::world().playerVehicle = other;
    EXPECT_TRUE(startClipRecording());
    EXPECT_TRUE(startClipRecording()) << "already recording";
    EXPECT_NE(readLog().find("vehicle clip: recording model 0x00000000B779A091 (ped in seat: driver)"),
              std::string::npos);
}

TEST_F(ClipRecording, SamplesAtTheRateWithOneSampleAtTheStart) {
    const struct {
        int hz;
        int samplesAfter60Ticks;
    } cases[] = {{0, 61}, {60, 61}, {30, 31}, {15, 16}};
    seatPlayerInCar();
    for (const auto& c : cases) {
        clipSampleHz = c.hz;
        ASSERT_TRUE(startClipRecording());
        for (int i = 0; i < 60; i++) recordTick();
        stopClipRecording();
        ASSERT_EQ(clipCount(), 1) << c.hz;
        EXPECT_EQ(clipSampleCount(0), c.samplesAfter60Ticks) << c.hz << " Hz";
        EXPECT_NEAR(clipLength(0), 1.0f, 1e-4f) << c.hz;
        clipList.clear();
    }
}

TEST_F(ClipRecording, StopStoresTheDrivenPathAsAClipOfTheRecordedCar) {
    seatPlayerInCar();
    carEntity().rotation.z = -90;
    sim::world().driverThrottle = 1;  // east, from rest at 6 m/s^2
    ASSERT_TRUE(startClipRecording());
    for (int i = 0; i < 120; i++) recordTick();
    stopClipRecording();
    EXPECT_FALSE(clipRecording);
    ASSERT_EQ(clipCount(), 1);
    const VehicleClip& clip = clipList[0];
    EXPECT_EQ(clip.model, sim::kSimCarModel);
    EXPECT_TRUE(sameEntity(clip.vehicle, handleOf(car)));
    EXPECT_FALSE(clip.ghost);
    EXPECT_TRUE(clip.enabled);
    EXPECT_EQ(clip.mode, ClipReplayPhysics);
    EXPECT_EQ(clip.samples.front().t, 0.0f);
    EXPECT_NEAR(clip.samples.front().x, 200, 1e-3f);
    EXPECT_NEAR(clip.samples.back().t, 2.0f, 1e-4f);
    EXPECT_NEAR(clip.samples.back().x, 212, 0.2f) << "12 m in 2 s";
    EXPECT_NEAR(clip.samples.back().rotZ, -90, 1e-3f);
    EXPECT_STREQ(menuStatusText(), "Vehicle 1 recorded: 2.0 s");
    EXPECT_NE(readLog().find("vehicle clip 1: 61 samples, 2.0 s"), std::string::npos);

    // Stopped at once: a single sample makes no clip.
    uint64_t other = sim::addVehicle(sim::SimVec{-200, 0, 0}, 0);
    sim::world().playerVehicle = other;
    ASSERT_TRUE(startClipRecording());
    stopClipRecording();
    EXPECT_EQ(clipCount(), 1);
}

TEST_F(ClipRecording, StopsByItselfAt180Seconds) {
    seatPlayerInCar();
    ASSERT_TRUE(startClipRecording());
    for (int i = 0; i < 719; i++) {
        gameDt = 0.25f;
        clipRecordTick();
    }
    EXPECT_TRUE(clipRecording);
    EXPECT_NEAR(clipRecordTime(), 179.75f, 1e-3f);
    gameDt = 0.25f;
    clipRecordTick();
    EXPECT_FALSE(clipRecording);
    ASSERT_EQ(clipCount(), 1);
    EXPECT_NEAR(clipLength(0), 180.0f, 1e-3f);
}

TEST_F(ClipRecording, TheCarGoneEndsTheRecordingWithWhatWasSampled) {
    seatPlayerInCar();
    ASSERT_TRUE(startClipRecording());
    for (int i = 0; i < 30; i++) recordTick();
    carEntity().exists = false;
    recordTick();
    EXPECT_FALSE(clipRecording);
    ASSERT_EQ(clipCount(), 1);
    EXPECT_EQ(clipSampleCount(0), 16);
}

TEST_F(ClipRecording, TheWorldRunsAndTheGameCameraFollowsWhileDriving) {
    setUserFreeze(WorldHolderFreezeRow, true);
    seatPlayerInCar();
    ASSERT_TRUE(freeCameraActive);
    ASSERT_TRUE(startClipRecording());
    EXPECT_FALSE(worldFrozenNow());
    EXPECT_FALSE(userFreezeInForce());
    EXPECT_TRUE(camera.suspended);
    EXPECT_FALSE(sim::renderingView().scriptCamera) << "the game's camera shows the car";
    recordTick();
    stopClipRecording();
    EXPECT_TRUE(userFreezeInForce()) << "Freeze World as it was";
    EXPECT_TRUE(worldFrozenNow());
    EXPECT_FALSE(camera.suspended);
    EXPECT_TRUE(sim::renderingView().scriptCamera);
}

TEST_F(ClipRecording, EarlierClipsReplayAroundTheRecordedCar) {
    uint64_t earlier = sim::addVehicle(sim::SimVec{0, -200, 0}, 0);
    VehicleClip clip = straightClip(100, 100, 5, 4, handleOf(earlier));
    clip.mode = ClipReplayExactCollides;
    addClip(clip);
    seatPlayerInCar();
    ASSERT_TRUE(startClipRecording());
    for (int i = 0; i < 60; i++) recordTick();
    EXPECT_NEAR(sim::entity(earlier)->position.x, 104, 0.1f) << "at the recording's 1 s";
    EXPECT_NEAR(clipListTimelineEnd(), 5.0f, 1e-3f) << "the recording's 1 s is inside it";
    for (int i = 0; i < 300; i++) recordTick();
    EXPECT_NEAR(clipListTimelineEnd(), 6.0f, 0.01f) << "the recording runs past the clip";
}

TEST_F(ClipRecording, TheTimelineEndIsTheLatestEnabledClipsEnd) {
    VehicleClip fast = straightClip(0, 0, 30, 1);
    fast.speed = 2;
    fast.offset = 10;  // 30 s at double speed from 10 s: ends at 25 s
    VehicleClip muted = straightClip(0, 0, 50, 1);
    muted.enabled = false;
    VehicleClip slowFactor = straightClip(0, 0, 20, 1);
    slowFactor.speed = 0.005f;  // counts as 1: ends at 20 s
    EXPECT_FALSE(anyClipEnabled());
    addClip(muted);
    EXPECT_FALSE(anyClipEnabled());
    EXPECT_EQ(clipListTimelineEnd(), 0.0f);
    addClip(fast);
    addClip(slowFactor);
    EXPECT_TRUE(anyClipEnabled());
    EXPECT_NEAR(clipListTimelineEnd(), 25.0f, 1e-4f);
    EXPECT_NEAR(clipTimelineEnd(), 25.0f, 1e-4f) << "the sequences see the same end";
}

TEST_F(ClipRecording, LabelsLengthsAndCountsByIndex) {
    addClip(straightClip(0, 0, 2, 1));
    VehicleClip named = straightClip(0, 0, 3, 1);
    named.label = "Red van";
    addClip(named);
    char label[48];
    const struct {
        int index;
        const char* label;
        float length;
        int samples;
    } cases[] = {{0, "Vehicle 1", 2, 21}, {1, "Red van", 3, 31}, {2, "-", 0, 0}, {-1, "-", 0, 0}};
    for (const auto& c : cases) {
        clipLabel(c.index, label, sizeof label);
        EXPECT_STREQ(label, c.label) << c.index;
        EXPECT_NEAR(clipLength(c.index), c.length, 1e-4f) << c.index;
        EXPECT_EQ(clipSampleCount(c.index), c.samples) << c.index;
    }
}

TEST_F(ClipRecording, TheBannerNamesTheNextClipTheTimeAndTheStopKey) {
    seatPlayerInCar();
    ASSERT_TRUE(startClipRecording());
    for (int i = 0; i < 90; i++) recordTick();
    const struct {
        int menuKey;
        const char* text;
    } cases[] = {
        {0x70, "REC  vehicle 1   1.5 s   drive; F1 (or pad LB+RB) stops"},
        {0x71, "REC  vehicle 1   1.5 s   drive; the menu key (or pad LB+RB) stops"},
    };
    for (const auto& c : cases) {
        keySettings.menuKey = c.menuKey;
        beginDrawFrame();
        clipRecordBanner();
        bool found = false;
        for (const DrawCmd& cmd : overlayBackList())
            if (cmd.kind == 1 &&
                overlayBackList().text(cmd) == std::u16string(c.text, c.text + strlen(c.text)))
                found = true;
        EXPECT_TRUE(found) << c.text;
    }
    keySettings.menuKey = 0x70;
}

TEST_F(ClipRecording, TheStopKeysAreTheMenuKeyOrBothShoulders) {
    seatPlayerInCar();
    ASSERT_TRUE(startClipRecording());
    recordTick();
    EXPECT_FALSE(clipStopKeysPressed());
    tapKey(keySettings.menuKey);
    inputTick();
    EXPECT_TRUE(clipStopKeysPressed());
    inputTick();
    EXPECT_FALSE(clipStopKeysPressed()) << "a press counts on its tick only";

    // The pad: both shoulders held, one of them pressed on this tick.
    fakePadSetGetPadState(padWithButtons);
    padSetUp();
    const struct {
        uint16_t before, now;
        bool stops;
    } cases[] = {
        {0, PadLB | PadRB, true},        {PadLB, PadLB | PadRB, true},
        {PadRB, PadLB | PadRB, true},    {PadLB | PadRB, PadLB | PadRB, false},
        {0, PadLB, false},               {PadLB, PadLB | PadB, false},
    };
    for (const auto& c : cases) {
        g_padButtons = c.before;
        inputTick();
        g_padButtons = c.now;
        inputTick();
        EXPECT_EQ(clipStopKeysPressed(), c.stops) << c.before << " then " << c.now;
    }
    g_padButtons = 0;
    inputTick();
    fakePadSetGetPadState(nullptr);
    padSetUp();
}
