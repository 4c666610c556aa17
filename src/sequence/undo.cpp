// Undo and redo of the active sequence's edits: whole copies of what the user
// edits, taken before each edit. Script fiber only. Sequences are small; the
// clips' samples, the large part, are shared between steps that hold the same
// recording, and the history stays under its step and byte bounds.
#include "sequence/undo.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/log.h"
#include "menu/menu.h"
#include "sequence/sequence.h"
#include "sequence/vehicle_clip.h"

namespace {

// A clip as its file holds it, and the car it recorded; never its replay state.
struct ClipState {
    std::shared_ptr<const std::vector<VehicleSample>> samples;
    EntityHandle recordedCar{};  // none for a ghost
    uint64_t model = 0;
    bool enabled = true;
    float speed = 1, offset = 0;
    int lights = 0;
    bool engine = true;
    int mode = 0;
    std::string label;
};

struct SequenceState {
    bool loop = false;
    float playbackSpeed = 1;
    std::vector<PoseKeyframe> poses;
    std::vector<EffectEvent> events;
    int sampleHz = 30;
    std::vector<ClipState> clips;
};

struct Step {
    std::string what;
    SequenceState state;
};

}  // namespace

static struct {
    std::vector<Step> undo, redo;  // oldest first
    std::vector<Step> redoAside;   // while a step is open: the redo it ends, unless it
                                   // changed nothing
    int owner = -1;                // the index of the sequence the steps belong to
    size_t listSize = 0;           // and the list's length then
    int depth = 0;                 // open steps
    bool opened = false;           // the outermost open step made a new step
    bool heldOpen = false;         // the newest step is a held row's, and may take in more
    double heldAt = 0;             // when that row last stepped
    bool heldOpenAside = false;    // heldOpen and heldAt before the open step, for when it
    double heldAtAside = 0;        // changed nothing and goes as if never made
} g_history;

// --- Copies ---------------------------------------------------------------------------

static bool sameSamples(const std::vector<VehicleSample>& a, const std::vector<VehicleSample>& b) {
    return a.size() == b.size() &&
           (a.empty() || memcmp(a.data(), b.data(), a.size() * sizeof(VehicleSample)) == 0);
}

// The newest step's copy of these samples, when it has one, else a new copy.
static std::shared_ptr<const std::vector<VehicleSample>> sharedSamples(
    const std::vector<VehicleSample>& samples, const SequenceState* newest) {
    if (newest)
        for (const ClipState& c : newest->clips)
            if (sameSamples(*c.samples, samples)) return c.samples;
    return std::make_shared<const std::vector<VehicleSample>>(samples);
}

static void copyState(const Sequence& s, SequenceState& out, const SequenceState* newest) {
    out.loop = s.loop;
    out.playbackSpeed = s.playbackSpeed;
    out.poses = s.poses;
    out.events = s.events;
    out.sampleHz = clipSampleHz;
    out.clips.clear();
    for (const VehicleClip& clip : clipList) {
        ClipState c;
        c.samples = sharedSamples(clip.samples, newest);
        c.model = clip.model;
        c.enabled = clip.enabled;
        c.speed = clip.speed;
        c.offset = clip.offset;
        c.lights = clip.lights;
        c.engine = clip.engine;
        c.mode = clip.mode;
        c.label = clip.label;
        if (!clip.ghost) c.recordedCar = clip.vehicle;
        out.clips.push_back(std::move(c));
    }
}

// --- Sameness, to the bit ---------------------------------------------------------------

static bool sameBits(float a, float b) { return memcmp(&a, &b, sizeof a) == 0; }

// A keyframe's fields lie without a gap up to lEpZ; only the tail is padding.
static_assert(offsetof(PoseKeyframe, lockEntity) == 40 && offsetof(PoseKeyframe, lEpZ) == 88);
static bool samePose(const PoseKeyframe& a, const PoseKeyframe& b) {
    return memcmp(&a, &b, offsetof(PoseKeyframe, lEpZ) + sizeof(float)) == 0;
}

static bool sameEvent(const EffectEvent& a, const EffectEvent& b) {
    return sameBits(a.t, b.t) && a.kind == b.kind && sameBits(a.value, b.value) &&
           a.ramp == b.ramp;
}

