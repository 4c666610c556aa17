// The host record VISE hands to vise_plugin_init, kept for the natives and the
// host log. The frame thread stores and clears it; any thread may use it
// through these calls, and clearing waits until no other thread is inside one.
#pragma once

#include "game/vise_api.h"

// Stored by vise_plugin_init once the host accepted the frame callback.
void storeHostApi(const ViseHostApi* api);
// Cleared by vise_plugin_shutdown; returns once no call through the record is
// still running, after which the host may release it.
void clearHostApi();
// The stored record, null before init and after shutdown. Frame thread only:
// the record stays valid only while the frame thread does not clear it.
const ViseHostApi* storedHostApi();

// One line to the host's log through the record; false (nothing written) when
// there is none. Any thread.
bool hostLogThroughRecord(const char* text, int length);
