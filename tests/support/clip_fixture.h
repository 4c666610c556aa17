// A fixture for the vehicle clips: Sequence mode on an empty active sequence,
// no clips, a car of our own far from the traffic, and spawning that waits
// frame by frame on the simulated world (each wait one 1/60 s frame).
#pragma once

#include <string>

#include "clips/clips.h"
#include "sequence/vehicle_clip.h"
#include "support/sequence_fixture.h"

class ClipTest : public SequenceTest {
protected:
    static constexpr float kFrame = 1.0f / 60;
    uint64_t car = 0;

    void SetUp() override {
        SequenceTest::SetUp();
        clipList.clear();
        clipSampleHz = 30;
        setClipsHooks(ClipsHooks{waitOneFrame});
        useSequence({});
        car = sim::addVehicle(sim::SimVec{200, 200, 0}, 0);
        for (uint64_t id : sim::kTrafficCars) sim::entity(id)->forwardSpeed = sim::entity(id)->yawRate = 0;
    }
    void TearDown() override {
        stopClipRecording();
        clearClips();
        SequenceTest::TearDown();
    }

    static void waitOneFrame() {
        sim::stepWorld(kFrame);
        fakeAdvanceMs(17);
    }
    // One script tick of one frame while recording: the world moves, then the
    // recording samples it.
    static void recordTick() {
        sim::stepWorld(kFrame);
        fakeAdvanceMs(17);
        frameTiming();
        inputTick();
        clipRecordTick();
    }
    // One script tick of one frame of playback, the world moving first.
    static void playFrame() {
        sim::stepWorld(kFrame);
        fakeAdvanceMs(17);
        frameTiming();
        inputTick();
        playbackTick(cameraContextNow());
    }
    // Calls of a native since the host's list was last cleared.
    static int callsOf(uint64_t hash) {
        int n = 0;
        for (const sim::NativeCall& c : sim::nativeCalls()) n += c.hash == hash;
        return n;
    }
    static EntityHandle handleOf(uint64_t id) { return EntityHandle{id, 0}; }
    sim::SimEntity& carEntity() { return *sim::entity(car); }
    void seatPlayerInCar() { sim::world().playerVehicle = car; }

    // A clip along +x from (x0, y0) at `speed` m/s for `seconds`, one sample
    // every 0.1 s, heading -90 (facing +x).
    static VehicleClip straightClip(float x0, float y0, float seconds, float speed,
                                    EntityHandle vehicle = EntityHandle{}) {
        VehicleClip c;
        for (int i = 0; i <= (int)(seconds * 10 + 0.5f); i++) {
            float t = i * 0.1f;
            c.samples.push_back(VehicleSample{t, x0 + speed * t, y0, 0, 0, 0, -90});
        }
        c.model = sim::kSimCarModel;
        c.vehicle = vehicle;
        return c;
    }
    static int countOf(const std::string& text, const std::string& what) {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
        return n;
    }
};
