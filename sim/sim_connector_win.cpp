// Loading the stand-in IGCS Connector and calling its controls. Test thread.
#include <windows.h>

#include <string>

#include "sim_connector.h"

namespace sim {

static struct {
    HMODULE module;
    void (*setAnswer)(bool);
    int (*connects)();
    void (*readBuffer)(uint8_t*);
    bool (*runSeries)(bool, int, float, float, float, float, bool, int);
    int (*seriesResult)();
    int (*shots)();
} g_sim;

template <typename F>
static bool bind(const char* name, F& out) {
    out = (F)(void*)GetProcAddress(g_sim.module, name);
    return out != nullptr;
}

bool loadConnector() {
    if (!g_sim.module) {
        char path[MAX_PATH];
        DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
        std::string folder(path, n);
        folder = folder.substr(0, folder.find_last_of("\\/") + 1);
        g_sim.module = LoadLibraryA((folder + "IgcsConnector.addon64").c_str());
    }
    return g_sim.module && bind("simConnectorSetAnswer", g_sim.setAnswer) &&
           bind("simConnectorConnects", g_sim.connects) &&
           bind("simConnectorReadBuffer", g_sim.readBuffer) &&
           bind("simConnectorRunSeries", g_sim.runSeries) &&
           bind("simConnectorSeriesResult", g_sim.seriesResult) &&
           bind("simConnectorShots", g_sim.shots);
}

void setConnectorAnswer(bool answer) {
    if (g_sim.setAnswer) g_sim.setAnswer(answer);
}
int connectorConnects() { return g_sim.connects ? g_sim.connects() : 0; }
void readConnectorBuffer(uint8_t out[84]) {
    if (g_sim.readBuffer) g_sim.readBuffer(out);
}

bool runScreenshotSeries(const ScreenshotSeries& s) {
    return g_sim.runSeries && g_sim.runSeries(s.panorama, s.shots, s.step, s.side, s.vertical,
                                              s.fov, s.fromStart, s.settleMs);
}
int screenshotSeriesResult() { return g_sim.seriesResult ? g_sim.seriesResult() : -1; }
int screenshotsTaken() { return g_sim.shots ? g_sim.shots() : 0; }

}  // namespace sim
