// Undo and redo of the active sequence's edits against the simulated world:
// every kind of edit comes back byte for byte as the writer writes it, a held
// row is one step, an edit that changed nothing is none, the history ends
// with the sequence, stays within its bounds, and the keys and rows use it.
#include <functional>
#include <string>
#include <vector>

#include "clips/clip_pages.h"
#include "core/key_settings.h"
#include "menu/menu.h"
#include "sequence/keyframe_edit.h"
#include "sequence/sequence_file.h"
#include "sequence/sequence_pages.h"
#include "sequence/undo.h"
#include "support/clip_fixture.h"
#include "support/fake_platform.h"
#include "support/page_runner.h"

namespace {

class Undo : public ClipTest {
protected:
    void SetUp() override {
        ClipTest::SetUp();
        freshSequence();
    }
    // Four keyframes, two events and one recorded clip, the history empty.
    void freshSequence() {
        clearClips();
        sequenceList.clear();
        useSequence(
            {keyframeAt(0, 0), keyframeAt(2, 20, 30), keyframeAt(4, 40), keyframeAt(7, 45)});
        Sequence& s = *activeSequence();
        for (PoseKeyframe& k : s.poses) k.path = PathSpline;
        s.events = {EffectEvent{1, EffectShakeAmp, 0.5f, false},
                    EffectEvent{3, EffectShakeAmp, 1, true}};
        VehicleClip clip;
        clip.model = sim::kSimCarModel;
        for (int i = 0; i < 20; i++)
            clip.samples.push_back(VehicleSample{0.1f * (float)i, (float)i, 200, 0, 0, 0, 0});
        clip.vehicle = handleOf(car);
        clipList.push_back(clip);
        endSequenceHistory();
    }
    static std::string text() {
        std::string out;
        writeSequenceText(*activeSequence(), out);
        return out;
    }
    static std::string keyframeRow(int row) {
        const PoseKeyframe& k = activeSequence()->poses[(size_t)row - 1];
        char label[96];
        snprintf(label, sizeof label, "KF %d   %.2fs   %s%s", row, (double)k.t,
                 kEaseKindNames[k.ease], k.lockEntity.isNone() ? "" : "  [L]");
        return label;
    }
    static void openKeyframe(int row) {
        runPage(poseKeyframesPage, keyframeRow(row).c_str(), kSelectKey);
    }
    static void openEvent(int i) {
        const EffectEvent& e = activeSequence()->events[(size_t)i];
        char label[96];
        snprintf(label, sizeof label, "%.2fs  %s%s = %.2f", (double)e.t, e.ramp ? "~" : "",
                 effectKindName(e.kind), (double)e.value);
        runPage(effectEventsPage, label, kSelectKey);
    }
    static void openClip() {
        char label[96];
        snprintf(label, sizeof label, "Vehicle 1   %.1f s", (double)clipLength(0));
        runPage(vehicleClipPage, label, kSelectKey);
    }
    static std::string rowValue(PageFn page, const char* row) {
        MenuFrame f = runPage(page);
        const MenuItem* item = findRow(f, row);
        return item ? item->value : "(no row)";
    }
};

}  // namespace

