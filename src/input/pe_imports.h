// Finds one import's address slot in a mapped 64-bit PE image by walking its
// import directory. Pure code over a reader of the image, so a hand-built image
// in a byte buffer serves as well as the game's. Never writes anything.
#pragma once

#include <cstddef>
#include <cstdint>

// Copies n bytes at rva of the image; false when they cannot be read.
typedef bool (*ImageReader)(void* context, uint64_t rva, void* out, size_t n);

enum class ImportLookup {
    Found,
    NotAnImage,    // no "MZ", no PE32+ headers, or no import directory
    NoDescriptor,  // the image imports nothing from that module
    NoNameList,    // the module's descriptor has no import lookup table
    NoName,        // the module is imported, the function is not (or only by ordinal)
};

// On Found, *slotRva is the rva of the function's 8-byte import address slot.
// moduleName is compared without regard to case, functionName exactly.
ImportLookup findImportSlot(ImageReader read, void* context, const char* moduleName,
                            const char* functionName, uint64_t* slotRva);

// A reader over a byte buffer that holds the image as mapped (rva = offset).
struct ImageBytes {
    const uint8_t* data;
    size_t size;
};
bool readImageBytes(void* imageBytes, uint64_t rva, void* out, size_t n);
