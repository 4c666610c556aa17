// The sequence pages: Pose Keyframes with the keyframe editor and Move All
// Keyframes, Effect Events with the event editor, Playback Settings, Follow &
// Entity Lock, Sequences, and Appearance's Sequence Markers. Script fiber only.
// The pages keep only the cursor state below; every row calls the model,
// playback, editing and file operations. Texts are built on the stack: pages
// run every tick while the menu is open.
#include "sequence/sequence_pages.h"

#include <cmath>
#include <cstdio>

#include "camera/camera.h"
#include "camera/camera_settings.h"
#include "core/key_settings.h"
#include "core/log.h"
#include "menu/menu.h"
#include "sequence/keyframe_edit.h"
#include "sequence/playback.h"
#include "sequence/sequence.h"
#include "sequence/sequence_file.h"
#include "sequence/sequence_hooks.h"
#include "sequence/sequence_settings.h"
#include "sequence/undo.h"


static struct {
    int editedKeyframe = -1;
    int editedEvent = -1;
    int lastKeyframeRow = -1;  // the selected row of Pose Keyframes in the previous tick
    float moveTotalX = 0, moveTotalY = 0, moveTotalZ = 0;  // never reset
    double deleteArmedUntil = 0;
} g_sequencePages;

static void sequencePageTitle(MenuFrame& f, const char* subtitle) {
    f.title = "CAMERA SEQUENCE";
    f.subtitle = subtitle;
}

static bool validKeyframe(const Sequence* s, int i) {
    return s && i >= 0 && (size_t)i < s->poses.size();
}

static bool validEvent(const Sequence* s, int i) {
    return s && i >= 0 && (size_t)i < s->events.size();
}

// A row of kind Link that opens its editor on select or right; true then.
static bool editorRow(MenuFrame& f, const char* label, const char* help, bool* selected) {
    bool isSelected = f.addRow(ItemLink, label, ">", help, false);
    if (selected) *selected = isSelected;
    return isSelected && (f.select || f.right);
}

// --- Pose Keyframes -------------------------------------------------------------

static void captureRow(MenuFrame& f, const char* label, const char* help) {
    if (f.button(label, help, keyName(keySettings.addKeyframe)))
        menuToast("Keyframe %d added", capturePose());
}

static void keyframeRows(MenuFrame& f, Sequence& s) {
    f.header("Keyframes");
    int landed = -1;
    for (size_t i = 0; i < s.poses.size(); i++) {
        const PoseKeyframe& k = s.poses[i];
        int ease = k.ease >= 0 && k.ease < kEaseKindCount ? k.ease : EaseLinear;
        char label[96];
        snprintf(label, sizeof label, "KF %d   %.2fs   %s%s", (int)i + 1, (double)k.t,
                 kEaseKindNames[ease], k.lockEntity.isNone() ? "" : "  [L]");
        bool selected = false;
        if (editorRow(f, label, "Open the keyframe editor. Landing here previews the keyframe.",
                      &selected)) {
            g_sequencePages.editedKeyframe = (int)i;
            menuPushPage(keyframeEditorPage);
        }
        if (selected) landed = (int)i;
    }
    // Landing on a keyframe's row shows it, unless the sequence is playing.
    if (landed >= 0 && !isPlaying() && f.selected != g_sequencePages.lastKeyframeRow)
        seekPlayhead(s.poses[(size_t)landed].t);
}

// Undo and redo, each with what it would put back.
static void historyRows(MenuFrame& f) {
    f.header("");
    const char* what = nextUndoName();
    if (f.button("Undo", "Takes back the last edit of this sequence.", what ? what : "nothing"))
        undoWithMessage();
    what = nextRedoName();
    if (f.button("Redo", "Puts back the last edit undone.", what ? what : "nothing"))
        redoWithMessage();
}

void poseKeyframesPage(MenuFrame& f) {
    sequencePageTitle(f, "Pose Keyframes");
    highlightKeyframe(-1);
    captureRow(f, "+ Capture Pose at camera", "Adds a keyframe from the camera at the playhead.");
    Sequence* s = activeSequence();
    if (!s || s->poses.empty()) {
        char value[64];
        snprintf(value, sizeof value, "%s adds one", keyName(keySettings.addKeyframe));
        f.info("No keyframes", value);
        historyRows(f);
        g_sequencePages.lastKeyframeRow = f.selected;
        return;
    }
    float old = sequenceDuration(*s, clipTimelineEnd());
    float total = old;
    if (f.sliderFloat("Total Duration (s)", total, 0.5f, 600.0f, 0.5f, "%.1f",
                      "Re-times every keyframe to this length.") &&
        old > 0.01f) {
        SequenceEditStep step("total duration", f.now);
        scaleTimes(total / old);
    }
    f.link("Move All Keyframes...", moveAllKeyframesPage, "Shift the whole path.");
    if (f.button("Distribute Times Evenly", "Constant pacing between the first and last keyframe."))
        menuToast("%d keyframes re-timed", distributeTimesEvenly());
    keyframeRows(f, *s);
    historyRows(f);
    g_sequencePages.lastKeyframeRow = f.selected;
}

