// Reading back what is on the screen over a window's client area: as pixels for
// tests, or as a PNG file for the sandbox's screenshot. Any thread with a display.
#pragma once

#include <cstdint>
#include <vector>

namespace sim {

// The screen's pixels over the window's client area, 0x00RRGGBB, top row first.
// False when the area is empty or cannot be read.
bool readScreenOverClient(void* window, std::vector<uint32_t>& pixels, int* width, int* height);
// The same pixels written as a PNG file.
bool saveScreenOverClientPng(void* window, const char* path);

// The pieces both of those use, shared with the stand-in capture add-on.
// A w by h area of a device context at (x, y), 0x??RRGGBB, top row first;
// withLayered also takes layered windows on top (a read of the screen).
bool readDcPixels(void* dc, int x, int y, int w, int h, bool withLayered,
                  std::vector<uint32_t>& pixels);
// Rows of 32-bit B G R x or of 24-bit B G R, written as PNG, or as JPEG at a
// quality of 1 to 100.
enum ImageRows { ImageRowsBgrx32, ImageRowsBgr24 };
bool writeImageFile(const wchar_t* path, const void* rows, int w, int h, ImageRows layout,
                    bool jpeg, int quality);

}  // namespace sim
