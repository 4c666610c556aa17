// The program-wide clip list. Script fiber only.
#include "sequence/vehicle_clip.h"

#include <utility>

#include "sequence/sequence_hooks.h"

std::vector<VehicleClip> clipList;
int clipSampleHz = 30;

int clipCount() { return (int)clipList.size(); }

void addClip(VehicleClip clip) { clipList.push_back(std::move(clip)); }

void clearClips() {
    if (sequenceHooks().releaseClipVehicles) sequenceHooks().releaseClipVehicles();
    clipList.clear();
}