// --- Keyframe editor -------------------------------------------------------------

static const char* const kPathNames[] = {"Linear", "Spline"};

// The keyframe of time t now that the list is sorted again (the first with that time).
static int keyframeAtTime(const Sequence& s, float t) {
    for (size_t i = 0; i < s.poses.size(); i++)
        if (s.poses[i].t == t) return (int)i;
    return -1;
}

// The position rows, or what they show of a live lock; the name of the edit
// made ("move KF %d", "turn KF %d"), null for none.
static const char* positionRows(MenuFrame& f, PoseKeyframe& k) {
    char text[96];
    if (entityExists(k.lockEntity)) {
        snprintf(text, sizeof text, "%.1f  %.1f  %.1f", (double)k.x, (double)k.y, (double)k.z);
        f.info("Position", text);
        snprintf(text, sizeof text, "%.1f  /  %.1f", (double)k.pitch, (double)k.yaw);
        f.info("Pitch / Yaw", text);
        f.info("Entity Lock", "live (bake or clear it to edit position)");
        return nullptr;
    }
    const char* edit = nullptr;
    if (f.sliderFloat("Pos X / East", k.x, -20000.0f, 20000.0f, 0.05f, "%.2f",
                      "Shift = 0.5 m steps."))
        edit = "move KF %d";
    if (f.sliderFloat("Pos Y / North", k.y, -20000.0f, 20000.0f, 0.05f, "%.2f"))
        edit = "move KF %d";
    if (f.sliderFloat("Pos Z / Up", k.z, -500.0f, 3000.0f, 0.05f, "%.2f")) edit = "move KF %d";
    if (f.sliderFloat("Pitch", k.pitch, -89.0f, 89.0f, 0.5f, "%.1f")) edit = "turn KF %d";
    if (f.sliderFloat("Yaw", k.yaw, -180.0f, 180.0f, 0.5f, "%.1f")) edit = "turn KF %d";
    f.info("Entity Lock", k.lockEntity.isNone() ? "none" : "lost (entity gone)");
    return edit;
}

static void closeKeyframeEditor() {
    highlightKeyframe(-1);
    g_sequencePages.editedKeyframe = -1;
    menuPopPage();
}

void keyframeEditorPage(MenuFrame& f) {
    Sequence* s = activeSequence();
    int& edited = g_sequencePages.editedKeyframe;
    if (!validKeyframe(s, edited)) {
        highlightKeyframe(-1);
        menuPopPage();
        return;
    }
    char subtitle[48];
    snprintf(subtitle, sizeof subtitle, "KEYFRAME %d / %d", edited + 1, (int)s->poses.size());
    sequencePageTitle(f, subtitle);
    highlightKeyframe(edited);
    PoseKeyframe* k = &s->poses[(size_t)edited];
    // The rows edit a copy: each change goes in through its step.
    PoseKeyframe e = *k;
    if (f.sliderFloat("Time", e.t, 0.0f, 600.0f, 0.05f, "%.2f s",
                      "Sorted when you leave the field.")) {
        SequenceEditStep step(EditName("re-time KF %d", edited + 1).text, f.now);
        *k = e;
        sortSequence(*s);
        edited = keyframeAtTime(*s, e.t);
        if (edited < 0) edited = 0;
        highlightKeyframe(edited);
        k = &s->poses[(size_t)edited];
        e = *k;
    }
    const char* edit = nullptr;
    if (f.choice("Ease (into this KF)", e.ease, kEaseKindNames, kEaseKindCount))
        edit = "ease of KF %d";
    if (f.choice("Path (into this KF)", e.path, kPathNames, 2)) edit = "path of KF %d";
    if (f.sliderFloat("FOV", e.fov, 5.0f, 130.0f, 0.5f, "%.1f")) edit = "FOV of KF %d";
    if (f.sliderFloat("Roll", e.roll, -180.0f, 180.0f, 0.5f, "%.1f")) edit = "turn KF %d";
    const char* moved = positionRows(f, e);
    if (moved) {
        if (e.yaw > 180.0f) e.yaw -= 360.0f;
        if (e.yaw < -180.0f) e.yaw += 360.0f;
        edit = moved;
    }
    if (edit) {
        SequenceEditStep step(EditName(edit, edited + 1).text, f.now);
        *k = e;
    }
    if (moved && !isPlaying()) seekPlayhead(k->t);
    f.header("");
    if (f.button("Go To (scrub here)")) seekPlayhead(k->t);
    if (f.button("Recapture From Camera",
                 "Overwrite this keyframe with the current camera (and follow lock).")) {
        recaptureKeyframe(edited);
        menuToast("Keyframe %d recaptured", edited + 1);
    }
    if (f.button("Duplicate")) {
        int copy = duplicateKeyframe(edited);
        if (copy >= 0) edited = copy;
    }
    if (f.button("Delete", "Removes this keyframe.")) {
        deleteKeyframe(edited);
        closeKeyframeEditor();
    }
}

