// Sequence overlay settings, bound to [Sequence].
#pragma once

struct SequenceSettings {
    bool showMarkers = true;
    int timeLabels = 2;
};
extern SequenceSettings sequenceSettings;
