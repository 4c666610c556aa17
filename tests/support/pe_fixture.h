// A small hand-built 64-bit PE image, as mapped, with an import directory of
// the modules and functions a test names. Slots are filled with 0x1111...
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct FixtureImport {
    std::string name;  // "" with ordinal set: imported by ordinal
    uint16_t ordinal = 0;
};
struct FixtureModule {
    std::string name;
    std::vector<FixtureImport> imports;
    bool nameList = true;  // false: the descriptor has no import lookup table
};
struct FixtureImage {
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> slotsRva;  // first slot of each module
};

inline FixtureImage buildPeImage(const std::vector<FixtureModule>& modules) {
    FixtureImage image;
    std::vector<uint8_t>& b = image.bytes;
    b.assign(0x4000, 0);
    auto put32 = [&](uint32_t at, uint32_t v) { memcpy(&b[at], &v, 4); };
    auto put64 = [&](uint32_t at, uint64_t v) { memcpy(&b[at], &v, 8); };
    const uint32_t pe = 0x80, optional = pe + 24, descriptors = 0x200;
    b[0] = 'M';
    b[1] = 'Z';
    put32(60, pe);
    put32(pe, 0x00004550);
    b[optional] = 0x0B;
    b[optional + 1] = 0x02;
    put32(optional + 108, 16);
    put32(optional + 112 + 8, descriptors);
    uint32_t next = 0x800;  // names, lookup tables and slots from here on
    auto addText = [&](const std::string& text, uint32_t prefix) {
        uint32_t at = next;
        memcpy(&b[at + prefix], text.c_str(), text.size() + 1);
        next += (prefix + (uint32_t)text.size() + 1 + 7) & ~7u;
        return at;
    };
    for (size_t m = 0; m < modules.size(); m++) {
        const FixtureModule& module = modules[m];
        uint32_t nameRva = addText(module.name, 0);
        uint32_t count = (uint32_t)module.imports.size();
        uint32_t lookup = next;
        next += 8 * (count + 1);
        uint32_t slots = next;
        next += 8 * (count + 1);
        for (uint32_t i = 0; i < count; i++) {
            const FixtureImport& f = module.imports[i];
            uint64_t entry = f.name.empty() ? (1ull << 63) | f.ordinal : addText(f.name, 2);
            put64(lookup + 8 * i, entry);
            put64(slots + 8 * i, 0x1111111111111111ull + i);
        }
        uint32_t d = descriptors + 20 * (uint32_t)m;
        put32(d, module.nameList ? lookup : 0);
        put32(d + 12, nameRva);
        put32(d + 16, slots);
        image.slotsRva.push_back(slots);
    }
    return image;
}
