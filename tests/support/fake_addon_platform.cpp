// The HUD add-on's lock and run-once for the native build and the unit tests:
// the standard library's shared mutex and call_once behave as the slim lock
// and one-time initialisation do.
#include <mutex>
#include <shared_mutex>

#include "hud_addon/addon_platform.h"

static std::shared_mutex g_lock;
static std::once_flag g_once;

void addonLockShared() { g_lock.lock_shared(); }
void addonUnlockShared() { g_lock.unlock_shared(); }
void addonLockExclusive() { g_lock.lock(); }
void addonUnlockExclusive() { g_lock.unlock(); }
void addonRunOnce(void (*init)()) { std::call_once(g_once, init); }
