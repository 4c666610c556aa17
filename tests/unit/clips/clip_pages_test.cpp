// The Vehicle Clip pages as the user sees them: the list, recording from it,
// the sample rate, deleting all, and one clip's settings.
#include "clips/clip_pages.h"
#include "menu/menu.h"
#include "support/clip_fixture.h"
#include "support/page_runner.h"

namespace {

class ClipPages : public ClipTest {
protected:
    static const MenuItem* row(const MenuFrame& f, const std::string& label) {
        for (const MenuItem& item : f.items)
            if (item.label == label) return &item;
        return nullptr;
    }
    static std::string valueOf(const MenuFrame& f, const std::string& label) {
        const MenuItem* item = row(f, label);
        return item ? item->value : "(no row)";
    }
    // The list page's row for clip i, then the clip page opened from it.
    static void openClip(const char* rowLabel) {
        runPage(vehicleClipPage, rowLabel, kSelectKey);
        EXPECT_EQ(menuRequestedPush(), clipPage);
    }
};

}  // namespace

TEST_F(ClipPages, WithoutClipsTheListSaysHowToMakeOne) {
    MenuFrame f = runPage(vehicleClipPage);
    EXPECT_EQ(f.title, "CAMERA SEQUENCE");
    EXPECT_EQ(f.subtitle, "Vehicle Clip");
    EXPECT_EQ(rowLabels(f),
              (std::vector<std::string>{"Record Vehicle", "Sample Rate", "Timeline", "No clips yet"}));
    EXPECT_EQ(valueOf(f, "Sample Rate"), "30 Hz");
    EXPECT_EQ(valueOf(f, "Timeline"), "0.0 s with vehicles");
    EXPECT_EQ(valueOf(f, "No clips yet"), "get in a car, then Record Vehicle");
}

TEST_F(ClipPages, TheListShowsEveryClipAndOpensItsPage) {
    VehicleClip first = straightClip(0, 0, 12.5f, 1);
    first.offset = 3;
    addClip(first);
    VehicleClip muted = straightClip(0, 0, 4, 1);
    muted.enabled = false;
    muted.label = "Taxi";
    addClip(muted);
    MenuFrame f = runPage(vehicleClipPage);
    EXPECT_EQ(rowLabels(f), (std::vector<std::string>{"Record Vehicle", "Sample Rate", "Timeline",
                                                      "Vehicles", "Vehicle 1   12.5 s",
                                                      "Taxi   4.0 s  (muted)", "Delete All Clips"}));
    EXPECT_EQ(valueOf(f, "Timeline"), "15.5 s with vehicles");
    EXPECT_EQ(valueOf(f, "Taxi   4.0 s  (muted)"), ">");

    openClip("Taxi   4.0 s  (muted)");
    EXPECT_EQ(selectedClip(), 1);
    MenuFrame clip = runPage(clipPage);
    EXPECT_EQ(clip.title, "CAMERA SEQUENCE");
    EXPECT_EQ(clip.subtitle, "Taxi");
    EXPECT_EQ(rowLabels(clip),
              (std::vector<std::string>{"Enabled", "Replay Mode", "Time Offset", "Speed", "Lights",
                                        "Engine Running", "Samples", "Car", "Delete This Clip"}));
    EXPECT_EQ(valueOf(clip, "Replay Mode"), "Physics");
    EXPECT_EQ(valueOf(clip, "Time Offset"), "0.0 s");
    EXPECT_EQ(valueOf(clip, "Speed"), "1.00x");
    EXPECT_EQ(valueOf(clip, "Lights"), "Game");
    EXPECT_EQ(valueOf(clip, "Samples"), "41 over 4.0 s");
    EXPECT_EQ(valueOf(clip, "Car"), "ghost on next use");
}

TEST_F(ClipPages, TheSampleRateShowsTheNearestOfferAndSetsWhatIsChosen) {
    const struct {
        int hz;
        const char* shown;
        int afterRight;
    } cases[] = {{0, "Every Frame", 15}, {15, "15 Hz", 30}, {30, "30 Hz", 60},
                 {60, "60 Hz", 0},       {20, "30 Hz", 60}, {-5, "30 Hz", 60}};
    for (const auto& c : cases) {
        clipSampleHz = c.hz;
        EXPECT_EQ(valueOf(runPage(vehicleClipPage), "Sample Rate"), c.shown) << c.hz;
        EXPECT_EQ(clipSampleHz, c.hz) << "shown, not changed";
        runPage(vehicleClipPage, "Sample Rate", kRightKey);
        EXPECT_EQ(clipSampleHz, c.afterRight) << c.hz;
    }
}

