// The sequence pages against the simulated world: their rows and value texts,
// what acting on a row does, the toasts, and the editors following their
// keyframe or event through a re-sort.
#include <filesystem>
#include <string>
#include <vector>

#include "core/platform.h"
#include "menu/menu.h"
#include "sequence/keyframe_edit.h"
#include "sequence/sequence_file.h"
#include "sequence/sequence_pages.h"
#include "support/fake_platform.h"
#include "support/page_runner.h"
#include "support/sequence_fixture.h"

namespace {

class SequencePages : public SequenceTest {
protected:
    void SetUp() override {
        SequenceTest::SetUp();
        highlightKeyframe(-1);
    }
    // Opens the keyframe editor on keyframe row `row` (from 1) of Pose Keyframes.
    static void openKeyframe(int row) {
        char label[96];
        const PoseKeyframe& k = activeSequence()->poses[(size_t)row - 1];
        snprintf(label, sizeof label, "KF %d   %.2fs   %s%s", row, (double)k.t,
                 kEaseKindNames[k.ease], k.lockEntity.isNone() ? "" : "  [L]");
        runPage(poseKeyframesPage, label, kSelectKey);
        ASSERT_EQ(menuRequestedPush(), keyframeEditorPage);
    }
};

std::string valueOf(const MenuFrame& f, const char* label) {
    const MenuItem* item = findRow(f, label);
    return item ? item->value : "(no row)";
}

}  // namespace

TEST_F(SequencePages, PoseKeyframesListsTheKeyframesOrSaysHowToAddOne) {
    useSequence({});
    MenuFrame empty = runPage(poseKeyframesPage);
    EXPECT_EQ(empty.title, "CAMERA SEQUENCE");
    EXPECT_EQ(rowLabels(empty), (std::vector<std::string>{"+ Capture Pose at camera",
                                                          "No keyframes", "", "Undo", "Redo"}));
    EXPECT_EQ(valueOf(empty, "No keyframes"), "K adds one");

    Sequence& s = useSequence({keyframeAt(0, 0), keyframeAt(2.5f, 20), keyframeAt(4, 40)});
    s.poses[1].ease = EaseHold;
    s.poses[2].lockEntity = EntityHandle{7, 0};
    MenuFrame f = runPage(poseKeyframesPage);
    EXPECT_EQ(rowLabels(f), (std::vector<std::string>{
                                "+ Capture Pose at camera", "Total Duration (s)",
                                "Move All Keyframes...", "Distribute Times Evenly", "Keyframes",
                                "KF 1   0.00s   Linear", "KF 2   2.50s   Hold",
                                "KF 3   4.00s   Linear  [L]", "", "Undo", "Redo"}));
    EXPECT_EQ(valueOf(f, "Total Duration (s)"), "4.0");
    EXPECT_EQ(valueOf(f, "KF 2   2.50s   Hold"), ">");
}

TEST_F(SequencePages, LandingOnAKeyframePreviewsItOnlyWhilePaused) {
    useSequence({keyframeAt(0, 0), keyframeAt(2, 20), keyframeAt(4, 40)});
    runPage(poseKeyframesPage, "KF 2   2.00s   Linear");
    EXPECT_FLOAT_EQ(getPlayhead(), 2);
    EXPECT_NEAR(cameraPose.y, 20, 1e-3f) << "the camera shows it";
    startPlayback();
    float playhead = getPlayhead();
    runPage(poseKeyframesPage, "KF 3   4.00s   Linear");
    EXPECT_FLOAT_EQ(getPlayhead(), playhead) << "playing: no jump";
}