static bool sameClip(const ClipState& c, const VehicleClip& v) {
    return c.model == v.model && c.enabled == v.enabled && sameBits(c.speed, v.speed) &&
           sameBits(c.offset, v.offset) && c.lights == v.lights && c.engine == v.engine &&
           c.mode == v.mode && c.label == v.label && sameSamples(*c.samples, v.samples);
}

template <typename T, typename Same>
static bool sameList(const std::vector<T>& a, const std::vector<T>& b, Same same) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (!same(a[i], b[i])) return false;
    return true;
}

static bool sameAsNow(const SequenceState& st, const Sequence& s) {
    if (st.loop != s.loop || !sameBits(st.playbackSpeed, s.playbackSpeed) ||
        st.sampleHz != clipSampleHz || st.clips.size() != clipList.size())
        return false;
    if (!sameList(st.poses, s.poses, samePose) || !sameList(st.events, s.events, sameEvent))
        return false;
    for (size_t i = 0; i < st.clips.size(); i++)
        if (!sameClip(st.clips[i], clipList[i])) return false;
    return true;
}

// --- Putting a copy back ------------------------------------------------------------------

static bool sameRecordings(const std::vector<ClipState>& clips) {
    if (clips.size() != clipList.size()) return false;
    for (size_t i = 0; i < clips.size(); i++)
        if (clips[i].model != clipList[i].model ||
            !sameSamples(*clips[i].samples, clipList[i].samples))
            return false;
    return true;
}

static void copySettings(const ClipState& c, VehicleClip& v) {
    v.enabled = c.enabled;
    v.speed = c.speed;
    v.offset = c.offset;
    v.lights = c.lights;
    v.engine = c.engine;
    v.mode = c.mode;
    v.label = c.label;
}

// The same recordings keep their cars and replay state and take the settings;
// a different set of clips is replaced, each recording with the car it
// recorded (never a ghost), which replay checks is still there.
static void putClipsBack(const std::vector<ClipState>& clips) {
    if (sameRecordings(clips)) {
        for (size_t i = 0; i < clips.size(); i++) copySettings(clips[i], clipList[i]);
        return;
    }
    std::vector<VehicleClip> next;
    std::vector<bool> used(clipList.size());
    for (const ClipState& c : clips) {
        VehicleClip v;
        v.samples = *c.samples;
        v.model = c.model;
        v.vehicle = c.recordedCar;
        copySettings(c, v);
        for (size_t j = 0; j < clipList.size(); j++) {
            const VehicleClip& old = clipList[j];
            if (used[j] || old.ghost || old.vehicle.isNone() || old.model != c.model ||
                !sameSamples(old.samples, *c.samples))
                continue;
            v.vehicle = old.vehicle;
            used[j] = true;
            break;
        }
        next.push_back(std::move(v));
    }
    clearClips();  // ghosts removed, every car released
    clipList = std::move(next);
}

static void putBack(const SequenceState& st, Sequence& s) {
    s.loop = st.loop;
    s.playbackSpeed = st.playbackSpeed;
    s.poses = st.poses;
    s.events = st.events;
    clipSampleHz = st.sampleHz;
    putClipsBack(st.clips);
}

// --- The history ------------------------------------------------------------------------------

static void dropAll() {
    g_history.undo.clear();
    g_history.redo.clear();
    g_history.redoAside.clear();
    g_history.heldOpen = false;
}

void endSequenceHistory() {
    dropAll();
    g_history.owner = activeSequenceIndex;
    g_history.listSize = sequenceList.size();
}

// The history is the active sequence's: any other change of the list than
// those that end it (which the list's operations do) ends it here.
static Sequence* followActive() {
    Sequence* s = activeSequence();
    if (g_history.owner != activeSequenceIndex || g_history.listSize != sequenceList.size()) {
        if (!g_history.undo.empty() || !g_history.redo.empty())
            logLine("sequence: the undo history ends: another sequence is active");
        endSequenceHistory();
    }
    return s;
}

