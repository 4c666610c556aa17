// The game image probe: the header checks, and the walk over a fake memory map.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/plugin.h"
#include "game/image_probe.h"
#include "sim_host.h"
#include "support/fake_platform.h"

namespace {

void putU32(std::vector<uint8_t>& b, size_t at, uint32_t v) { memcpy(&b[at], &v, 4); }

std::vector<uint8_t> gameHeader(size_t bytes = 4096, uint32_t peOffset = 0x100) {
    std::vector<uint8_t> b(bytes, 0);
    b[0] = 0x4D;
    b[1] = 0x5A;
    putU32(b, 60, peOffset);
    if (peOffset + 0x54 <= bytes) {
        putU32(b, peOffset, 0x00004550);
        putU32(b, peOffset + 8, kGameBuildStamp);
        putU32(b, peOffset + 0x50, kGameImageSize);
    }
    return b;
}

}  // namespace

TEST(GameImageHeader, AcceptsOnlyTheKnownBuild) {
    struct Case {
        const char* what;
        void (*spoil)(std::vector<uint8_t>&);
        bool accepted;
    };
    const Case cases[] = {
        {"the known build", [](std::vector<uint8_t>&) {}, true},
        {"no MZ", [](std::vector<uint8_t>& b) { b[1] = 0; }, false},
        {"PE offset 0", [](std::vector<uint8_t>& b) { putU32(b, 60, 0); }, false},
        {"PE offset 760", [](std::vector<uint8_t>& b) { putU32(b, 60, 760); }, false},
        {"PE offset beyond the buffer", [](std::vector<uint8_t>& b) { putU32(b, 60, 0xFFFFFFF0); },
         false},
        {"no PE signature", [](std::vector<uint8_t>& b) { putU32(b, 0x100, 0x4550FFFF); }, false},
        {"another time stamp", [](std::vector<uint8_t>& b) { putU32(b, 0x108, 0x6AF783D5); },
         false},
        {"another image size", [](std::vector<uint8_t>& b) { putU32(b, 0x150, 0x0B06C000); },
         false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> b = gameHeader();
        c.spoil(b);
        EXPECT_EQ(isGameImageHeader(b.data(), 1024), c.accepted) << c.what;
    }
    // The highest PE offset allowed still has its fields inside the 1024 bytes.
    std::vector<uint8_t> high = gameHeader(1024, 759);
    EXPECT_TRUE(isGameImageHeader(high.data(), 1024));
    EXPECT_FALSE(isGameImageHeader(high.data(), 1023));
}

TEST(GameImageSearch, FindsTheFirstUsableRegionWithTheHeader) {
    // Seven 4 KiB regions carved from one buffer, each holding the header.
    constexpr size_t kPage = 4096;
    std::vector<uint8_t> memory(7 * kPage);
    std::vector<uint8_t> header = gameHeader(kPage);
    for (int k = 0; k < 7; k++) memcpy(&memory[k * kPage], header.data(), kPage);
    auto region = [&](int k) {
        uintptr_t base = (uintptr_t)&memory[k * kPage];
        return FakeRegion{{base, base, kPage, true, true, true}, false};
    };
    FakeRegion guarded = region(0), failing = region(1), inner = region(2), small = region(3),
               reserved = region(4), game = region(5), later = region(6);
    guarded.region.accessible = false;
    failing.copyFails = true;
    inner.region.allocationBase -= kPage;  // not the start of its allocation
    small.region.size = 2048;
    reserved.region.committed = false;

    fakeSetRegions({guarded, failing, inner, small, reserved, game, later});
    EXPECT_EQ(searchAddressSpace(), (const void*)&memory[5 * kPage]);

    fakeSetRegions({guarded, failing, inner, small, reserved});
    EXPECT_EQ(searchAddressSpace(), nullptr);
    fakeSetRegions({});
}

// ctest runs each test in a process of its own, so this is the first probe.
TEST(GameImageProbe, NotFoundIsLoggedOnceAndReadsAsNothing) {
    vise_plugin_shutdown(storedHostApi());
    sim::resetHost();
    VisePluginInfo info{};
    ASSERT_EQ(vise_plugin_init(sim::hostApi(), &info), 0);
    fakeSetRegions({});
    findGameImage();
    findGameImage();
    EXPECT_EQ(gameImageBase(), nullptr);
    EXPECT_EQ(gameBuild(), 0u);
    int lines = 0;
    for (const std::string& l : sim::hostLogLines())
        if (l == "[Quillow] game image not found: build checks and the time-scale probe are off")
            lines++;
    EXPECT_EQ(lines, 1);
    vise_plugin_shutdown(sim::hostApi());
}