TEST_F(SequencePages, RetimingRowsOfPoseKeyframes) {
    useSequence({keyframeAt(0, 0), keyframeAt(1, 10), keyframeAt(5, 20), keyframeAt(10, 30)});
    runPage(poseKeyframesPage, "Distribute Times Evenly", kSelectKey);
    EXPECT_STREQ(menuStatusText(), "2 keyframes re-timed");
    runPage(poseKeyframesPage, "Total Duration (s)", kFineRightKey);  // 10 -> 15
    EXPECT_NEAR(activeSequence()->poses.back().t, 15, 1e-3f);
    EXPECT_NEAR(activeSequence()->poses[1].t, 5, 1e-3f) << "every keyframe scaled";
    setPlayhead(15);
    runPage(poseKeyframesPage, "+ Capture Pose at camera", kSelectKey);
    EXPECT_STREQ(menuStatusText(), "Keyframe 4 added");
    EXPECT_NEAR(activeSequence()->poses.back().t, 17, 1e-3f) << "2 s after the last";
}

TEST_F(SequencePages, TheKeyframeEditorFollowsItsKeyframeThroughAReSort) {
    useSequence({keyframeAt(0, 0), keyframeAt(2, 20), keyframeAt(4, 40)});
    openKeyframe(1);
    MenuFrame f = runPage(keyframeEditorPage);
    EXPECT_EQ(f.subtitle, "KEYFRAME 1 / 3");
    EXPECT_EQ(highlightedKeyframe(), 0);
    EXPECT_EQ(valueOf(f, "Entity Lock"), "none");
    for (int i = 0; i < 5; i++) runPage(keyframeEditorPage, "Time", kFineRightKey);  // +2.5 s
    EXPECT_EQ(runPage(keyframeEditorPage).subtitle, "KEYFRAME 2 / 3") << "past its neighbour";
    EXPECT_EQ(highlightedKeyframe(), 1);
    EXPECT_FLOAT_EQ(activeSequence()->poses[1].t, 2.5f);
    EXPECT_FLOAT_EQ(activeSequence()->poses[1].y, 0) << "the same keyframe";

    runPage(keyframeEditorPage, "Yaw", kLeftKey);  // -0.5 from 0: shown at once while paused
    EXPECT_FLOAT_EQ(getPlayhead(), 2.5f);
    EXPECT_FLOAT_EQ(cameraPose.yaw, -0.5f);
    cameraPose.y = -7;
    runPage(keyframeEditorPage, "Recapture From Camera", kSelectKey);
    EXPECT_STREQ(menuStatusText(), "Keyframe 2 recaptured");
    EXPECT_FLOAT_EQ(activeSequence()->poses[1].y, -7);

    runPage(keyframeEditorPage, "Delete", kSelectKey);
    EXPECT_TRUE(menuRequestedPop()) << "the editor closes";
    EXPECT_EQ(highlightedKeyframe(), -1);
    EXPECT_EQ(activeSequence()->poses.size(), 2u);
    runPage(keyframeEditorPage);
    EXPECT_TRUE(menuRequestedPop()) << "no keyframe to edit: it closes itself";
}

TEST_F(SequencePages, ALiveLockShowsThePoseAsInfoALostOneAsSliders) {
    uint64_t car = sim::addVehicle(sim::SimVec{20, 0, 0}, 0);
    useSequence({keyframeAt(0, 0), keyframeAt(2, 20)});
    lockAllKeyframes(EntityHandle{car, 0});
    openKeyframe(1);
    MenuFrame live = runPage(keyframeEditorPage);
    EXPECT_EQ(valueOf(live, "Entity Lock"), "live (bake or clear it to edit position)");
    EXPECT_EQ(valueOf(live, "Position"), "0.0  0.0  10.0");
    EXPECT_EQ(findRow(live, "Pos X / East"), nullptr);
    sim::entity(car)->exists = false;
    MenuFrame lost = runPage(keyframeEditorPage);
    EXPECT_EQ(valueOf(lost, "Entity Lock"), "lost (entity gone)");
    EXPECT_NE(findRow(lost, "Pos X / East"), nullptr);
}

