// Finding the IGCS Connector among the modules of the process. The Windows
// shell is igcs_platform_win.cpp; tests link a stand-in. Script fiber.
#pragma once

#include <cstdint>

// The Connector's two exports, as it declares them (C ABI, no arguments).
struct ConnectorCalls {
    bool (*connect)();        // connectFromCameraTools
    uint8_t* (*getBuffer)();  // getDataFromCameraToolsBuffer
};
// The two exports of the first module (of up to 512) that has both; false
// when no module has both.
bool platformFindConnector(ConnectorCalls* out);
