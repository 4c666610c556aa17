// The HUD add-on's lock and run-once on the Windows API: one slim
// reader/writer lock (never held across a call out) and one-time initialisation.
#include <windows.h>

#include "hud_addon/addon_platform.h"

static SRWLOCK g_addonLock = SRWLOCK_INIT;
static INIT_ONCE g_addonOnce = INIT_ONCE_STATIC_INIT;

void addonLockShared() { AcquireSRWLockShared(&g_addonLock); }
void addonUnlockShared() { ReleaseSRWLockShared(&g_addonLock); }
void addonLockExclusive() { AcquireSRWLockExclusive(&g_addonLock); }
void addonUnlockExclusive() { ReleaseSRWLockExclusive(&g_addonLock); }

static BOOL CALLBACK runInit(PINIT_ONCE, PVOID init, PVOID*) {
    ((void (*)())init)();
    return TRUE;
}

void addonRunOnce(void (*init)()) { InitOnceExecuteOnce(&g_addonOnce, runInit, (PVOID)init, nullptr); }
