// The phone's messages, any bytes, one per line, through the intake, the
// jitter buffer and the drive: the camera pose stays finite whatever the phone
// sends, in any mode, and the phone tick takes whatever control messages came.
// The first byte picks the drive settings; each line's first byte how long
// after the last one it arrives.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "camera/camera.h"
#include "core/log.h"
#include "phone/phone_drive.h"
#include "phone/phone_link.h"
#include "phone/phone_settings.h"
#include "phone/phone_tick.h"
#include "support/fake_phone_server.h"
#include "support/fake_platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static bool once = [] {
        fakeSetModuleFileName("");  // no plug-in folder: the toasts and statistics write no log
        forgetPluginFolder();
        return true;
    }();
    (void)once;
    fakeResetPhoneServer();
    resetPhoneDrive();
    phoneSettings = PhoneSettings{};
    phoneSettings.moveMode = data[0] & 1;
    phoneSettings.levelHorizon = data[0] & 2;
    phoneSettings.smoothing = (data[0] & 4) ? 0.2f : 0;
    phoneSettings.scale = (data[0] & 8) ? 100 : 1;
    phoneSettings.rollTurn = (data[0] >> 4) & 7;
    phoneLink.phoneConnected = true;
    phoneLink.phoneListening = true;  // a server as good as running: the tick starts none
    freeCameraActive = false;
    CameraPose pose{1, 2, 3, 10, 20, 0, 50};
    const char* at = (const char*)data + 1;
    const char* end = (const char*)data + size;
    while (at < end) {
        const char* line = (const char*)memchr(at, '\n', (size_t)(end - at));
        if (!line) line = end;
        size_t length = (size_t)(line - at);
        if (length > 0) {
            const uint64_t gap = (uint8_t)at[0] % 64;  // ms since the last message
            fakeAdvanceMs(gap);
            phoneIntake(at + 1, length - 1, (double)platformPerfCounter() / 1000.0);
            phoneDriveCamera((float)gap / 1000, pose);
            phoneTick();
            for (float v : {pose.x, pose.y, pose.z, pose.pitch, pose.yaw, pose.roll, pose.fov})
                if (!std::isfinite(v)) __builtin_trap();
        }
        at = line + 1;
    }
    return 0;
}