TEST_F(SequencePages, EventsAreAddedEditedAndDeleted) {
    useSequence({keyframeAt(0, 0), keyframeAt(4, 40)});
    setPlayhead(1.5f);
    runPage(effectEventsPage, "+ Add event at current time", kSelectKey);
    EXPECT_EQ(menuRequestedPush(), effectEventEditorPage);
    MenuFrame editor = runPage(effectEventEditorPage);
    EXPECT_EQ(editor.subtitle, "Effect Event");
    EXPECT_EQ(valueOf(editor, "Kind"), "Shake On/Off");
    EXPECT_EQ(valueOf(editor, "Value"), "1.00");
    runPage(effectEventEditorPage, "Kind", kRightKey);
    runPage(effectEventEditorPage, "Kind", kRightKey);  // Shake Amp: 0..3 in steps of 0.05
    runPage(effectEventEditorPage, "Value", kRightKey);
    runPage(effectEventEditorPage, "Ramp", kSelectKey);
    MenuFrame list = runPage(effectEventsPage);
    EXPECT_NE(findRow(list, "1.50s  ~Shake Amp = 1.05"), nullptr);
    runPage(effectEventEditorPage, "Delete", kSelectKey);
    EXPECT_TRUE(menuRequestedPop());
    EXPECT_EQ(rowLabels(runPage(effectEventsPage)),
              (std::vector<std::string>{"+ Add event at current time"}));
    runPage(effectEventEditorPage);
    EXPECT_TRUE(menuRequestedPop()) << "nothing left to edit";
}

TEST_F(SequencePages, PlaybackSettingsLoopGapAndCloseLoop) {
    useSequence({keyframeAt(0, 0, 10), keyframeAt(2, 20), keyframeAt(4, 0.5f, 13)});
    MenuFrame f = runPage(playbackSettingsPage);
    EXPECT_EQ(f.subtitle, "Playback");
    EXPECT_EQ(valueOf(f, "Loop gap"), "0.50 m  3.0 deg");
    runPage(playbackSettingsPage, "Loop", kSelectKey);
    EXPECT_EQ(valueOf(runPage(playbackSettingsPage), "Loop gap"), "0.50 m  3.0 deg  (closed)");
    runPage(playbackSettingsPage, "Close Loop", kSelectKey);
    EXPECT_STREQ(menuStatusText(), "Loop closed");
    EXPECT_EQ(valueOf(runPage(playbackSettingsPage), "Loop gap"), "0.00 m  0.0 deg  (closed)");
    runPage(playbackSettingsPage, "Scale Times x2 (slower)", kSelectKey);
    EXPECT_FLOAT_EQ(activeSequence()->poses.back().t, 8);
    useSequence({});
    runPage(playbackSettingsPage, "Close Loop", kSelectKey);
    EXPECT_STREQ(menuStatusText(), "Nothing to close");
    runPage(playbackSettingsPage, "Teleport Camera to Start", kSelectKey);
    EXPECT_STREQ(menuStatusText(), "No keyframes yet");
    activeSequenceIndex = 99;
    EXPECT_EQ(rowLabels(runPage(playbackSettingsPage)),
              (std::vector<std::string>{"No active sequence"}));
}

TEST_F(SequencePages, EntityLockNeedsATargetAndCountsWhatItDid) {
    useSequence({keyframeAt(0, 0), keyframeAt(2, 20)});
    followSettings.mode = FollowNone;
    EXPECT_EQ(valueOf(runPage(entityLockPage), "Target"), "none");
    runPage(entityLockPage, "Lock All Keyframes to Target", kSelectKey);
    EXPECT_STREQ(menuStatusText(), "Pick a target first");
    followSettings.mode = FollowPlayersVehicle;
    EXPECT_EQ(valueOf(runPage(entityLockPage), "Target"), "not found") << "on foot";
    sim::world().playerVehicle = sim::addVehicle(sim::SimVec{5, 5, 0}, 0);
    EXPECT_EQ(valueOf(runPage(entityLockPage), "Target"), "the player's vehicle");
    runPage(entityLockPage, "Lock All Keyframes to Target", kSelectKey);
    EXPECT_STREQ(menuStatusText(), "2 keyframes locked");
    EXPECT_EQ(valueOf(runPage(entityLockPage), "Locked keyframes"), "2");
    runPage(entityLockPage, "Bake Locked Poses to World", kSelectKey);
    EXPECT_STREQ(menuStatusText(), "2 keyframes baked");
    runPage(entityLockPage, "Clear All Keyframe Locks", kSelectKey);
    EXPECT_STREQ(menuStatusText(), "0 locks cleared");
    followSettings.mode = FollowNone;
}

