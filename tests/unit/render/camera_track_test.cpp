// Camera tracks: the two files' texts, the chan's axes against the game's
// camera, the folder names, the export of the Sequences page, and the track a
// render writes beside its frames, against the camera the simulated game drew.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#if __has_include(<nlohmann/json.hpp>)
#include <nlohmann/json.hpp>
#endif

#include "core/platform.h"
#include "render/camera_track.h"
#include "sequence/sequence_pages.h"
#include "sim_world.h"
#include "support/page_runner.h"
#include "support/render_fixture.h"

namespace {

// A file that cannot be opened gives an empty string, so a missing track shows up as a wrong
// number of frames in the caller's check. Binary mode keeps the line ends as written.
std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// One line of camera.chan.
struct ChanLine {
    int frame;
    // The position is in Nuke's axes, with y up. The angles are degrees, applied z first, then x,
    // then y, and the field of view is vertical.
    double tx, ty, tz, rx, ry, rz, vfov;
};

// A line without all eight numbers fails the test but is left out rather than stopping the reader,
// so the failures that follow still show how many good lines there were.
std::vector<ChanLine> readChan(const std::string& text) {
    std::vector<ChanLine> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        ChanLine c;
        int n = sscanf(line.c_str(), "%d %lf %lf %lf %lf %lf %lf %lf", &c.frame, &c.tx, &c.ty,
                       &c.tz, &c.rx, &c.ry, &c.rz, &c.vfov);
        EXPECT_EQ(n, 8) << line;
        if (n == 8) lines.push_back(c);
    }
    return lines;
}

// One frame of camera.json, read back from its line.
struct JsonFrame {
    int frame;
    double time, x, y, z, pitch, yaw, roll, fov;
};

// Relies on the writer putting one frame on a line with its keys in this order. Lines that give
// fewer than nine values, such as the header, are skipped without a failure, so callers must check
// how many frames came back.
std::vector<JsonFrame> readJsonFrames(const std::string& text) {
    std::vector<JsonFrame> frames;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        JsonFrame f;
        if (sscanf(line.c_str(),
                   " {\"frame\": %d, \"time\": %lf, \"x\": %lf, \"y\": %lf, \"z\": %lf, "
                   "\"pitch\": %lf, \"yaw\": %lf, \"roll\": %lf, \"fov\": %lf}",
                   &f.frame, &f.time, &f.x, &f.y, &f.z, &f.pitch, &f.yaw, &f.roll, &f.fov) == 9)
            frames.push_back(f);
    }
    return frames;
}

struct V3 {
    double x, y, z;
};

// Turns (a, b) by degrees from a toward b.
void turn(double& a, double& b, double degrees) {
    double r = degrees * 3.14159265358979323846 / 180, c = std::cos(r), s = std::sin(r);
    // Both results are computed from the old a and b before either is changed. As a check, (1, 0)
    // turned by 90 degrees becomes (0, 1).
    double na = a * c - b * s, nb = a * s + b * c;
    a = na;
    b = nb;
}

// The game's camera: a camera-space vector (x right, y forward, z up) into
// the world, roll about y, then pitch about x, then yaw about z.
V3 gameCameraToWorld(double pitch, double yaw, double roll, V3 v) {
    // The order of the three turns matters and must stay as it is. With yaw 90 alone, the forward
    // vector (0, 1, 0) becomes (-1, 0, 0), so a positive yaw turns left; with roll 90 alone, up
    // (0, 0, 1) becomes (1, 0, 0), a lean to the right.
    turn(v.z, v.x, roll);
    turn(v.y, v.z, pitch);
    turn(v.x, v.y, yaw);
    return v;
}

// Nuke's camera with rotation order ZXY: z first, then x, then y; the camera
// looks down its -z with +y up, in a world whose y is up.
V3 nukeCameraToWorld(double rx, double ry, double rz, V3 v) {
    // With rx 90 alone, the view direction (0, 0, -1) becomes (0, 1, 0), straight up in Nuke's
    // world, and nukeToGame turns that into the game's up, (0, 0, 1).
    turn(v.x, v.y, rz);
    turn(v.y, v.z, rx);
    turn(v.z, v.x, ry);
    return v;
}

