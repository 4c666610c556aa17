// Shader bytecode for the simulated game's pipelines: bytes whose CRC-32 is
// chosen, so that the HUD add-on recognises the sim's HUD shaders as the
// game's. Portable; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// The game's two HUD pixel shaders, as the add-on knows them.
constexpr uint32_t kMinimapShaderCrc = 0xEFE4FFFA;
constexpr uint32_t kCashShaderCrc = 0x72F3CBB3;

// zlib's CRC-32 (a separate implementation from the add-on's).
uint32_t simCrc32(const uint8_t* bytes, size_t length);
// The name's bytes followed by four more that bring the CRC-32 to crc.
std::vector<uint8_t> shaderBytesWithCrc(const std::string& name, uint32_t crc);

}  // namespace sim
