// Until the phone server exists nothing drives the camera from the phone.
#include "phone/phone_drive.h"

bool phoneDriveCamera(float) { return false; }
bool phoneMoveModeWalk() { return false; }
