// One-time search of the address space for the game's executable image.
// Reads other modules' memory only through the guarded copy.
#include "game/image_probe.h"

#include <cstring>

#include "core/log.h"
#include "core/platform.h"

constexpr uintptr_t kAddressLimit = 0x7FFFFFFF0000ull;
constexpr size_t kHeaderBytes = 1024;

static struct {
    const void* imageBase;
    uint32_t imageBuild;
    bool probed;
} g_image;

static uint32_t readU32(const uint8_t* bytes, size_t at) {
    uint32_t v;
    memcpy(&v, bytes + at, sizeof v);
    return v;
}

bool isGameImageHeader(const uint8_t* bytes, size_t size) {
    if (size < kHeaderBytes) return false;
    if (bytes[0] != 0x4D || bytes[1] != 0x5A) return false;
    uint32_t peOffset = readU32(bytes, 60);
    if (peOffset < 1 || peOffset > 759) return false;
    // 759 + 0x50 + 4 stays inside the 1024 bytes.
    if (readU32(bytes, peOffset) != 0x00004550) return false;
    if (readU32(bytes, peOffset + 8) != kGameBuildStamp) return false;
    return readU32(bytes, peOffset + 0x50) == kGameImageSize;
}

static bool isCandidate(const MemoryRegion& region) {
    return region.committed && region.accessible && region.imageOrPrivate &&
           region.size >= 4096 && region.base == region.allocationBase;
}

const void* searchAddressSpace() {
    uint8_t header[kHeaderBytes];
    MemoryRegion region;
    uintptr_t address = 0;
    while (address < kAddressLimit && platformQueryRegion(address, &region)) {
        if (isCandidate(region) &&
            platformGuardedCopy(header, (const void*)region.base, sizeof header) &&
            isGameImageHeader(header, sizeof header))
            return (const void*)region.base;
        uintptr_t next = region.base + region.size;
        if (next <= address) break;  // a record that does not advance ends the walk
        address = next;
    }
    return nullptr;
}

void findGameImage() {
    if (g_image.probed) return;
    g_image.probed = true;
    g_image.imageBase = searchAddressSpace();
    if (g_image.imageBase) {
        g_image.imageBuild = kGameBuildStamp;
        hostLog("game image found at %p (build %u)", g_image.imageBase,
                (unsigned)g_image.imageBuild);
    } else {
        hostLog("game image not found: build checks and the time-scale probe are off");
    }
}

const void* gameImageBase() {
    findGameImage();
    return g_image.imageBase;
}

uint32_t gameBuild() {
    findGameImage();
    return g_image.imageBuild;
}