TEST_F(Undo, EveryKindOfEditComesBackByteForByte) {
    struct Case {
        const char* step;
        std::function<void(Undo&)> edit;
    } cases[] = {
        {"capture KF 2",
         [](Undo&) {
             setPlayhead(1);
             capturePose();
         }},
        {"recapture KF 2", [](Undo&) { recaptureKeyframe(1); }},
        {"duplicate KF 2", [](Undo&) { duplicateKeyframe(1); }},
        {"delete KF 3", [](Undo&) { deleteKeyframe(2); }},
        {"close loop", [](Undo&) { closeLoop(); }},
        {"scale times x2", [](Undo&) { scaleTimes(2); }},
        {"distribute times", [](Undo&) { distributeTimesEvenly(); }},
        {"move start to camera",
         [](Undo&) {
             cameraPose.x = 50;
             moveStartToCamera();
         }},
        {"lock all keyframes", [](Undo&) { lockAllKeyframes(handleOf(sim::kTrafficCars[0])); }},
        {"even out speed", [](Undo&) { evenOutSpeed(); }},
        {"add event", [](Undo&) { addEffectEvent(EffectShakeFreq, 2.5f, 4, false); }},
        {"delete event 1", [](Undo&) { deleteEffectEvent(0); }},
        {"record Vehicle 2", [](Undo&) { addClip(clipList[0]); }},
        // The pages' rows.
        {"move KF 2",
         [](Undo&) {
             openKeyframe(2);
             runPage(keyframeEditorPage, "Pos X / East", kFineRightKey);
         }},
        {"turn KF 2",
         [](Undo&) {
             openKeyframe(2);
             runPage(keyframeEditorPage, "Yaw", kLeftKey);
         }},
        {"FOV of KF 2",
         [](Undo&) {
             openKeyframe(2);
             runPage(keyframeEditorPage, "FOV", kRightKey);
         }},
        {"ease of KF 2",
         [](Undo&) {
             openKeyframe(2);
             runPage(keyframeEditorPage, "Ease (into this KF)", kRightKey);
         }},
        {"re-time KF 2",  // past keyframe 3: the list re-sorts
         [](Undo&) {
             openKeyframe(2);
             for (int i = 0; i < 5; i++)
                 runPage(keyframeEditorPage, "Time", kFineRightKey, 0.1 * i);
         }},
        {"value of event 1",
         [](Undo&) {
             openEvent(0);
             runPage(effectEventEditorPage, "Value", kRightKey);
         }},
        {"ramp of event 1",
         [](Undo&) {
             openEvent(0);
             runPage(effectEventEditorPage, "Ramp", kSelectKey);
         }},
        {"loop on", [](Undo&) { runPage(playbackSettingsPage, "Loop", kSelectKey); }},
        {"playback speed",
         [](Undo&) { runPage(playbackSettingsPage, "Playback Speed", kLeftKey); }},
        {"even out speed",
         [](Undo&) { runPage(playbackSettingsPage, "Even Out Speed", kSelectKey); }},
        {"total duration",
         [](Undo&) { runPage(poseKeyframesPage, "Total Duration (s)", kFineRightKey); }},
        {"move all keyframes",
         [](Undo&) { runPage(moveAllKeyframesPage, "Move Z / Up (m)", kRightKey); }},
        {"sample rate", [](Undo&) { runPage(vehicleClipPage, "Sample Rate", kRightKey); }},
        {"edit Vehicle 1",
         [](Undo&) {
             openClip();
             runPage(clipPage, "Speed", kRightKey);
         }},
        {"delete Vehicle 1",
         [](Undo&) {
             openClip();
             runPage(clipPage, "Delete This Clip", kSelectKey);
         }},
    };
    for (const Case& c : cases) {
        freshSequence();
        std::string before = text();
        c.edit(*this);
        std::string after = text();
        ASSERT_NE(after, before) << c.step << ": the edit changed nothing";
        EXPECT_EQ(undoStepCount(), 1) << c.step;
        EXPECT_EQ(rowValue(poseKeyframesPage, "Undo"), c.step);
        ASSERT_STREQ(undoSequenceEdit(), c.step);
        EXPECT_EQ(text(), before) << c.step << ": undone";
        EXPECT_EQ(rowValue(poseKeyframesPage, "Redo"), c.step);
        EXPECT_EQ(rowValue(poseKeyframesPage, "Undo"), "nothing") << c.step;
        ASSERT_STREQ(redoSequenceEdit(), c.step);
        EXPECT_EQ(text(), after) << c.step << ": redone";
    }
}

TEST_F(Undo, AHeldRowIsOneStepAndALaterPressAnother) {
    openKeyframe(2);
    float fov = activeSequence()->poses[1].fov;
    // Pressed at 10 s, auto-repeat from 10.35 s every 0.06 s, let go at 12 s.
    runPage(keyframeEditorPage, "FOV", kRightKey, 10);
    int steps = 1;
    for (double now = 10.35; now < 12; now += 0.06, steps++)
        runPage(keyframeEditorPage, "FOV", kRightKey, now);
    EXPECT_EQ(undoStepCount(), 1);
    float held = activeSequence()->poses[1].fov;
    EXPECT_NEAR(held, fov + 0.5f * (float)steps, 1e-3f);
    // Pressed again after a pause: a step of its own.
    runPage(keyframeEditorPage, "FOV", kRightKey, 13.5);
    EXPECT_EQ(undoStepCount(), 2);
    // Another row while the first is held: a step of its own too.
    runPage(keyframeEditorPage, "Roll", kRightKey, 13.6);
    EXPECT_EQ(undoStepCount(), 3);
    undoSequenceEdit();
    undoSequenceEdit();
    EXPECT_FLOAT_EQ(activeSequence()->poses[1].fov, held);
    undoSequenceEdit();
    EXPECT_FLOAT_EQ(activeSequence()->poses[1].fov, fov);
}

TEST_F(Undo, AnEditThatChangesNothingIsNoStepAndKeepsTheRedo) {
    deleteKeyframe(0);
    undoSequenceEdit();
    ASSERT_EQ(redoStepCount(), 1);
    clearAllLocks();  // none to clear
    bakeLockedPoses();
    openKeyframe(2);
    runPage(keyframeEditorPage, "FOV", kNoKeys);
    EXPECT_EQ(undoStepCount(), 0);
    EXPECT_STREQ(redoSequenceEdit(), "delete KF 1");
    EXPECT_EQ(undoSequenceEdit(), std::string("delete KF 1"));
    EXPECT_EQ(undoSequenceEdit(), nullptr);
}

