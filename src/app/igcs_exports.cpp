// The four functions the IGCS Connector calls, under their plain export names.
// Any thread; nothing may escape into the caller.
#include "app/plugin.h"
#include "camera/igcs.h"

extern "C" {

QL_EXPORT int32_t IGCS_StartScreenshotSession(uint8_t type) noexcept {
    try {
        return igcsStartScreenshotSession(type);
    } catch (...) {
        return 1;
    }
}

QL_EXPORT void IGCS_EndScreenshotSession() noexcept {
    try {
        igcsEndScreenshotSession();
    } catch (...) {
    }
}

QL_EXPORT void IGCS_MoveCameraPanorama(float stepAngle) noexcept {
    try {
        igcsMoveCameraPanorama(stepAngle);
    } catch (...) {
    }
}

QL_EXPORT void IGCS_MoveCameraMultishot(float stepLeftRight, float stepUpDown, float fov,
                                        bool fromStartPosition) noexcept {
    try {
        igcsMoveCameraMultishot(stepLeftRight, stepUpDown, fov, fromStartPosition);
    } catch (...) {
    }
}

}  // extern "C"
