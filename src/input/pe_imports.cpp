// Import directory walk over a reader of a mapped PE32+ image. Every field read
// from the image is checked before use: the image is outside input.
#include "input/pe_imports.h"

#include <cstring>

constexpr uint32_t kPeSignature = 0x00004550;
constexpr uint16_t kPe32PlusMagic = 0x20B;
constexpr uint32_t kImportDirectoryIndex = 1;
constexpr uint32_t kDescriptorBytes = 20;
constexpr uint32_t kMaxDescriptors = 4096;
constexpr uint32_t kMaxImportsPerModule = 65536;
constexpr size_t kMaxName = 256;
constexpr uint64_t kOrdinalFlag = 1ull << 63;

template <typename T>
static bool readValue(ImageReader read, void* context, uint64_t rva, T* out) {
    return read(context, rva, out, sizeof(T));
}

// Reads a zero-terminated name of at most kMaxName-1 characters.
static bool readName(ImageReader read, void* context, uint64_t rva, char (&out)[kMaxName]) {
    for (size_t i = 0; i < kMaxName; i++) {
        if (!read(context, rva + i, &out[i], 1)) return false;
        if (out[i] == 0) return true;
    }
    return false;
}

static bool sameTextIgnoringCase(const char* a, const char* b) {
    for (;; a++, b++) {
        char x = *a, y = *b;
        if (x >= 'A' && x <= 'Z') x = (char)(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = (char)(y - 'A' + 'a');
        if (x != y) return false;
        if (x == 0) return true;
    }
}

// The rva of the import directory, 0 when the headers are not a PE32+ image's.
static uint32_t importDirectoryRva(ImageReader read, void* context) {
    uint16_t mz = 0;
    uint32_t peOffset = 0, signature = 0, directoryCount = 0, directoryRva = 0;
    uint16_t magic = 0;
    if (!readValue(read, context, 0, &mz) || mz != 0x5A4D) return 0;
    if (!readValue(read, context, 60, &peOffset) || peOffset == 0 || peOffset > 0x10000000)
        return 0;
    if (!readValue(read, context, peOffset, &signature) || signature != kPeSignature) return 0;
    uint64_t optional = (uint64_t)peOffset + 24;
    if (!readValue(read, context, optional, &magic) || magic != kPe32PlusMagic) return 0;
    if (!readValue(read, context, optional + 108, &directoryCount) ||
        directoryCount <= kImportDirectoryIndex)
        return 0;
    if (!readValue(read, context, optional + 112 + 8 * kImportDirectoryIndex, &directoryRva))
        return 0;
    return directoryRva;
}

// Walks one module's lookup table beside its address slots.
static bool findInNameList(ImageReader read, void* context, uint32_t lookupRva, uint32_t slotsRva,
                           const char* functionName, uint64_t* slotRva) {
    for (uint32_t i = 0; i < kMaxImportsPerModule; i++) {
        uint64_t entry = 0;
        if (!readValue(read, context, (uint64_t)lookupRva + 8ull * i, &entry) || entry == 0)
            return false;
        if (entry & kOrdinalFlag) continue;
        char name[kMaxName];
        // The name follows a 2-byte hint.
        if (!readName(read, context, (entry & 0x7FFFFFFF) + 2, name)) continue;
        if (strcmp(name, functionName) == 0) {
            *slotRva = (uint64_t)slotsRva + 8ull * i;
            return true;
        }
    }
    return false;
}

ImportLookup findImportSlot(ImageReader read, void* context, const char* moduleName,
                            const char* functionName, uint64_t* slotRva) {
    *slotRva = 0;
    uint32_t directory = importDirectoryRva(read, context);
    if (directory == 0) return ImportLookup::NotAnImage;
    ImportLookup result = ImportLookup::NoDescriptor;
    for (uint32_t d = 0; d < kMaxDescriptors; d++) {
        uint64_t at = (uint64_t)directory + (uint64_t)kDescriptorBytes * d;
        uint32_t lookupRva = 0, nameRva = 0, slotsRva = 0;
        if (!readValue(read, context, at, &lookupRva) ||
            !readValue(read, context, at + 12, &nameRva) ||
            !readValue(read, context, at + 16, &slotsRva))
            break;
        if (nameRva == 0 && slotsRva == 0) break;  // the closing all-zero descriptor
        char name[kMaxName];
        if (!readName(read, context, nameRva, name) || !sameTextIgnoringCase(name, moduleName))
            continue;
        if (lookupRva == 0) {
            if (result == ImportLookup::NoDescriptor) result = ImportLookup::NoNameList;
            continue;
        }
        if (findInNameList(read, context, lookupRva, slotsRva, functionName, slotRva))
            return ImportLookup::Found;
        result = ImportLookup::NoName;
    }
    return result;
}

bool readImageBytes(void* imageBytes, uint64_t rva, void* out, size_t n) {
    const ImageBytes* image = (const ImageBytes*)imageBytes;
    if (rva > image->size || n > image->size - rva) return false;
    memcpy(out, image->data + rva, n);
    return true;
}