// Nuke's world (y up) in the game's (z up): x = X, y = -Z, z = Y.
V3 nukeToGame(V3 n) { return {n.x, -n.z, n.y}; }

// Compares component by component with no wrapping of angles. When it is given pitch, yaw and
// roll, 359 and -1 count as different.
void expectNear(V3 a, V3 b, double tolerance, const std::string& what) {
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

std::string toast() { return menuStatusText(); }

}  // namespace

// --- The texts ---------------------------------------------------------------------------

TEST(CameraTrackText, TheChanPlacesTheCameraWhereTheGameDoes) {
    // The early cases have at most one angle, so a failure there points at one axis or sign; the
    // mixed ones catch a wrong order of rotation, which a single angle cannot show.
    struct Case {
        const char* what;
        CameraPose pose;
    } cases[] = {
        {"level, looking north", {1, 2, 3, 0, 0, 0, 50}},
        {"turned left", {-40, 12.5f, 7, 0, 90, 0, 60}},
        {"looking down", {0, 0, 100, -35, 0, 0, 45}},
        {"rolled", {5, 5, 5, 0, 0, 30, 50}},
        {"everything at once", {1234.5f, -987.25f, 33.125f, 20, -135, -15, 70}},
        {"yaw past 180", {0, 0, 0, 10, 250, 5, 90}},
    };
    for (const Case& c : cases) {
        std::string text;
        writeCameraChan({TrackFrame{7, 0.25f, c.pose}}, text);
        std::vector<ChanLine> lines = readChan(text);
        ASSERT_EQ(lines.size(), 1u) << c.what;
        const ChanLine& l = lines[0];
        EXPECT_EQ(l.frame, 7) << c.what;
        // The position goes through the axis change alone: a camera at (1, 2, 3) is stored as (1,
        // 3, -2) and comes back as (1, 2, 3).
        expectNear(nukeToGame({l.tx, l.ty, l.tz}), {c.pose.x, c.pose.y, c.pose.z}, 1e-4, c.what);
        // The forward and up vectors together fix the whole orientation. Comparing them rather
        // than the angles lets the writer choose another set of angles for the same view, such as
        // -110 for 250.
        const CameraPose& p = c.pose;
        // Nuke's camera looks down -z and has +y up; the game's looks along +y, +z up.
        expectNear(nukeToGame(nukeCameraToWorld(l.rx, l.ry, l.rz, {0, 0, -1})),
                   gameCameraToWorld(p.pitch, p.yaw, p.roll, {0, 1, 0}), 1e-5,
                   std::string(c.what) + ": forward");
        expectNear(nukeToGame(nukeCameraToWorld(l.rx, l.ry, l.rz, {0, 1, 0})),
                   gameCameraToWorld(p.pitch, p.yaw, p.roll, {0, 0, 1}), 1e-5,
                   std::string(c.what) + ": up");
        EXPECT_NEAR(l.vfov, p.fov, 1e-5) << c.what;
    }
}

