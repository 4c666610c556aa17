// The render loop comes later; until then nothing renders.
#include "render/render.h"

bool isRendering() { return false; }
float renderTimeScale() { return 1.0f; }