// --- Move All Keyframes ------------------------------------------------------------

void moveAllKeyframesPage(MenuFrame& f) {
    sequencePageTitle(f, "Move All Keyframes");
    auto& g = g_sequencePages;
    float old = g.moveTotalX;
    // A held Move row is one step, however many ticks it moves the path.
    if (f.sliderFloat("Move X / East (m)", g.moveTotalX, -10000.0f, 10000.0f, 0.1f, "%+.1f",
                      "Shift = 1 m steps.")) {
        SequenceEditStep step("move all keyframes", f.now);
        moveAllKeyframes(g.moveTotalX - old, 0, 0);
    }
    old = g.moveTotalY;
    if (f.sliderFloat("Move Y / North (m)", g.moveTotalY, -10000.0f, 10000.0f, 0.1f, "%+.1f")) {
        SequenceEditStep step("move all keyframes", f.now);
        moveAllKeyframes(0, g.moveTotalY - old, 0);
    }
    old = g.moveTotalZ;
    if (f.sliderFloat("Move Z / Up (m)", g.moveTotalZ, -1000.0f, 1000.0f, 0.1f, "%+.1f")) {
        SequenceEditStep step("move all keyframes", f.now);
        moveAllKeyframes(0, 0, g.moveTotalZ - old);
    }
    if (f.button("Move Start to Camera",
                 "Shift the whole sequence so keyframe 1 sits at the camera."))
        menuToast("%s", moveStartToCamera() ? "Sequence moved to the camera"
                                            : "No keyframes to move");
}

// --- Effect Events -------------------------------------------------------------------

// The last event at time t of kind 0, as "+ Add event" just made it.
static int addedEventIndex(const Sequence& s, float t) {
    int found = -1;
    for (size_t i = 0; i < s.events.size(); i++)
        if (s.events[i].t == t && s.events[i].kind == EffectShakeOnOff) found = (int)i;
    return found;
}

void effectEventsPage(MenuFrame& f) {
    sequencePageTitle(f, "Effect Events");
    Sequence* s = activeSequence();
    if (!s) return;
    if (f.button("+ Add event at current time",
                 "Adds 'Shake On' at the playhead; edit it to change the kind.")) {
        float t = getPlayhead();
        addEffectEvent(EffectShakeOnOff, t, 1.0f, false);
        s = activeSequence();
        g_sequencePages.editedEvent = addedEventIndex(*s, t);
        menuPushPage(effectEventEditorPage);
    }
    for (size_t i = 0; i < s->events.size(); i++) {
        const EffectEvent& e = s->events[i];
        char label[96];
        snprintf(label, sizeof label, "%.2fs  %s%s = %.2f", (double)e.t, e.ramp ? "~" : "",
                 effectKindName(e.kind), (double)e.value);
        if (editorRow(f, label, "Edit this event.", nullptr)) {
            g_sequencePages.editedEvent = (int)i;
            menuPushPage(effectEventEditorPage);
        }
    }
}

struct ValueRange {
    float max, step;
};

// The Value row's range and step for each kind; other kinds take the last one.
static ValueRange valueRangeOf(int kind) {
    static const ValueRange kRanges[kEffectKindCount + 1] = {
        {1, 1},     {4, 1},     {3, 0.05f}, {20, 0.1f}, {2, 0.05f}, {2, 0.05f},
        {2, 0.05f}, {2, 0.05f}, {1, 1},     {2, 0.05f}, {2, 0.05f}};
    return kRanges[kind >= 0 && kind < kEffectKindCount ? kind : kEffectKindCount];
}