TEST_F(Undo, TheHistoryEndsWithTheSequenceAndNeverActsOnAnother) {
    struct Case {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"select another", [] { selectSequence(0); }},
        {"new sequence", [] { newSequence("Other"); }},
        {"delete the active one", [] { deleteActiveSequence(); }},
        {"reload from disk", [] { loadSequencesFromDisk(); }},
        {"another made active elsewhere", [] { activeSequenceIndex = 0; }},
    };
    for (const Case& c : cases) {
        freshSequence();
        Sequence other;
        other.name = "First";
        other.poses = {keyframeAt(0, 100)};
        sequenceList.insert(sequenceList.begin(), other);
        activeSequenceIndex = 1;
        endSequenceHistory();
        deleteKeyframe(1);
        ASSERT_EQ(undoStepCount(), 1) << c.what;
        c.change();
        std::string before = text();
        EXPECT_EQ(undoSequenceEdit(), nullptr) << c.what;
        EXPECT_EQ(text(), before) << c.what;
        EXPECT_EQ(nextUndoName(), nullptr) << c.what;
        EXPECT_EQ(rowValue(poseKeyframesPage, "Undo"), "nothing") << c.what;
    }
}

TEST_F(Undo, SavingKeepsTheHistory) {
    scaleTimes(0.5f);
    ASSERT_TRUE(saveSequence(activeSequenceIndex));
    EXPECT_FALSE(sequenceChanged(activeSequenceIndex));
    EXPECT_STREQ(undoSequenceEdit(), "scale times x0.5");
    EXPECT_TRUE(sequenceChanged(activeSequenceIndex)) << "the file holds the undone edit";
    redoSequenceEdit();
    EXPECT_FALSE(sequenceChanged(activeSequenceIndex));
}

TEST_F(Undo, TheHistoryKeepsTheLastHundredSteps) {
    std::vector<std::string> texts = {text()};
    for (int i = 0; i < 150; i++) {
        moveAllKeyframes(1, 0, 0);
        texts.push_back(text());
    }
    EXPECT_EQ(undoStepCount(), kHistorySteps);
    for (int i = 149; i >= 50; i--) {
        ASSERT_STREQ(undoSequenceEdit(), "move all keyframes");
        ASSERT_EQ(text(), texts[(size_t)i]) << i;
    }
    EXPECT_EQ(undoSequenceEdit(), nullptr);
    EXPECT_EQ(redoStepCount(), kHistorySteps);
    // One clip held by every step counts once.
    size_t samples = clipList[0].samples.size() * sizeof(VehicleSample);
    EXPECT_LT(historyBytes(), samples + kHistorySteps * 1024);
}

TEST_F(Undo, LargeClipsKeepTheHistoryWithinItsBytes) {
    VehicleClip big = clipList[0];
    big.samples.resize(150000, VehicleSample{1, 2, 3, 4, 5, 6, 7});  // 4.2 MB
    for (int i = 0; i < 10; i++) {
        big.samples[0].x = (float)i;  // each recording its own
        SequenceEditStep step("record again");
        clipList.clear();
        addClip(big);
    }
    EXPECT_LE(historyBytes(), kHistoryBytes);
    EXPECT_GE(undoStepCount(), 6);
    EXPECT_LT(undoStepCount(), 10);
    ASSERT_STREQ(undoSequenceEdit(), "record again");
    EXPECT_FLOAT_EQ(clipList[0].samples[0].x, 8);
    // One sequence larger than the bound still keeps its newest step.
    for (int i = 0; i < 9; i++) {
        big.samples[0].x = 100.0f + (float)i;
        addClip(big);
    }
    EXPECT_EQ(undoStepCount(), 1);
    ASSERT_STREQ(undoSequenceEdit(), "record Vehicle 10");
    EXPECT_EQ(clipCount(), 9);
}

TEST_F(Undo, AClipComesBackWithItsRecordedCarAndKeepsItsReplay) {
    clipList[0].controlTaken = true;
    openClip();
    runPage(clipPage, "Speed", kRightKey);
    undoSequenceEdit();
    EXPECT_TRUE(clipList[0].controlTaken) << "a setting undone: the replay goes on";
    EXPECT_FLOAT_EQ(clipList[0].speed, 1);
    {  // as the page deletes it
        SequenceEditStep step("delete Vehicle 1");
        deleteClip(0);
    }
    ASSERT_EQ(clipCount(), 0);
    undoSequenceEdit();
    ASSERT_EQ(clipCount(), 1);
    EXPECT_EQ(clipList[0].vehicle.low, car) << "not a ghost: the car it recorded";
    EXPECT_FALSE(clipList[0].ghost);
}

TEST_F(Undo, TheKeysUndoAndRedoWithAMessage) {
    openKeyframe(3);
    runPage(keyframeEditorPage, "Pos Z / Up", kRightKey);
    closeMenu();
    std::string moved = text();
    tapKey(keySettings.undo);
    playTick();
    EXPECT_STREQ(menuStatusText(), "Undo: move KF 3");
    EXPECT_NE(text(), moved);
    tapKey(keySettings.redo);
    playTick();
    EXPECT_STREQ(menuStatusText(), "Redo: move KF 3");
    EXPECT_EQ(text(), moved);
    tapKey(keySettings.redo);
    playTick();
    EXPECT_STREQ(menuStatusText(), "Nothing to redo");
    // The rows do the same.
    runPage(poseKeyframesPage, "Undo", kSelectKey);
    EXPECT_STREQ(menuStatusText(), "Undo: move KF 3");
    runPage(poseKeyframesPage, "Undo", kSelectKey);
    EXPECT_STREQ(menuStatusText(), "Nothing to undo");
}
