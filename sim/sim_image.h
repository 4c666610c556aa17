// Where the known game build keeps its world-speed state, as offsets from its
// image base: what the stand-in game image holds. The sim game plants it in
// memory of its own; unit tests lay the same pages out in fake memory.
#pragma once

#include <cstdint>

namespace sim {

constexpr uint32_t kImageBuild = 0x6AF783D4;
constexpr uint32_t kImageSize = 0x0B06D000;

constexpr uint32_t kFrameCounterOffsets[8] = {0xABBEF44, 0xA94378C, 0x856C6B8, 0xA95835C,
                                              0xA958384, 0x74FA55C, 0xA94376C, 0xA9437A0};
constexpr uint32_t kTimeScalesOffset = 0x6DD88F0;  // 6 floats
constexpr uint32_t kEffectiveScaleOffset = 0x6DF5B80;
constexpr uint32_t kGuardOffset = 0x98F8278;    // a byte
constexpr uint32_t kMaxModeOffset = 0xAB778B0;  // u32
constexpr uint32_t kFrameTimeOffset = 0xABBEF4C;  // float seconds
// The game's pause flag, and the byte that asks it to resume.
constexpr uint32_t kPausedOffset = 0x744627A, kResumeOffset = 0x744627B;

}  // namespace sim
