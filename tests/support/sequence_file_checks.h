// What the sequence file's tests and fuzz targets know of its reader without
// reading its code.
#pragma once

#include <string>

// The sequence reader finds a header key first in the name line when the name
// is that key or ends in a quote and that key (the quoted word then stands
// before the real key), and reads that key's value there: such a name does
// not read back its own loop, speed, poses or events.
inline bool nameShadowsAHeaderKey(const std::string& name) {
    for (std::string key : {"loop", "playbackSpeed", "poses", "events"}) {
        if (name == key) return true;
        std::string quoted = "\"" + key;
        if (name.size() >= quoted.size() &&
            name.compare(name.size() - quoted.size(), quoted.size(), quoted) == 0)
            return true;
    }
    return false;
}
