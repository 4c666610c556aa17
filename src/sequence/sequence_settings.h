// Camera shake and sequence overlay settings, bound to [Shake] and [Sequence].
#pragma once

struct ShakeSettings {
    bool enabled = false;
    int preset = 0;  // 0..4, 5 custom
    float amp = 0.0f;
    float freq = 4.0f;  // Hz
    float speedAmp = 1.0f;
    float speedFreq = 0.5f;
    float rotWeight = 1.0f;
    float posWeight = 1.0f;
    bool stopWhenStill = false;
};
extern ShakeSettings shakeSettings;

struct SequenceSettings {
    bool showMarkers = true;
    int timeLabels = 2;
};
extern SequenceSettings sequenceSettings;