TEST_F(SequencePages, SequencesListsSwitchesAndDeletesOnTheSecondPress) {
    sequenceList.clear();
    useSequence({keyframeAt(0, 0)});
    sequenceList.back().name = "Harbour";
    MenuFrame f = runPage(sequencesPage);
    EXPECT_EQ(valueOf(f, "Harbour  (active)"), "1 KF");
    runPage(sequencesPage, "New Sequence", kSelectKey);
    EXPECT_STREQ(menuStatusText(), "Created Sequence 2");
    ASSERT_EQ(sequenceList.size(), 2u);
    EXPECT_EQ(activeSequenceIndex, 1);
    runPage(sequencesPage, "Harbour", kSelectKey);
    EXPECT_EQ(activeSequenceIndex, 0);

    runPage(sequencesPage, "Delete Active", kSelectKey, 10.0);
    EXPECT_EQ(sequenceList.size(), 2u) << "armed only";
    runPage(sequencesPage, "Delete Active", kSelectKey, 13.5);  // more than 3 s later
    EXPECT_EQ(sequenceList.size(), 2u) << "the window passed: armed again";
    runPage(sequencesPage, "Delete Active", kSelectKey, 14.0);
    EXPECT_STREQ(menuStatusText(), "Deleted");
    ASSERT_EQ(sequenceList.size(), 1u);
    EXPECT_EQ(sequenceList[0].name, "Sequence 2");
}

TEST_F(SequencePages, SaveSaysSavedOrThatItFailed) {
    useSequence({keyframeAt(0, 0), keyframeAt(2, 20)});
    sequenceList.back().name = "Pier";
    runPage(sequencesPage, "Save Sequence", kSelectKey);
    EXPECT_STREQ(menuStatusText(), "Saved");
    fakeSetFailingFileStep(FileStepMove);
    runPage(sequencesPage, "Save Sequence", kSelectKey);
    EXPECT_STREQ(menuStatusText(), "Save failed: Pier");
    fakeSetFailingFileStep(FileStepNone);
}

// A switch whose save fails does not happen, and a file that stays is not
// reported deleted: the page says which sequence failed.
TEST_F(SequencePages, ASwitchOrADeleteThatFailsSaysSo) {
    sequenceList.clear();
    useSequence({keyframeAt(0, 0)});
    sequenceList.back().name = "Other";
    useSequence({keyframeAt(0, 0), keyframeAt(2, 20)});
    sequenceList.back().name = "Pier";
    fakeSetFailingFileStep(FileStepMove);
    runPage(sequencesPage, "New Sequence", kSelectKey);
    EXPECT_STREQ(menuStatusText(), "Save failed: Pier");
    EXPECT_EQ(sequenceList.size(), 2u);
    runPage(sequencesPage, "Other", kSelectKey);
    EXPECT_STREQ(menuStatusText(), "Save failed: Pier");
    EXPECT_EQ(activeSequence()->name, "Pier");
    fakeSetFailingFileStep(FileStepNone);

    runPage(sequencesPage, "Save Sequence", kSelectKey);
    ASSERT_STREQ(menuStatusText(), "Saved");
    const std::string path = sequenceFilePath("Pier");
    namespace fs = std::filesystem;
    fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    runPage(sequencesPage, "Delete Active", kSelectKey, 10.0);
    runPage(sequencesPage, "Delete Active", kSelectKey, 10.5);
    EXPECT_STREQ(menuStatusText(), "Delete failed: Pier");
    EXPECT_EQ(activeSequence()->name, "Pier");
    EXPECT_TRUE(platformFileExists(path.c_str()));
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
    runPage(sequencesPage, "Delete Active", kSelectKey, 20.0);
    runPage(sequencesPage, "Delete Active", kSelectKey, 20.5);
    EXPECT_STREQ(menuStatusText(), "Deleted");
    EXPECT_FALSE(platformFileExists(path.c_str()));
}