TEST_F(ClipPages, RecordVehicleClosesTheMenuOnlyWhenARecordingStarts) {
    menuTickWith(MenuInput{{}, {}, false, false, false, true}, 0);  // the menu key: open
    ASSERT_TRUE(menuOpen());
    runPage(vehicleClipPage, "Record Vehicle", kSelectKey);
    EXPECT_FALSE(clipRecording);
    EXPECT_TRUE(menuOpen()) << "on foot: the toast, the menu stays";
    EXPECT_STREQ(menuStatusText(), "Get in a vehicle and drive it to record");

    seatPlayerInCar();
    runPage(vehicleClipPage, "Record Vehicle", kSelectKey);
    EXPECT_TRUE(clipRecording);
    EXPECT_FALSE(menuOpen());
}

TEST_F(ClipPages, DeleteAllAsksTwiceWithinThreeSeconds) {
    addClip(straightClip(100, 100, 5, 1));
    replayClipsAt(0, false);
    ASSERT_TRUE(clipList[0].ghost);
    const sim::SimEntity* ghost = sim::entity(clipList[0].vehicle.low);

    runPage(vehicleClipPage, "Delete All Clips", kSelectKey, 10);
    MenuFrame armed = runPage(vehicleClipPage, nullptr, kNoKeys, 12.9);
    EXPECT_NE(row(armed, "Delete All Clips (press again)"), nullptr);
    EXPECT_EQ(clipCount(), 1);
    MenuFrame lapsed = runPage(vehicleClipPage, nullptr, kNoKeys, 13.1);
    EXPECT_NE(row(lapsed, "Delete All Clips"), nullptr) << "the window has passed";

    runPage(vehicleClipPage, "Delete All Clips", kSelectKey, 13.1);  // arms again
    EXPECT_EQ(clipCount(), 1);
    runPage(vehicleClipPage, "Delete All Clips", kSelectKey, 14);
    EXPECT_EQ(clipCount(), 0);
    EXPECT_FALSE(ghost->exists);
    EXPECT_STREQ(menuStatusText(), "All vehicle clips deleted");
}

TEST_F(ClipPages, TheClipPageWritesEachSettingBackAtOnce) {
    addClip(straightClip(0, 0, 5, 1));
    openClip("Vehicle 1   5.0 s");
    const VehicleClip& c = clipList[0];
    runPage(clipPage, "Enabled", kSelectKey);
    EXPECT_FALSE(c.enabled);
    runPage(clipPage, "Replay Mode", kRightKey);
    EXPECT_EQ(c.mode, ClipReplayExactNoCollision);
    runPage(clipPage, "Time Offset", kFineRightKey);
    EXPECT_NEAR(c.offset, 1.0f, 1e-4f);
    runPage(clipPage, "Speed", kLeftKey);
    EXPECT_NEAR(c.speed, 0.95f, 1e-4f);
    runPage(clipPage, "Lights", kLeftKey);
    EXPECT_EQ(c.lights, ClipLightsOff);
    runPage(clipPage, "Engine Running", kSelectKey);
    EXPECT_FALSE(c.engine);
    EXPECT_EQ(valueOf(runPage(clipPage), "Time Offset"), "1.0 s");
}

TEST_F(ClipPages, DeletingTheLastClipReturnsToTheListWithNoClips) {
    addClip(straightClip(0, 0, 5, 1));
    openClip("Vehicle 1   5.0 s");
    runPage(clipPage, "Delete This Clip", kSelectKey);
    EXPECT_TRUE(menuRequestedPop());
    EXPECT_EQ(clipCount(), 0);
    EXPECT_EQ(selectedClip(), -1);
    EXPECT_STREQ(menuStatusText(), "Vehicle clip deleted");

    MenuFrame again = runPage(clipPage);
    EXPECT_TRUE(again.items.empty()) << "no valid clip: the page closes before any row";
    EXPECT_TRUE(menuRequestedPop());
    EXPECT_NE(row(runPage(vehicleClipPage), "No clips yet"), nullptr);
}
