// Binding to the add-on comes with the add-on itself; until then there is
// nobody to ask.
#include "overlay/hud_client.h"

void hudClientSetHidden(bool) {}
