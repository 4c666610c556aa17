// Auto drive comes later; until then it never drives.
#include "world/auto_drive.h"

bool autoDriveActive() { return false; }
