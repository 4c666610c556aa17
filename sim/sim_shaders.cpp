// Bytecode with a chosen CRC-32: CRC-32 is linear, so four appended bytes can
// bring any prefix to any value. They are found by running the register
// backwards from the wanted value, one table entry per byte (each entry's top
// byte is unique).
#include "sim_shaders.h"

namespace sim {

struct CrcTable {
    uint32_t entry[256];
    CrcTable() {
        for (uint32_t n = 0; n < 256; n++) {
            uint32_t c = n;
            for (int k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entry[n] = c;
        }
    }
};

// Built once, on first use, even when render threads of a test ask at once.
static const uint32_t* crcTable() {
    static const CrcTable table;
    return table.entry;
}

static uint32_t crcRegister(const uint8_t* bytes, size_t length) {
    const uint32_t* table = crcTable();
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; i++) c = table[(c ^ bytes[i]) & 0xFF] ^ (c >> 8);
    return c;
}

uint32_t simCrc32(const uint8_t* bytes, size_t length) { return ~crcRegister(bytes, length); }

std::vector<uint8_t> shaderBytesWithCrc(const std::string& name, uint32_t crc) {
    std::vector<uint8_t> bytes(name.begin(), name.end());
    uint32_t before = crcRegister(bytes.data(), bytes.size());
    const uint32_t* table = crcTable();
    uint32_t t = ~crc;
    for (int k = 0; k < 4; k++) {
        uint32_t i = 0;
        while (table[i] >> 24 != t >> 24) i++;
        t = ((t ^ table[i]) << 8) | i;
    }
    uint32_t suffix = t ^ before;
    for (int k = 0; k < 4; k++) bytes.push_back((uint8_t)(suffix >> (8 * k)));
    return bytes;
}

}  // namespace sim
