// What the smooth camera driver's thread needs of the system: the 1 ms timer
// period and its sleep. smooth_driver_platform_win.cpp on Windows; tests link a
// stand-in. Driver thread.
#pragma once

void driverTimerPeriodBegin();
void driverTimerPeriodEnd();
void driverSleepMs(unsigned ms);
