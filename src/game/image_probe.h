// One-time search of the address space for the game's executable image.
// Frame thread only.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t kGameBuildStamp = 0x6AF783D4;
constexpr uint32_t kGameImageSize = 0x0B06D000;

// Walks the address space once; later calls return at once.
void findGameImage();
const void* gameImageBase();  // null when not found
uint32_t gameBuild();         // 0 when not found

// The walk itself: the base of the first region that holds the game's header.
const void* searchAddressSpace();
// True when the first bytes of a region are the header of the known game build.
bool isGameImageHeader(const uint8_t* bytes, size_t size);