// The event of time t and kind now that the list is sorted again, or -1.
static int eventAt(const Sequence& s, float t, int kind) {
    for (size_t i = 0; i < s.events.size(); i++)
        if (s.events[i].t == t && s.events[i].kind == kind) return (int)i;
    return -1;
}

void effectEventEditorPage(MenuFrame& f) {
    Sequence* s = activeSequence();
    int& edited = g_sequencePages.editedEvent;
    if (!validEvent(s, edited)) {
        menuPopPage();
        return;
    }
    sequencePageTitle(f, "Effect Event");
    EffectEvent* e = &s->events[(size_t)edited];
    // The rows edit a copy: each change goes in through its step.
    EffectEvent copy = *e;
    if (f.sliderFloat("Time", copy.t, 0.0f, 600.0f, 0.05f, "%.2f s")) {
        SequenceEditStep step(EditName("re-time event %d", edited + 1).text, f.now);
        *e = copy;
        sortSequence(*s);
        edited = eventAt(*s, copy.t, copy.kind);
        if (edited < 0) edited = 0;
        e = &s->events[(size_t)edited];
        copy = *e;
    }
    const char* edit = nullptr;
    if (f.choice("Kind", copy.kind, kEffectKindNames, kEffectKindCount)) edit = "kind of event %d";
    ValueRange range = valueRangeOf(copy.kind);
    if (f.sliderFloat("Value", copy.value, 0.0f, range.max, range.step, "%.2f"))
        edit = "value of event %d";
    if (f.toggle("Ramp", copy.ramp,
                 "Lerp from the previous event of the same kind instead of snapping."))
        edit = "ramp of event %d";
    if (edit) {
        SequenceEditStep step(EditName(edit, edited + 1).text, f.now);
        *e = copy;
    }
    if (f.button("Delete")) {
        deleteEffectEvent(edited);
        edited = -1;
        menuPopPage();
    }
}

// --- Playback Settings ----------------------------------------------------------------

static const char* const kTimeLabelNames[] = {"Off", "0.5 s", "1 s", "2 s", "5 s"};

static void loopGapRow(MenuFrame& f, const Sequence& s) {
    LoopGap gap;
    if (s.poses.size() < 2 || !loopGap(gap)) return;
    char text[64];
    snprintf(text, sizeof text, "%.2f m  %.1f deg%s", (double)gap.distance,
             (double)std::fmax(gap.dPitch, gap.dYaw), isLoopClosed(s) ? "  (closed)" : "");
    f.info("Loop gap", text);
}

void playbackSettingsPage(MenuFrame& f) {
    sequencePageTitle(f, "Playback");
    Sequence* s = activeSequence();
    if (!s) {
        f.info("No active sequence", "");
        return;
    }
    bool loop = s->loop;
    if (f.toggle("Loop", loop)) {
        SequenceEditStep step(loop ? "loop on" : "loop off");
        s->loop = loop;
    }
    float speed = s->playbackSpeed;
    if (f.sliderFloat("Playback Speed", speed, 0.05f, 4.0f, 0.05f, "%.2fx")) {
        SequenceEditStep step("playback speed", f.now);
        s->playbackSpeed = speed;
    }
    loopGapRow(f, *s);
    if (f.button("Close Loop", "Make the last keyframe meet the first so looping is seamless."))
        menuToast("%s", closeLoop() >= 0 ? "Loop closed" : "Nothing to close");
    if (f.button("Teleport Camera to Start", "Jump the camera to the first keyframe.") &&
        !teleportToStart())
        menuToast("No keyframes yet");
    f.header("Re-time");
    if (f.button("Scale Times x0.5 (faster)")) scaleTimes(0.5f);
    if (f.button("Scale Times x0.9")) scaleTimes(0.9f);
    if (f.button("Scale Times x1.1")) scaleTimes(1.1f);
    if (f.button("Scale Times x2 (slower)")) scaleTimes(2.0f);
    f.header("Markers");
    f.toggle("Show Markers", sequenceSettings.showMarkers,
             "Keyframe markers and the path line (overlay; never captured).");
    f.choice("Path Timestamps", sequenceSettings.timeLabels, kTimeLabelNames, 5);
    f.header("");
    if (f.button("Even Out Speed",
                 "Re-times the keyframes between the first and the last so the camera moves "
                 "along its path at one speed.")) {
        int n = evenOutSpeed();
        if (n > 0)
            menuToast("%d keyframes re-timed", n);
        else
            menuToast("Nothing to even out");
    }
}

// --- Follow & Entity Lock ----------------------------------------------------------------

static const char* const kFollowModeNames[] = {"None", "Player", "Player's Vehicle"};