TEST(CameraTrackText, TheJsonHoldsEveryFrameAndIsValidWhateverTheName) {
    // Quotes, backslashes and control characters must survive the trip through JSON unchanged. A
    // byte past ASCII is replaced by one question mark, so the two bytes of an accented letter in
    // UTF-8 become two.
    struct Case {
        const char* what;
        std::string name;
        std::string readBack;
    } cases[] = {
        {"a plain name", "Shot 1", "Shot 1"},
        {"quotes and backslashes", "a \"b\" \\c", "a \"b\" \\c"},
        {"control characters", std::string("tab\there\nnl"), std::string("tab\there\nnl")},
        {"bytes past ASCII", "caf\xC3\xA9 \xFF", "caf?? ?"},
    };
    // The second frame has large values and angles at their extremes. The third has values that
    // JSON has no number for; the writer puts 0 in their place and leaves the finite ones alone.
    std::vector<TrackFrame> frames = {
        TrackFrame{0, 0, CameraPose{1, 2, 3, 4, 5, 6, 50}},
        TrackFrame{1, 0.0333333f, CameraPose{-10000.5f, 2500.25f, -3, -89, 359, -180, 130}},
        TrackFrame{2, 0.0666667f, CameraPose{NAN, INFINITY, 3, 4, -INFINITY, 6, NAN}},
    };
    for (const Case& c : cases) {
        std::string text;
        writeCameraJson(TrackInfo{c.name, 29.97f, 1920, 1080}, frames, text);
        std::vector<JsonFrame> read = readJsonFrames(text);
        ASSERT_EQ(read.size(), 3u) << c.what << "\n" << text;
        EXPECT_NEAR(read[1].time, 0.0333333, 1e-6) << c.what;
        EXPECT_NEAR(read[1].x, -10000.5, 1e-3) << c.what;
        EXPECT_NEAR(read[1].y, 2500.25, 1e-3) << c.what;
        EXPECT_NEAR(read[1].yaw, 359, 1e-4) << c.what;
        EXPECT_NEAR(read[1].roll, -180, 1e-4) << c.what;
        EXPECT_EQ(read[2].x, 0) << c.what << ": not finite is 0";
        EXPECT_EQ(read[2].y, 0) << c.what;
        EXPECT_EQ(read[2].yaw, 0) << c.what;
        EXPECT_EQ(read[2].fov, 0) << c.what;
#if __has_include(<nlohmann/json.hpp>)
        // With exceptions off, a text that is not JSON gives a discarded value instead of a throw,
        // so the check below can print the text that failed. The line reader above would not
        // notice a missing comma or an open bracket.
        nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
        ASSERT_FALSE(j.is_discarded()) << c.what << "\n" << text;
        EXPECT_EQ(j["sequence"].get<std::string>(), c.readBack) << c.what;
        EXPECT_NEAR(j["fps"].get<double>(), 29.97, 1e-3) << c.what;
        EXPECT_EQ(j["imageWidth"].get<int>(), 1920) << c.what;
        EXPECT_EQ(j["imageHeight"].get<int>(), 1080) << c.what;
        EXPECT_EQ(j["fov"]["axis"].get<std::string>(), "vertical") << c.what;
        EXPECT_EQ(j["world"]["units"].get<std::string>(), "metres") << c.what;
        EXPECT_EQ(j["chan"]["rotationOrder"].get<std::string>(), "ZXY") << c.what;
        ASSERT_EQ(j["frames"].size(), 3u) << c.what;
        EXPECT_EQ(j["frames"][2]["frame"].get<int>(), 2) << c.what;
        EXPECT_NEAR(j["frames"][0]["fov"].get<double>(), 50, 1e-4) << c.what;
#endif
    }
    // A track without frames must still be a complete document, with an empty list and no stray
    // comma.
    std::string empty;
    writeCameraJson(TrackInfo{"x", 30, 1, 1}, {}, empty);
    EXPECT_NE(empty.find("\"frames\": []"), std::string::npos) << empty;
#if __has_include(<nlohmann/json.hpp>)
    EXPECT_FALSE(nlohmann::json::parse(empty, nullptr, false).is_discarded()) << empty;
#endif
}

TEST(CameraTrackText, ASequenceNameBecomesAFolderNameTheSystemKeeps) {
    // Dots are replaced as well as separators, so a name cannot lead out of the exports folder:
    // the first six characters of the second case become six underscores. Windows reserves device
    // names in upper and lower case alike, and COM10 is not among them. A name with nothing left
    // becomes Untitled.
    struct Case {
        const char* what;
        std::string name, folder;
    } cases[] = {
        {"kept as it is", "Shot 1_a-b", "Shot 1_a-b"},
        {"path characters", "..\\..\\up/and:out*?\"<>|", "______up_and_out______"},
        {"trailing spaces go", "Take 2   ", "Take 2"},
        {"only spaces", "   ", "Untitled"},
        {"empty", "", "Untitled"},
        {"a device name", "con", "con_"},
        {"a numbered device", "LPT1", "LPT1_"},
        {"a device name's stem is not one", "COM10", "COM10"},
        {"bytes past ASCII", "caf\xC3\xA9", "caf__"},
        {"cut at 127 characters", std::string(300, 'a'), std::string(127, 'a')},
    };
    for (const Case& c : cases) EXPECT_EQ(trackFolderName(c.name), c.folder) << c.what;
}

