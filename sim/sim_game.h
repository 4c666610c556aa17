// The simulated game: a game window, a stand-in game image, and the plug-in
// loaded from a folder of its own and driven frame by frame. Used by the
// sandbox and by the integration tests; it runs on the thread that starts it.
#pragma once

#include <cstdint>
#include <string>

#include "game/vise_api.h"
#include "sim_camera_code.h"
#include "sim_image.h"
#include "sim_reshade.h"

namespace sim {

// Parts of the stand-in game image that can be left out: their pages are never
// committed, so every read or write of them fails.
enum ImagePart : uint32_t {
    ImageFrameCounters = 1,  // the eight frame counters (one shares the frame time's page)
    ImageTimeScale = 2,      // the time-scale entries, guard, max mode and frame time
    ImageUnpause = 4,        // the two bytes of the unpause request
};

struct GameOptions {
    std::string pluginFolder;  // Quillow.asi is copied here and loaded; "" = "sandbox" beside the exe
    bool plantImage = true;    // the stand-in game image the probe looks for
    uint32_t imageBuild = kImageBuild;  // the build stamp in the image's header
    uint32_t imageLeftOut = 0;         // ImagePart bits
    CameraCodeShape cameraCode = CameraCodeKnown;  // the camera code the smooth driver reads
    bool loadConnector = false;        // the stand-in IGCS Connector (sim_connector.h)
    int width = 1280, height = 720;
    // The game's XInputGetState import answers with the pad sim::setGamePad sets
    // (a stand-in pad driver in the import slot) instead of the system's XInput,
    // which has no pad here.
    bool standInPad = false;
    // The stand-in ReShade loaded with the game, before the plug-in, with the
    // HUD add-on beside it (once per process).
    ReShadeMode reshade = ReShadeAbsent;
    // W, S, A and D reaching the game window drive the player's car (the
    // sandbox); tests drive it through the world's driver inputs instead.
    bool keyboardDrives = false;
    // The stand-in capture add-on is in the game (sim_capture.h).
    bool captureAddon = false;
};

// Creates the window, resets the world behind the natives and, if asked, plants
// the game image. Does not load the plug-in.
bool startGame(const GameOptions& options);
// Copies Quillow.asi from beside the executable into the plug-in folder and loads it.
bool loadPlugin();
// vise_plugin_init / vise_plugin_shutdown of the loaded plug-in.
int32_t pluginInit(const ViseHostApi* api, VisePluginInfo* info);
void pluginShutdown(const ViseHostApi* api);
// Loads the plug-in and initialises it with the simulated host's record.
int32_t loadAndInitPlugin();
// What a host does at its end: vise_plugin_shutdown with the simulated host's
// record, then the plug-in unloaded. Nothing when no plug-in is loaded.
void unloadPlugin();
// The end of a game: the plug-in unloaded as above, then the game window
// closed. Every integration test ends through it; a later startGame starts anew.
void stopGame();

// One game frame: window messages, the world stepped by its frame time, the host
// frame callback, then the world painted from the camera that renders. While
// the game is paused neither the world nor the script runs (the frame counter
// stops); the pause ends when the unpause request is written into the image.
// False once the window was closed.
bool stepFrame();
// Frames at a steady rate until the window closes or, with frames > 0, that many
// ran, or, with a stopFile, until that file exists (a test's way to end the game).
// eachFrame, when given, runs after every frame with its number from 1.
void runRealTime(int frames, int fps, const char* stopFile = nullptr,
                 void (*eachFrame)(int frame) = nullptr);

const std::string& pluginFolder();  // with its trailing backslash
// A new empty folder under the temporary folder, with its trailing backslash.
std::string makeFreshFolder();
std::string readPluginFile(const char* name);  // line ends read as \n
void* gameWindow();           // the HWND
void* pluginModule();         // the loaded plug-in's HMODULE; null before loadPlugin
const void* plantedImage();   // null when left out

}  // namespace sim