static const char* targetText() {
    if (followSettings.mode == FollowNone) return "none";
    if (!entityExists(followTarget())) return "not found";
    return followSettings.mode == FollowPlayer ? "the player" : "the player's vehicle";
}

void entityLockPage(MenuFrame& f) {
    sequencePageTitle(f, "Follow & Entity Lock");
    f.header("Status");
    char count[16];
    snprintf(count, sizeof count, "%d", lockedKeyframeCount());
    f.info("Locked keyframes", count);
    f.info("Target", targetText());
    f.header("Step 1 - Pick a Target");
    f.choice("Follow Mode", followSettings.mode, kFollowModeNames, 3,
             "The target keyframes are locked to (and the live camera follows).");
    f.header("Step 2 - Lock Keyframes to It");
    if (f.button("Lock All Keyframes to Target", "Every keyframe rides the current target.")) {
        EntityHandle target = followTarget();
        if (entityExists(target))
            menuToast("%d keyframes locked", lockAllKeyframes(target));
        else
            menuToast("Pick a target first");
    }
    if (f.button("Clear All Keyframe Locks")) menuToast("%d locks cleared", clearAllLocks());
    if (f.button("Bake Locked Poses to World",
                 "Each locked keyframe keeps where it is NOW and stops riding the entity."))
        menuToast("%d keyframes baked", bakeLockedPoses());
    f.header("Live Camera Follow (free-fly)");
    f.toggle("Rigid Mode", followSettings.rigid,
             "Bolted on: the camera also orbits and turns with the target, like a hood cam.");
}

// --- Sequences ------------------------------------------------------------------------------

// A switch away from a sequence whose save failed does not happen: its work
// stays in front of the user.
static void saveFailedToast() {
    const Sequence* s = activeSequence();
    menuToast("Save failed: %s", s ? s->name.c_str() : "");
}

static void selectOrSayWhy(int index) {
    if (!selectSequence(index)) saveFailedToast();
}

static void sequenceListRows(MenuFrame& f) {
    f.header("Select Active");
    for (size_t i = 0; i < sequenceList.size(); i++) {
        const Sequence& s = sequenceList[i];
        char label[160], value[24];
        snprintf(label, sizeof label, "%s%s", s.name.c_str(),
                 (int)i == activeSequenceIndex ? "  (active)" : "");
        snprintf(value, sizeof value, "%d KF", (int)s.poses.size());
        if (f.button(label, "Make this the active sequence (the current one is saved first).",
                     value))
            selectOrSayWhy((int)i);
    }
}

void sequencesPage(MenuFrame& f) {
    sequencePageTitle(f, "Sequences");
    if (f.button("Teleport to Sequence",
                 "Jump the camera to the active sequence's first keyframe.") &&
        !teleportToStart())
        menuToast("No keyframes yet");
    if (f.button("New Sequence")) {
        std::string name = nextSequenceName();
        if (newSequence(name.c_str()))
            menuToast("Created %s", name.c_str());
        else
            saveFailedToast();
    }
    if (f.confirmButton("Delete Active", g_sequencePages.deleteArmedUntil,
                        "Deletes the active sequence and its file.")) {
        const Sequence* s = activeSequence();
        std::string name = s ? s->name : std::string();
        g_sequencePages.deleteArmedUntil = 0;
        if (deleteActiveSequence())
            menuToast("Deleted");
        else
            menuToast("Delete failed: %s", name.c_str());
    }
    if (f.button("Save Sequence", "Writes Quillow_Sequences\\<name>.json next to the .asi.")) {
        if (saveSequence(activeSequenceIndex))
            menuToast("Saved");
        else
            saveFailedToast();
    }
    if (f.button("Reload from Disk",
                 "Re-read Quillow_Sequences (unsaved changes to the active one are lost).")) {
        loadSequencesFromDisk();
        menuToast("Sequences reloaded from disk");
    }
    sequenceListRows(f);
    if (f.button("Export Camera Track",
                 "Writes camera.json and camera.chan of the active sequence, at the render's "
                 "frame rate, to Quillow_Exports\\<name>, without rendering.")) {
        if (sequenceHooks().exportCameraTrack)
            sequenceHooks().exportCameraTrack();
        else
            menuToast("Export failed: no camera track exporter");
    }
}

// --- Sequence Markers (Appearance) ----------------------------------------------------------

void sequenceMarkersPage(MenuFrame& f) {
    f.subtitle = "Sequence Markers";
    f.toggle("Show Markers & Path", sequenceSettings.showMarkers, "Overlay only: never captured.");
    f.choice("Path Timestamps", sequenceSettings.timeLabels, kTimeLabelNames, 5);
}