// --- Export -------------------------------------------------------------------------------

class CameraTrackExportTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        // Cleared before a test as well as after it, because some tests check that a file is
        // absent and one left from a broken run would fail them.
        std::filesystem::remove_all(exportsFolder());
    }
    void TearDown() override {
        // Done here too, because a failed ASSERT leaves a test before its own reset and the fault
        // would then strike the next test's files.
        platformFailFileReplacements(FileStepNone);
        std::filesystem::remove_all(exportsFolder());
        RenderTest::TearDown();
    }
    static std::string exportsFolder() { return fakePluginFolder() + "Quillow_Exports"; }
    static std::string exported(const std::string& folder, const char* file) {
        // The separator is the last character of the plugin folder's path, so the same code fits
        // the paths of each system.
        char sep = fakePluginFolder().back();
        return exportsFolder() + sep + folder + sep + file;
    }
    // A turning, climbing spline with eased ends.
    static Sequence& curvedSequence(const char* name) {
        // Keyframes at 0, 1 and 2 s make a 2 s sequence, from which the tests get their frame
        // counts, such as 60 at 30 fps. Position, angles and zoom all change on the way, so a
        // frame taken at a wrong time differs from the expected one.
        PoseKeyframe a = keyframeAt(0, 0, 10), b = keyframeAt(1, 20, 80), c = keyframeAt(2, 5, 170);
        b.x = 15, b.z = 25, b.pitch = -20, b.roll = 10, b.fov = 35;
        c.x = -5, c.pitch = 15, c.fov = 70;
        b.path = c.path = PathSpline;
        b.ease = EaseInOut;
        Sequence& s = useSequence({a, b, c});
        s.name = name;
        return s;
    }
};

TEST_F(CameraTrackExportTest, TheActiveSequenceIsWrittenAtTheRenderRateAndRange) {
    // The count is the range's length times the rate, divided by the speed: 2 s at 30 fps is 60
    // frames, and 30 at speed 2. A range of 0 to 0 stands for the whole sequence. A rate of 1000
    // is held at 240, which gives 480.
    struct Case {
        const char* what;
        float fps, speed, start, end;
        int frames;
        float firstTime;
    } cases[] = {
        {"the whole sequence at 30 fps", 30, 1, 0, 0, 60, 0},
        {"24 fps", 24, 1, 0, 0, 48, 0},
        {"at speed 2, as a render makes it", 30, 2, 0, 0, 30, 0},
        {"the page's range", 60, 1, 0.5f, 1.5f, 60, 0.5f},
        {"a rate past the page's caps", 1000, 1, 0, 0, 480, 0},
    };
    for (const Case& c : cases) {
        sequenceList.clear();
        Sequence& s = curvedSequence("Fly by");
        s.playbackSpeed = c.speed;
        renderSettings.fps = c.fps;
        renderRange = RenderRange{c.start, c.end};
        exportCameraTrack();
        EXPECT_EQ(toast(), "Camera track exported: " + std::to_string(c.frames) +
                               " frames in Quillow_Exports\\Fly by")
            << c.what;
        std::vector<JsonFrame> json = readJsonFrames(fileText(exported("Fly by", "camera.json")));
        std::vector<ChanLine> chan = readChan(fileText(exported("Fly by", "camera.chan")));
        ASSERT_EQ((int)json.size(), c.frames) << c.what;
        ASSERT_EQ((int)chan.size(), c.frames) << c.what;
        // How far the sequence moves on from one frame to the next: at speed 2 and 30 fps, 1/15 s.
        // The last of those 30 frames is at 29/15 = 1.93 s, so the end at 2 s has no frame of its
        // own.
        float spacing = c.speed / (c.fps > 240 ? 240 : c.fps);
        for (int k = 0; k < c.frames; k++) {
            float t = c.firstTime + k * spacing;
            SequencePose p;
            // The expected pose is evaluated straight from the sequence, and camera.json and
            // camera.chan are both held against it.
            ASSERT_TRUE(evaluateSequence(t, s, gameEntities(), false, p));
            std::string what = std::string(c.what) + " frame " + std::to_string(k);
            EXPECT_EQ(json[(size_t)k].frame, k) << what;
            EXPECT_NEAR(json[(size_t)k].time, t, 1e-5) << what;
            expectNear({json[(size_t)k].x, json[(size_t)k].y, json[(size_t)k].z},
                       {p.pose.x, p.pose.y, p.pose.z}, 1e-4, what);
            EXPECT_NEAR(json[(size_t)k].yaw, p.pose.yaw, 1e-4) << what;
            EXPECT_NEAR(json[(size_t)k].fov, p.pose.fov, 1e-4) << what;
            EXPECT_EQ(chan[(size_t)k].frame, k) << what;
            EXPECT_NEAR(chan[(size_t)k].tz, -p.pose.y, 1e-4) << what;
        }
        // The export must work out its poses without moving the playhead, or the user would lose
        // their place in the sequence.
        EXPECT_NEAR(getPlayhead(), 0, 1e-6) << c.what << ": the playhead stays";
    }
}

