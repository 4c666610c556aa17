// The driver thread's timer period and sleep on the Windows API.
#include <windows.h>
// after windows.h, which it needs
#include <mmsystem.h>

#include "camera/smooth_driver_platform.h"

void driverTimerPeriodBegin() { timeBeginPeriod(1); }
void driverTimerPeriodEnd() { timeEndPeriod(1); }
void driverSleepMs(unsigned ms) { Sleep(ms); }
