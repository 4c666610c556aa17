// The stand-in IGCS Connector (IgcsConnector.addon64 beside the sim), loaded
// into the game on request, and the screenshot series it runs on its own
// thread through the plug-in's IGCS exports. Test thread.
#pragma once

#include <cstdint>

namespace sim {

bool loadConnector();
// What connectFromCameraTools answers once it found the tool's exports.
void setConnectorAnswer(bool answer);
int connectorConnects();  // calls of connectFromCameraTools so far
// The 84 bytes the plug-in last wrote into the Connector's buffer.
void readConnectorBuffer(uint8_t out[84]);

struct ScreenshotSeries {
    bool panorama = true;
    int shots = 4;
    float step = 0.25f;                     // panorama: radians per shot
    float side = 0, vertical = 0, fov = 0;  // multishot: each shot's step, FOV (0 keeps it)
    bool fromStart = true;                  // multishot: shot k goes k steps from the start
    int settleMs = 120;
};
// Starts the series: start the session, each shot's move and wait, the end.
bool runScreenshotSeries(const ScreenshotSeries& series);
int screenshotSeriesResult();  // -1 while it runs, else IGCS_StartScreenshotSession's answer
int screenshotsTaken();

}  // namespace sim
