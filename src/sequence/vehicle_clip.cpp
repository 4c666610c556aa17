// The program-wide clip list. Script fiber only.
#include "sequence/vehicle_clip.h"

#include <utility>

#include "sequence/sequence_hooks.h"
#include "sequence/undo.h"

std::vector<VehicleClip> clipList;
int clipSampleHz = 30;

int clipCount() { return (int)clipList.size(); }

void addClip(VehicleClip clip) {
    SequenceEditStep step(EditName("record Vehicle %d", clipCount() + 1).text);
    clipList.push_back(std::move(clip));
}

void clearClips() {
    if (sequenceHooks().releaseClipVehicles) sequenceHooks().releaseClipVehicles();
    clipList.clear();
}
