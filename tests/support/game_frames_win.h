// Stepping the simulated game from an integration test: frames at about 60 Hz
// until something holds, and the plug-in's file log. Test thread (the game's).
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "sim_game.h"

// Frames until done() holds or ms have passed; the result of done().
inline bool framesUntil(const std::function<bool()>& done, int ms = 5000) {
    for (DWORD end = GetTickCount() + ms; GetTickCount() < end;) {
        if (!sim::stepFrame()) return false;
        if (done()) return true;
        Sleep(15);
    }
    return done();
}

inline void framesFor(int ms) {
    framesUntil([] { return false; }, ms);
}

inline bool logHas(const std::string& text) {
    return sim::readPluginFile("Quillow.log").find(text) != std::string::npos;
}
