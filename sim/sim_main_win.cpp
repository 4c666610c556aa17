// The sandbox: the simulated game with Quillow loaded, in real time at 60 Hz
// until its window closes, or --headless for a fixed number of frames.
//   QuillowSim.exe [--headless] [--frames N] [--no-image] [--folder DIR]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim_game.h"
#include "sim_host.h"

int main(int argc, char** argv) {
    sim::GameOptions options;
    bool headless = false;
    int frames = 0;
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "--headless")) {
            headless = true;
        } else if (!strcmp(argv[i], "--frames") && i + 1 < argc) {
            frames = atoi(argv[++i]);
        } else if (!strcmp(argv[i], "--no-image")) {
            options.plantImage = false;
        } else if (!strcmp(argv[i], "--folder") && i + 1 < argc) {
            options.pluginFolder = argv[++i];
        } else {
            fprintf(stderr, "usage: QuillowSim [--headless] [--frames N] [--no-image] [--folder DIR]\n");
            return 2;
        }
    }
    if (headless && frames <= 0) frames = 300;
    if (!sim::startGame(options)) {
        fprintf(stderr, "sim: cannot create the game window (%lu)\n", GetLastError());
        return 1;
    }
    sim::setEchoHostLog(true);
    printf("sim: game image %s, plug-in folder %s\n",
           options.plantImage ? "planted" : "left out", sim::pluginFolder().c_str());
    int32_t status = sim::loadAndInitPlugin();
    printf("sim: vise_plugin_init returned %d\n", (int)status);
    fflush(stdout);
    if (status != 0) return 1;
    if (headless) {
        for (int i = 0; i < frames && sim::stepFrame(); i++) {
        }
    } else {
        sim::runRealTime(frames, 60);
    }
    printf("sim: %llu frames run\n", (unsigned long long)sim::frameNumber());
    fflush(stdout);
    // The plug-in pins itself and keeps its threads: leave without unloading it.
    sim::pluginShutdown(sim::hostApi());
    fflush(nullptr);
    ExitProcess(0);
}
