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

}  // namespace sim