static size_t stateBytes(const SequenceState& st, std::vector<const void*>& seen) {
    size_t bytes = sizeof(Step) + st.poses.size() * sizeof(PoseKeyframe) +
                   st.events.size() * sizeof(EffectEvent);
    for (const ClipState& c : st.clips) {
        bytes += sizeof(ClipState) + c.label.size();
        const void* p = c.samples.get();
        bool counted = false;
        for (const void* q : seen) counted |= q == p;
        if (counted) continue;
        seen.push_back(p);
        bytes += c.samples->size() * sizeof(VehicleSample);
    }
    return bytes;
}

size_t historyBytes() {
    std::vector<const void*> seen;
    size_t bytes = 0;
    for (const Step& step : g_history.undo) bytes += stateBytes(step.state, seen);
    for (const Step& step : g_history.redo) bytes += stateBytes(step.state, seen);
    return bytes;
}

static void keepWithinBounds() {
    auto& undo = g_history.undo;
    while (undo.size() > 1 &&
           ((int)(undo.size() + g_history.redo.size()) > kHistorySteps ||
            historyBytes() > kHistoryBytes))
        undo.erase(undo.begin());
}

static void openStep(const char* what, bool held, double now) {
    if (g_history.depth++ > 0) return;
    g_history.opened = false;
    if (!what) what = "";
    Sequence* s = followActive();
    if (!s) return;
    auto& g = g_history;
    if (held && g.heldOpen && !g.undo.empty() && g.undo.back().what == what && now >= g.heldAt &&
        now - g.heldAt < kHeldEditSeconds) {
        g.heldAt = now;
        return;
    }
    Step step;
    step.what = what;
    copyState(*s, step.state, g.undo.empty() ? nullptr : &g.undo.back().state);
    g.undo.push_back(std::move(step));
    g.heldOpenAside = g.heldOpen;
    g.heldAtAside = g.heldAt;
    g.redoAside = std::move(g.redo);
    g.redo.clear();
    g.opened = true;
    g.heldOpen = held;
    g.heldAt = now;
}

EditName::EditName(const char* format, int n) { snprintf(text, sizeof text, format, n); }

SequenceEditStep::SequenceEditStep(const char* what) { openStep(what, false, 0); }

SequenceEditStep::SequenceEditStep(const char* what, double now) { openStep(what, true, now); }

SequenceEditStep::~SequenceEditStep() {
    auto& g = g_history;
    if (--g.depth > 0 || !g.opened) return;
    g.opened = false;
    const Sequence* s = activeSequence();
    if (!g.undo.empty() && s && sameAsNow(g.undo.back().state, *s)) {
        // Nothing changed: as if no step was made; what could be redone still can.
        g.undo.pop_back();
        g.redo = std::move(g.redoAside);
        g.heldOpen = g.heldOpenAside;
        g.heldAt = g.heldAtAside;
    } else {
        keepWithinBounds();
    }
    g.redoAside.clear();
}

// Moves the newest step of `from` back into the sequence, and what it replaced onto `to`.
static const char* stepAcross(std::vector<Step>& from, std::vector<Step>& to) {
    Sequence* s = followActive();
    if (!s || g_history.depth > 0 || from.empty()) return nullptr;
    Step& step = from.back();
    Step replaced;
    replaced.what = step.what;
    copyState(*s, replaced.state, &step.state);
    putBack(step.state, *s);
    from.pop_back();
    to.push_back(std::move(replaced));
    g_history.heldOpen = false;
    return to.back().what.c_str();
}

const char* undoSequenceEdit() { return stepAcross(g_history.undo, g_history.redo); }
const char* redoSequenceEdit() { return stepAcross(g_history.redo, g_history.undo); }

const char* nextUndoName() {
    followActive();
    return g_history.undo.empty() ? nullptr : g_history.undo.back().what.c_str();
}

const char* nextRedoName() {
    followActive();
    return g_history.redo.empty() ? nullptr : g_history.redo.back().what.c_str();
}

int undoStepCount() {
    followActive();
    return (int)g_history.undo.size();
}

int redoStepCount() {
    followActive();
    return (int)g_history.redo.size();
}

void undoWithMessage() {
    const char* what = undoSequenceEdit();
    if (what)
        menuToast("Undo: %s", what);
    else
        menuToast("Nothing to undo");
}

void redoWithMessage() {
    const char* what = redoSequenceEdit();
    if (what)
        menuToast("Redo: %s", what);
    else
        menuToast("Nothing to redo");
}
