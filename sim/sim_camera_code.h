// The stand-in game image's camera code: the instructions the smooth camera
// driver decodes, pointing (through jumps inside the image) at functions of
// the sim that record what the driver writes and when. The recorder is called
// from the plug-in's driver thread and its script fiber; tests read it.
#pragma once

#include <cstdint>
#include <vector>

namespace sim {

// Offsets of the known build's camera code from the image base.
constexpr uint32_t kCameraCodePage = 0x3CD6000;
constexpr uint32_t kContextLeas[3] = {0x3CD654F, 0x3CD67EF, 0x3CD664F};
constexpr uint32_t kBeginCalls[3] = {0x3CD6559, 0x3CD67F9, 0x3CD6659};
constexpr uint32_t kSetPositionCall = 0x3CD6579, kEndJump = 0x3CD6587, kSetRotationCall = 0x3CD681D,
                   kSetFovCall = 0x3CD6668;

// What the image's camera code looks like.
enum CameraCodeShape : int {
    CameraCodeKnown = 0,     // the known build
    CameraCodeMissing,       // the page is not there: every read fails
    CameraCodeOtherContext,  // the first context check points elsewhere
    CameraCodeOtherOpcodes,  // the end is a call, not a jump
};

// Plants the page in the image's reserved range; false when it cannot.
bool plantCameraCode(uint8_t* image, CameraCodeShape shape);

struct CameraWrite {
    char kind;  // 'p' position, 'r' rotation, 'f' fov
    int32_t handle;
    float v[3];       // fov in v[0]; rotation as sent (pitch, roll, yaw)
    int32_t order;    // rotation order
    bool bracketed;   // between begin and end with the image's context
    int64_t counter;  // performance counter when written
};
std::vector<CameraWrite> cameraWrites();
void clearCameraWrites();
// Calls of begin/end with another context, or an end without its begin.
int cameraCodeFaults();

}  // namespace sim
