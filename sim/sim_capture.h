// The stand-in capture add-on in the simulated game, and reading back the
// images it writes. Test thread (the game's).
#pragma once

#include <cstdint>
#include <vector>

namespace sim {

// Loads the stand-in add-on from beside the executable and attaches it to the
// capture channel; false when it cannot be loaded or attached.
bool loadCaptureAddon();
// Detaches and unloads it: the add-on is gone from the game.
void unloadCaptureAddon();
bool captureAddonLoaded();
// Every capture request fails with this status from now on (0: they work).
void failCaptureRequests(uint32_t status);
int captureImagesWritten();
// After each frame's picture (stepFrame calls it): the add-on answers.
void presentToCaptureAddon();

// A PNG or JPEG file's pixels, 0x00RRGGBB, top row first; false when it cannot
// be decoded.
bool readImageFile(const char* path, std::vector<uint32_t>& pixels, int* width, int* height);

}  // namespace sim
