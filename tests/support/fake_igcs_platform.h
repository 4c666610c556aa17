// Test stand-in for the search for the IGCS Connector among the modules.
#pragma once

#include "camera/igcs_platform.h"

// present false: no module has both exports.
void fakeSetConnector(bool present, ConnectorCalls calls = {});
int fakeConnectorSearches();
void fakeResetConnectorSearches();
