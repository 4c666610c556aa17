// The camera's calls into the layers above, kept in one place.
#include "camera/camera_hooks.h"

static CameraHooks g_cameraHooks;

void setCameraHooks(const CameraHooks& hooks) { g_cameraHooks = hooks; }
const CameraHooks& cameraHooks() { return g_cameraHooks; }