TEST_F(CameraTrackExportTest, AnExportThatCannotBeWrittenSaysSoAndLeavesNoFile) {
    enum Fault { NoSequence, OneKeyframe, TooShort, NoFolder, NoSubfolder, WriteFails, MoveFails };
    // A case with no log text is refused before a file is touched. The others fail while writing;
    // they share one toast, and the log tells the causes apart.
    struct Case {
        const char* what;
        Fault fault;
        const char* toast;
        const char* log;
    } cases[] = {
        {"no sequence", NoSequence, "Export needs at least 2 keyframes", nullptr},
        {"one keyframe", OneKeyframe, "Export needs at least 2 keyframes", nullptr},
        {"both keyframes at 0", TooShort, "Export: the sequence is too short", nullptr},
        {"Quillow_Exports cannot be made", NoFolder,
         "Export failed: Quillow_Exports\\Shot couldn't be written", "] render: couldn't create "},
        {"the sequence's folder cannot be made", NoSubfolder,
         "Export failed: Quillow_Exports\\Shot couldn't be written", "] render: couldn't create "},
        {"a full disk", WriteFails, "Export failed: Quillow_Exports\\Shot couldn't be written",
         "camera.json: cannot write the temporary file (error "},
        {"a file that cannot be replaced", MoveFails,
         "Export failed: Quillow_Exports\\Shot couldn't be written",
         "camera.json: cannot move the temporary file over it (error "},
    };
    for (const Case& c : cases) {
        sequenceList.clear();
        // The case without a sequence needs this: the loop before may have left an index into the
        // list that was just emptied.
        activeSequenceIndex = -1;
        if (c.fault == OneKeyframe)
            useSequence({keyframeAt(0, 0)}).name = "Shot";
        else if (c.fault == TooShort)
            useSequence({keyframeAt(0, 0), keyframeAt(0, 5)}).name = "Shot";
        else if (c.fault != NoSequence)
            curvedSequence("Shot");
        // The name limits the failure to the sequence's own folder, so Quillow_Exports can still
        // be made; without a name the creation of folders fails as a whole.
        fakeSetFolderCreationFails(c.fault == NoFolder || c.fault == NoSubfolder,
                                   c.fault == NoSubfolder ? "Shot" : nullptr);
        platformFailFileReplacements(c.fault == WriteFails  ? FileStepWrite
                                     : c.fault == MoveFails ? FileStepMove
                                                            : FileStepNone);
        exportCameraTrack();
        EXPECT_EQ(toast(), c.toast) << c.what;
        if (c.log) {
            EXPECT_NE(readLog().find(c.log), std::string::npos) << c.what << "\n" << readLog();
        }
        // After a failure there must be neither a finished file, nor the temporary one, nor a
        // camera.chan without its camera.json, since half an export could be taken for a good one.
        EXPECT_FALSE(std::filesystem::exists(exported("Shot", "camera.json"))) << c.what;
        EXPECT_FALSE(std::filesystem::exists(exported("Shot", "camera.json.tmp"))) << c.what;
        EXPECT_FALSE(std::filesystem::exists(exported("Shot", "camera.chan"))) << c.what;
        fakeSetFolderCreationFails(false);
        platformFailFileReplacements(FileStepNone);
    }
}

