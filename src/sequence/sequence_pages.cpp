// The sequence pages. Script fiber only. Changes apply at once; only the save
// buttons write the file.
#include "sequence/sequence_pages.h"

#include "menu/menu.h"
#include "sequence/sequence_settings.h"

int highlightedKeyframe = -1;

static const char* const kTimeLabelNames[] = {"Off", "0.5 s", "1 s", "2 s", "5 s"};

void sequenceMarkersPage(MenuFrame& f) {
    f.subtitle = "Sequence Markers";
    f.toggle("Show Markers & Path", sequenceSettings.showMarkers, "Overlay only: never captured.");
    f.choice("Path Timestamps", sequenceSettings.timeLabels, kTimeLabelNames, 5);
}
