// Render-to-images settings, bound to [Render].
#pragma once

struct RenderSettings {
    float fps = 30.0f;
    int flushFrames = 1;
    int blurSamples = 1;
    int format = 0;  // 0 PNG, 1 JPEG
    int jpegQuality = 90;
    float highlightBoost = 0.3f;
};
extern RenderSettings renderSettings;
