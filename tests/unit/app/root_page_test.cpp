// The root page's Camera Sequence rows: capture with its toast, play and
// pause, stop, scrubbing and the keyframe jump with its kept index.
#include "app/root_page.h"
#include "core/key_settings.h"
#include "menu/menu.h"
#include "sequence/keyframe_edit.h"
#include "support/page_runner.h"
#include "support/sequence_fixture.h"

namespace {

class RootPageSequenceRows : public SequenceTest {};

}  // namespace

TEST_F(RootPageSequenceRows, CaptureToastsTheIndexInTimeOrder) {
    useSequence({keyframeAt(0, 0), keyframeAt(4, 40)});
    setPlayhead(2);
    MenuFrame f = runPage(rootPage, "Capture Pose", kSelectKey);
    EXPECT_EQ(findRow(f, "Capture Pose")->value, "K");
    EXPECT_STREQ(menuStatusText(), "Keyframe 1 added");
    EXPECT_EQ(activeSequence()->poses.size(), 3u);
}

TEST_F(RootPageSequenceRows, PlayPauseStopAndScrub) {
    useSequence({keyframeAt(0, 0), keyframeAt(4, 40)});
    runPage(rootPage, "Play", kSelectKey);
    EXPECT_TRUE(isPlaying());
    MenuFrame f = runPage(rootPage);
    EXPECT_NE(findRow(f, "Pause"), nullptr) << "the row says what it will do";
    EXPECT_EQ(findRow(f, "Pause")->value, "P");
    runPage(rootPage, "Stop", kSelectKey);
    EXPECT_FALSE(isPlaying());
    EXPECT_STREQ(menuStatusText(), "Stopped");
    runPage(rootPage, "Scrub Time (s)", kFineRightKey);
    EXPECT_NEAR(getPlayhead(), 0.5f, 1e-4f) << "Shift: 0.5 s steps";
    EXPECT_NEAR(cameraPose.y, 5, 1e-3f) << "the camera shows the playhead's pose";
}

TEST_F(RootPageSequenceRows, GoToKeyframeJumpsAndKeepsItsIndexWithinTheCount) {
    Sequence& s = useSequence({keyframeAt(0, 0), keyframeAt(2, 20), keyframeAt(5, 50)});
    runPage(rootPage, "Go to Keyframe", kRightKey);
    runPage(rootPage, "Go to Keyframe", kRightKey);
    EXPECT_FLOAT_EQ(getPlayhead(), 5);
    EXPECT_EQ(findRow(runPage(rootPage), "Go to Keyframe")->value, "3");
    s.poses.pop_back();
    EXPECT_EQ(findRow(runPage(rootPage), "Go to Keyframe")->value, "2") << "lowered to the count";
    s.poses.clear();
    EXPECT_EQ(findRow(runPage(rootPage), "Go to Keyframe"), nullptr) << "no keyframes, no row";
}