TEST_F(CameraTrackExportTest, TheSequencesPageEndsWithTheExportRow) {
    connectSubsystems();
    curvedSequence("From the menu");
    // The page is run once without a key just to collect its rows, and again below with the select
    // key on the export row. That shows the row is wired to the export as well as drawn.
    std::vector<std::string> rows = rowLabels(runPage(sequencesPage));
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back(), "Export Camera Track") << "the page's last row";
    runPage(sequencesPage, "Export Camera Track", kSelectKey);
    EXPECT_EQ(toast(), "Camera track exported: 60 frames in Quillow_Exports\\From the menu");
    EXPECT_TRUE(std::filesystem::exists(exported("From the menu", "camera.chan")));
}

// --- A render's track ------------------------------------------------------------------------

TEST_F(RenderTest, ARenderWritesTheCameraTheGameDrewForEachFrame) {
    // The sequence lasts 1 s, so a full render at 30 fps has 30 frames. Blur takes 4 images a
    // frame and must not add lines to the track. In the cancelled case requests 0 to 11 are
    // answered and the 13th is not, which leaves 12 saved frames.
    struct Case {
        const char* what;
        int blur;
        int cancelAtRequest;  // -1: none
        int frames;           // in the track
        bool shake;           // the handheld shake on top of the sequence's poses
    } cases[] = {
        {"every frame", 1, -1, 30, false},
        {"with motion blur", 4, -1, 30, false},
        {"cancelled: the frames saved", 1, 12, 12, false},
        {"with the shake", 1, -1, 30, true},
    };
    for (const Case& c : cases) {
        sequenceList.clear();
        shakeSettings = ShakeSettings{};
        if (c.shake) {
            shakeSettings.enabled = true;
            shakeSettings.amp = 1.0f;
        }
        // Filled in the loop over the frames and checked after it. The shake passes close to zero
        // at times, so one frame would prove nothing; the largest distance does.
        float shakeSeen = 0;  // the largest distance of a frame from the sequence's pose
        PoseKeyframe a = keyframeAt(0, 0, 0), b = keyframeAt(1, 10, 60);
        b.x = 4, b.pitch = 12, b.roll = -8, b.fov = 30;
        b.path = PathSpline;
        useSequence({a, b}).name = "Rendered";
        addonReady();
        renderSettings.blurSamples = c.blur;
        // From this request on the add-on stops answering, so the render waits; the key pressed
        // after 20 ticks of waiting then cancels it.
        if (c.cancelAtRequest >= 0) g_addon.silentFrom = c.cancelAtRequest;
        std::vector<sim::SimView> drawn;  // the view each frame's first sample was taken of
        // Captures this pass's drawn and c by reference, so a pass must set its own handler before
        // it renders.
        g_addon.onTick = [&](int) {
            const std::vector<SeenRequest>& seen = g_addon.seen;
            // A new view is stored when a request beyond the frames already stored arrives and it
            // is a first sample. With 4 samples and 2 views stored, that is the 9th request, so
            // the other samples of a frame add nothing.
            if (seen.size() > drawn.size() * (size_t)c.blur && seen.back().sampleIndex == 0)
                drawn.push_back(sim::renderingView());
            if (c.cancelAtRequest >= 0 && g_addon.ticksWhileWaiting == 20) tapBetweenTicks(8);
        };
        runRender();
        // A render gets the next free folder number, so the place in the table gives it: the first
        // case is render 1. A new case that makes no folder would shift the ones after it.
        int folder = (int)(&c - cases) + 1;
        std::string base = renderFolder(folder) + fakePluginFolder().back();
        std::string json = fileText(base + "camera.json");
        std::vector<JsonFrame> frames = readJsonFrames(json);
        std::vector<ChanLine> chan = readChan(fileText(base + "camera.chan"));
        ASSERT_EQ((int)frames.size(), c.frames) << c.what << ": " << toast();
        ASSERT_EQ((int)chan.size(), c.frames) << c.what;
        const Sequence& s = *activeSequence();
        for (size_t k = 0; k < frames.size(); k++) {
            const JsonFrame& f = frames[k];
            std::string what = std::string(c.what) + " frame " + std::to_string(k);
            EXPECT_EQ(f.frame, (int)k) << what;
            EXPECT_EQ(chan[k].frame, (int)k) << what;
            EXPECT_NEAR(f.time, k / 30.0, 1e-4) << what;
            // The sequence's pose at the frame's time, as playback placed the camera.
            SequencePose p;
            // The pose is looked up at the time the file itself gives, which the check above has
            // already held to k / 30.
            ASSERT_TRUE(evaluateSequence((float)f.time, s, gameEntities(), false, p));
            // Checked in the shaken case as well, since the shake moves and turns the camera but
            // leaves the zoom alone.
            EXPECT_NEAR(f.fov, p.pose.fov, 1e-4) << what;
            shakeSeen = std::max(shakeSeen, (float)std::hypot(f.x - p.pose.x, f.y - p.pose.y,
                                                              f.z - p.pose.z));
            if (!c.shake) {
                expectNear({f.x, f.y, f.z}, {p.pose.x, p.pose.y, p.pose.z}, 1e-4, what);
                expectNear({f.pitch, f.yaw, f.roll}, {p.pose.pitch, p.pose.yaw, p.pose.roll},
                           1e-4, what);
            }
            if (c.blur > 1) continue;  // a blurred image spans the frame's time to the next
            // Without blur, the camera the game drew while the image was grabbed: the
            // world creeps at 0.01 meanwhile, a tick of 1/6000 s, some 2 mm and 0.01
            // degrees on this path; a frame early or late would be 30 cm and 2 degrees.
            ASSERT_LT(k, drawn.size()) << what;
            const sim::SimView& v = drawn[k];
            expectNear({f.x, f.y, f.z}, {v.position.x, v.position.y, v.position.z}, 0.005, what);
            // The game's rotation vector holds pitch in x, roll in y and yaw in z, so roll and yaw
            // are not in the order the track writes them.
            EXPECT_NEAR(f.pitch, v.rotation.x, 0.02) << what;
            EXPECT_NEAR(f.roll, v.rotation.y, 0.02) << what;
            EXPECT_NEAR(f.yaw, v.rotation.z, 0.02) << what;
            EXPECT_NEAR(f.fov, v.fov, 0.02) << what;
        }
        // The shaken images have the shaken camera: a track of the bare poses
        // would not match them.
        if (c.shake) EXPECT_GT(shakeSeen, 0.01f) << c.what;
#if __has_include(<nlohmann/json.hpp>)
        nlohmann::json j = nlohmann::json::parse(json, nullptr, false);
        ASSERT_FALSE(j.is_discarded()) << c.what;
        EXPECT_EQ(j["sequence"].get<std::string>(), "Rendered") << c.what;
        EXPECT_EQ(j["imageWidth"].get<int>(), (int)screenWidthPx()) << c.what;
        EXPECT_EQ(j["imageHeight"].get<int>(), (int)screenHeightPx()) << c.what;
        EXPECT_NEAR(j["fps"].get<double>(), 30, 1e-6) << c.what;
#endif
    }
}

