// Render to images. Script fiber only. Nothing starts a render yet.
#include "render/render.h"

bool isRendering() { return false; }
float renderTimeScale() { return 1.0f; }
