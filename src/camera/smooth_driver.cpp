// The driver thread and its game functions come later; until then the
// hand-over points take the values and drop them.
#include "camera/smooth_driver.h"

void smoothDriverSetHandle(int) {}
void smoothDriverSetPosition(float, float, float) {}
void smoothDriverSetRotation(float, float, float) {}
void smoothDriverSetFov(float) {}
void smoothDriverSetAttached(bool) {}
void smoothDriverPublish() {}
