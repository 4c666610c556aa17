// Test stand-in for finding the IGCS Connector: the module a test installs.
#include "support/fake_igcs_platform.h"

static struct {
    bool present;
    ConnectorCalls calls;
    int searches;
} g_fakeConnector;

void fakeSetConnector(bool present, ConnectorCalls calls) {
    g_fakeConnector.present = present;
    g_fakeConnector.calls = calls;
}

int fakeConnectorSearches() { return g_fakeConnector.searches; }
void fakeResetConnectorSearches() { g_fakeConnector.searches = 0; }

bool platformFindConnector(ConnectorCalls* out) {
    g_fakeConnector.searches++;
    *out = g_fakeConnector.present ? g_fakeConnector.calls : ConnectorCalls{};
    return g_fakeConnector.present;
}
