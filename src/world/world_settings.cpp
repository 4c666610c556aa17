#include "world/world_settings.h"

AutoDriveSettings autoDriveSettings;
WorldSettings worldSettings;
