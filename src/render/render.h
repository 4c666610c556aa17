// Render to images: the state other modules read. Script fiber only.
#pragma once

bool isRendering();
float renderTimeScale();  // the render's world speed while it runs