TEST_F(RenderTest, ATrackThatCannotBeWrittenIsToldAfterTheRender) {
    // 0.2 s at 30 fps makes the 6 frames that the toast and the count of requests below expect.
    sequenceOf(0.2f);
    // A failed track must not spoil the render: the images are asked of the add-on as usual, and
    // the closing message reports them while saying that the track is missing.
    platformFailFileReplacements(FileStepFlush);
    runRender();
    platformFailFileReplacements(FileStepNone);
    EXPECT_EQ(toast(),
              "Render done: 6 frames in Quillow_Captures\\render_0001, but no camera track");
    EXPECT_NE(readLog().find("camera.json: cannot flush the temporary file to the disk (error "),
              std::string::npos);
    EXPECT_EQ(g_addon.seen.size(), 6u) << "the images were all asked for";
}

// --- For Blender ----------------------------------------------------------------------------

// With QUILLOW_BLENDER_TRACK set to a folder (the Blender test of `quillow test
// --blender` sets it): an exported track there, and beside it expected.json, the
// poses the sequence gives at each frame's time, evaluated apart from the writer,
// for the real Blender to import the one and match the other.
TEST_F(CameraTrackExportTest, ForBlenderAnExportAndThePosesItStandsFor) {
    const char* out = getenv("QUILLOW_BLENDER_TRACK");
    // An unset variable and an empty one both skip the test, so an ordinary run never writes
    // outside the plugin folder.
    if (!out || !*out) GTEST_SKIP() << "only for the Blender test";
    // Far from the origin, spline and eased, a climb, a dive, a roll, a zoom, and
    // a turn through the south (yaw past 180).
    PoseKeyframe a = keyframeAt(0, 2400, 150), b = keyframeAt(1.5f, 2440, 200),
                 c = keyframeAt(3, 2410, 260), d = keyframeAt(4, 2380, 300);
    // The y and yaw values are in the keyframeAt calls above; yaw goes from 150 to 300 and so
    // crosses 180, where an importer that wraps angles would jump.
    a.x = -1500, b.x = -1470, c.x = -1440, d.x = -1460;
    a.z = 35, b.z = 60, c.z = 42, d.z = 30;
    a.pitch = -10, b.pitch = 45, c.pitch = -60, d.pitch = 5;
    a.roll = 0, b.roll = 25, c.roll = -35, d.roll = 170;
    a.fov = 50, b.fov = 20, c.fov = 95, d.fov = 60;
    b.path = c.path = d.path = PathSpline;
    b.ease = EaseInOut, c.ease = EaseIn, d.ease = EaseOut;
    Sequence& s = useSequence({a, b, c, d});
    s.name = "Blender check";
    renderSettings.fps = 29.97f;
    exportCameraTrack();
    // 4 s at 29.97 fps are 119.88 frame steps, so 120 frames fit, the last at 119 / 29.97 = 3.97
    // s. The loop below counts on this number.
    ASSERT_EQ(toast(), "Camera track exported: 120 frames in Quillow_Exports\\Blender check");
    std::string folder = out;
    // Files from an earlier run are replaced; without the option copy_file reports an error when
    // the target exists.
    std::filesystem::copy_file(exported("Blender check", "camera.json"), folder + "/camera.json",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(exported("Blender check", "camera.chan"), folder + "/camera.chan",
                               std::filesystem::copy_options::overwrite_existing);
    std::ofstream expected(folder + "/expected.json", std::ios::binary);
    expected << "{\"fps\": 29.97, \"width\": " << (int)screenWidthPx()
             << ", \"height\": " << (int)screenHeightPx() << ", \"frames\": [";
    for (int k = 0; k < 120; k++) {
        SequencePose p;
        // The time is worked out here from the frame number instead of being read from the export,
        // so a wrong time in the track shows up as a wrong pose.
        ASSERT_TRUE(evaluateSequence(k / 29.97f, s, gameEntities(), false, p));
        char line[320];
        // Nine significant digits are enough to give a float back exactly, so a difference found
        // in Blender does not come from this text. The comma goes before each frame but the first,
        // which leaves none after the last.
        snprintf(line, sizeof line,
                 "%s\n {\"frame\": %d, \"x\": %.9g, \"y\": %.9g, \"z\": %.9g, \"pitch\": %.9g, "
                 "\"yaw\": %.9g, \"roll\": %.9g, \"fov\": %.9g}",
                 k ? "," : "", k, p.pose.x, p.pose.y, p.pose.z, p.pose.pitch, p.pose.yaw,
                 p.pose.roll, p.pose.fov);
        expected << line;
    }
    expected << "\n]}\n";
}
