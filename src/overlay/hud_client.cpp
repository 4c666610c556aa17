// The client of the HUD add-on. Script fiber only. No add-on is bound yet, so
// there is nobody to ask and the calls do nothing.
#include "overlay/hud_client.h"

void hudClientSetHidden(bool) {}
void hudClientLogStats() {}
