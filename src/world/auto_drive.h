// AI driving of the player's vehicle. Script fiber only.
#pragma once

bool autoDriveActive();
