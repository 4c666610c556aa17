// Test stand-in for the driver thread's timer: a plain sleep, and the timer
// period asked for and given back counted.
#include <atomic>
#include <chrono>
#include <thread>

#include "camera/smooth_driver_platform.h"

std::atomic<int> fakeTimerPeriodsHeld{0};

void driverTimerPeriodBegin() { fakeTimerPeriodsHeld++; }
void driverTimerPeriodEnd() { fakeTimerPeriodsHeld--; }
void driverSleepMs(unsigned ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
