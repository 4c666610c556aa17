// The image probe reads the first 1024 bytes of any region of the process:
// whatever they hold, the header check reads only inside them.
#include <cstdint>
#include <cstring>
#include <vector>

#include "game/image_probe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact-size heap copy, so ASan sees any read past the bytes given.
    std::vector<uint8_t> bytes(data, data + size);
    isGameImageHeader(bytes.data(), bytes.size());
    return 0;
}
