// The smooth camera driver's hand-over points. Script fiber only. No driver
// thread runs yet, so they take the values and drop them.
#include "camera/smooth_driver.h"

void smoothDriverSetHandle(int) {}
void smoothDriverSetPosition(float, float, float) {}
void smoothDriverSetRotation(float, float, float) {}
void smoothDriverSetFov(float) {}
void smoothDriverSetAttached(bool) {}
void smoothDriverPublish() {}
