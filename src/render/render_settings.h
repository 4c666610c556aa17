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

// The page's ranges, which a render holds a value from the file to.
constexpr int kMaxFlushFrames = 20;
constexpr float kMaxRenderFps = 240.0f;
