// Auto drive. Script fiber only. Nothing starts it yet, so it never drives.
#include "world/auto_drive.h"

bool autoDriveActive() { return false; }
