// Random edits of a sequence (keyframes, events, loop and speed, clips and
// their rate, held rows at chosen times), undos and redos: after each, the
// sequence is byte for byte, as the writer writes it, and to the bit, the
// state it must be. A model keeps every state the edits made: an edit that
// changed something is a step (a held row's next edit within the hold joins
// it), one that changed nothing is none, undo and redo walk the states, and
// only the newest kHistorySteps steps can be undone.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "clips/clips.h"
#include "core/log.h"
#include "sequence/keyframe_edit.h"
#include "sequence/playback.h"
#include "sequence/sequence.h"
#include "sequence/sequence_file.h"
#include "sequence/undo.h"
#include "sequence/vehicle_clip.h"
#include "support/fake_platform.h"

namespace {

struct Input {
    const uint8_t* data;
    size_t size, at = 0;
    bool more() const { return at < size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    float unit() { return (float)byte() / 255.0f; }  // 0..1
};

void putBits(std::string& out, const void* p, size_t n) { out.append((const char*)p, n); }

// Every stored field of the sequence and its clips, to the bit.
std::string bitsNow() {
    const Sequence& s = *activeSequence();
    std::string out;
    putBits(out, &s.loop, 1);
    putBits(out, &s.playbackSpeed, 4);
    for (const PoseKeyframe& k : s.poses) putBits(out, &k, offsetof(PoseKeyframe, lEpZ) + 4);
    out += '|';
    for (const EffectEvent& e : s.events) {
        putBits(out, &e.t, 4);
        putBits(out, &e.kind, 4);
        putBits(out, &e.value, 4);
        putBits(out, &e.ramp, 1);
    }
    putBits(out, &clipSampleHz, 4);
    for (const VehicleClip& c : clipList) {
        putBits(out, &c.model, 8);
        putBits(out, &c.enabled, 1);
        putBits(out, &c.speed, 4);
        putBits(out, &c.offset, 4);
        putBits(out, &c.lights, 4);
        putBits(out, &c.engine, 1);
        putBits(out, &c.mode, 4);
        out += c.label + '|';
        putBits(out, c.samples.data(), c.samples.size() * sizeof(VehicleSample));
    }
    return out;
}

std::string textNow() {
    std::string out;
    writeSequenceText(*activeSequence(), out);
    return out;
}

struct State {
    std::string text, bits;
};

struct Model {
    std::vector<State> states;
    size_t pos = 0, oldest = 0;
    bool heldOpen = false;
    std::string heldName;
    double heldAt = 0;
};

void check(const State& want) {
    if (textNow() != want.text || bitsNow() != want.bits) __builtin_trap();
}

// An edit made by `edit`, held (a row's at `now`) or not, as the model sees it.
template <typename Edit>
void edited(Model& m, Edit edit, const char* heldName, double now) {
    std::string before = bitsNow();
    edit();
    State after{textNow(), bitsNow()};
    bool joins = heldName && m.heldOpen && m.heldName == heldName && now >= m.heldAt &&
                 now - m.heldAt < kHeldEditSeconds;
    if (joins) {
        m.states[m.pos] = after;
        m.heldAt = now;
        return;
    }
    if (after.bits == before) return;  // no step at all
    m.states.resize(m.pos + 1);
    m.states.push_back(after);
    m.pos++;
    if (m.pos - m.oldest > (size_t)kHistorySteps) m.oldest++;
    m.heldOpen = heldName != nullptr;
    m.heldName = heldName ? heldName : "";
    m.heldAt = now;
}

Sequence startingSequence() {
    Sequence s;
    s.name = "Fuzz";
    for (int i = 0; i < 3; i++) {
        PoseKeyframe k;
        k.t = 2.0f * (float)i;
        k.x = 10.0f * (float)i;
        k.y = (float)(i * i);
        k.path = i == 2 ? PathSpline : PathLinear;
        s.poses.push_back(k);
    }
    s.events.push_back(EffectEvent{1, EffectShakeAmp, 0.5f, false});
    return s;
}

VehicleClip smallClip(Input& in) {
    VehicleClip c;
    c.model = 0x1000u + in.byte();
    int n = 2 + in.byte() % 6;
    for (int i = 0; i < n; i++)
        c.samples.push_back(
            VehicleSample{0.2f * (float)i, in.unit() * 50, 3, 0, 0, 0, in.unit() * 90});
    return c;
}

constexpr size_t kMaxKeyframes = 24, kMaxEvents = 12, kMaxClips = 3;

// One held keyframe row: time (re-sorted), position, FOV, ease or path.
void keyframeRow(Model& m, Input& in, double now) {
    Sequence& s = *activeSequence();
    if (s.poses.empty()) return;
    int i = in.byte() % (int)s.poses.size();
    int field = in.byte() % 5;
    float v = in.unit();
    static const char* const kNames[] = {"re-time KF %d", "move KF %d", "FOV of KF %d",
                                         "ease of KF %d", "path of KF %d"};
    EditName name(kNames[field], i + 1);
    edited(
        m,
        [&] {
            SequenceEditStep step(name.text, now);
            PoseKeyframe& k = s.poses[(size_t)i];
            switch (field) {
                case 0:
                    k.t = v * 20;
                    sortSequence(s);
                    break;
                case 1: k.x += v - 0.5f; break;
                case 2: k.fov = 5 + v * 125; break;
                case 3: k.ease = (int)(v * 4.99f); break;
                default: k.path = v > 0.5f ? PathSpline : PathLinear;
            }
        },
        name.text, now);
}

void clipRow(Model& m, Input& in, double now) {
    if (clipList.empty()) return;
    int i = in.byte() % (int)clipList.size();
    float v = in.unit();
    EditName name("edit Vehicle %d", i + 1);
    edited(
        m,
        [&] {
            SequenceEditStep step(name.text, now);
            VehicleClip& c = clipList[(size_t)i];
            c.speed = 0.1f + v * 3.9f;
            c.enabled = v > 0.3f;
        },
        name.text, now);
}

}  // namespace

// No plug-in folder: nothing is logged to a file on each input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fakeSetModuleFileName("");
    forgetPluginFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in{data, size};
    clipList.clear();
    clipSampleHz = 30;
    sequenceList = {startingSequence()};
    activeSequenceIndex = 0;
    setPlayhead(0);
    endSequenceHistory();
    Model m;
    m.states.push_back(State{textNow(), bitsNow()});
    double now = 0;
    for (int ops = 0; in.more() && ops < 400; ops++) {
        Sequence& s = *activeSequence();
        int n = (int)s.poses.size();
        uint8_t op = in.byte();
        now += 0.05;
        switch (op % 24) {
            case 0:
                if (s.poses.size() >= kMaxKeyframes) break;
                cameraPose.x = in.unit() * 100;
                cameraPose.yaw = in.unit() * 360 - 180;
                setPlayhead(in.unit() * 10);
                edited(m, [] { capturePose(); }, nullptr, now);
                break;
            case 1: {
                int i = n ? in.byte() % n : 0;
                cameraPose.z = in.unit() * 30;
                edited(m, [i] { recaptureKeyframe(i); }, nullptr, now);
                break;
            }
            case 2: {
                if (s.poses.size() >= kMaxKeyframes) break;
                int i = n ? in.byte() % n : 0;
                edited(m, [i] { duplicateKeyframe(i); }, nullptr, now);
                break;
            }
            case 3: {
                int i = in.byte() % (n + 1);  // one past the end: nothing
                edited(m, [i] { deleteKeyframe(i); }, nullptr, now);
                break;
            }
            case 4:
                if (s.poses.size() >= kMaxKeyframes) break;
                edited(m, [] { closeLoop(); }, nullptr, now);
                break;
            case 5: {
                static const float kFactors[] = {0.5f, 0.9f, 1.1f, 2.0f};
                float f = kFactors[in.byte() % 4];
                edited(m, [f] { scaleTimes(f); }, nullptr, now);
                break;
            }
            case 6: edited(m, [] { distributeTimesEvenly(); }, nullptr, now); break;
            case 7: {
                float dx = in.unit() - 0.5f;
                edited(
                    m,
                    [dx, now] {
                        SequenceEditStep step("move all keyframes", now);
                        moveAllKeyframes(dx, 0, 0);
                    },
                    "move all keyframes", now);
                break;
            }
            case 8: edited(m, [] { evenOutSpeed(); }, nullptr, now); break;
            case 9: {
                if (s.events.size() >= kMaxEvents) break;
                int kind = in.byte() % kEffectKindCount;
                float t = in.unit() * 10, v = in.unit();
                bool ramp = in.byte() & 1;
                edited(m, [=] { addEffectEvent(kind, t, v, ramp); }, nullptr, now);
                break;
            }
            case 10: {
                int i = in.byte() % ((int)s.events.size() + 1);
                edited(m, [i] { deleteEffectEvent(i); }, nullptr, now);
                break;
            }
            case 11: keyframeRow(m, in, now); break;
            case 12: {
                bool loop = in.byte() & 1;
                edited(
                    m,
                    [&s, loop] {
                        SequenceEditStep step(loop ? "loop on" : "loop off");
                        s.loop = loop;
                    },
                    nullptr, now);
                break;
            }
            case 13: {
                float speed = 0.05f + in.unit() * 3.95f;
                edited(
                    m,
                    [&s, speed, now] {
                        SequenceEditStep step("playback speed", now);
                        s.playbackSpeed = speed;
                    },
                    "playback speed", now);
                break;
            }
            case 14: {
                if (clipList.size() >= kMaxClips) break;
                VehicleClip c = smallClip(in);
                edited(m, [&c] { addClip(c); }, nullptr, now);
                break;
            }
            case 15: {
                if (clipList.empty()) break;
                int i = in.byte() % (int)clipList.size();
                edited(
                    m,
                    [i] {
                        SequenceEditStep step(EditName("delete Vehicle %d", i + 1).text);
                        deleteClip(i);
                    },
                    nullptr, now);
                break;
            }
            case 16: clipRow(m, in, now); break;
            case 17: {
                static const int kRates[] = {0, 15, 30, 60};
                int hz = kRates[in.byte() % 4];
                edited(
                    m,
                    [hz, now] {
                        SequenceEditStep step("sample rate", now);
                        clipSampleHz = hz;
                    },
                    "sample rate", now);
                break;
            }
            case 18: edited(m, [] { clearAllLocks(); }, nullptr, now); break;
            case 19: now += in.unit() * 2; break;
            case 20:
            case 21: {
                bool can = m.pos > m.oldest;
                const char* what = undoSequenceEdit();
                if ((what != nullptr) != can) __builtin_trap();
                if (can) {
                    m.pos--;
                    m.heldOpen = false;
                }
                break;
            }
            default: {
                bool can = m.pos + 1 < m.states.size();
                const char* what = redoSequenceEdit();
                if ((what != nullptr) != can) __builtin_trap();
                if (can) {
                    m.pos++;
                    m.heldOpen = false;
                }
            }
        }
        check(m.states[m.pos]);
        if (undoStepCount() != (int)(m.pos - m.oldest)) __builtin_trap();
        if (redoStepCount() != (int)(m.states.size() - 1 - m.pos)) __builtin_trap();
    }
    // Everything undone brings back the oldest state kept, everything redone the newest.
    while (undoSequenceEdit()) {}
    check(m.states[m.oldest]);
    while (redoSequenceEdit()) {}
    check(m.states.back());
    clipList.clear();
    return 0;
}
