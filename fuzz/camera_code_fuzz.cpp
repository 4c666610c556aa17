// The smooth camera driver decodes the game's camera code through guarded
// reads: whatever the page holds, and however much of it is there, the search
// reads only what the memory map offers and finds either all of the targets,
// each one an address the bytes name, or none.
#include <cstdint>
#include <cstring>
#include <vector>

#include "camera/smooth_driver.h"
#include "support/fake_platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr uintptr_t kBase = 0x7FF600000000, kPage = 0x3CD6000;
    if (size > 0x1000) size = 0x1000;
    // An exact-size heap copy of the page's first bytes: ASan sees any read past them.
    std::vector<uint8_t> page(data, data + size);
    if (page.empty()) page.push_back(0);
    fakeSetRegions(
        {FakeRegion{{kBase + kPage, kBase, page.size(), true, true, true}, false, page.data()}});
    GameCameraFunctions found;
    bool ok = findGameCameraFunctions(kBase, &found);
    if (ok != (found.begin != nullptr) || ok != (found.context != nullptr)) __builtin_trap();
    fakeSetRegions({});
    return 0;
}
