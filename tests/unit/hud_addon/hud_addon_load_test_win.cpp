// Quillow.addon64 itself, loaded as ReShade loads it: refused without ReShade
// in the process, registered with the stand-in ReShade, its exports and its
// events at work on the stand-in's pipelines, and gone from ReShade when freed.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "game/hud_addon_exports.h"
#include "sim_reshade.h"
#include "sim_shaders.h"

namespace {

std::string besideTests(const char* name) {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s(path, n);
    return s.substr(0, s.find_last_of("\\/") + 1) + name;
}

template <typename Fn>
Fn exportOf(HMODULE module, const char* name) {
    return (Fn)(void*)GetProcAddress(module, name);
}

}  // namespace

TEST(HudAddOnModule, LoadsOnlyIntoReShadeAndLeavesItWhenFreed) {
    std::string addonPath = besideTests(QL_HUD_ADDON_MODULE);
    ASSERT_EQ(LoadLibraryA(addonPath.c_str()), nullptr);  // no ReShade in this process
    EXPECT_EQ(GetModuleHandleA(QL_HUD_ADDON_MODULE), nullptr);

    HMODULE reshade = LoadLibraryA(besideTests("SimReShade.dll").c_str());
    ASSERT_NE(reshade, nullptr);
    SimReShadeOptions options{17, true, ""};  // no add-on of its own: this test loads it
    auto start = exportOf<SimReShadeStartFn>(reshade, "SimReShadeStart");
    ASSERT_NE(start, nullptr);
    start(&options);
    HMODULE addon = LoadLibraryA(addonPath.c_str());
    ASSERT_NE(addon, nullptr);
    EXPECT_STREQ(*exportOf<const char**>(addon, "NAME"), "Quillow HUD");
    auto setHidden = exportOf<QL_HudSetHiddenFn>(addon, "QL_HudSetHidden");
    auto stats = exportOf<QL_HudStatsFn>(addon, "QL_HudStats");
    ASSERT_TRUE(setHidden && stats && exportOf<QL_HudSetShadersFn>(addon, "QL_HudSetShaders"));

    auto createPipeline = exportOf<SimReShadeCreatePipelineFn>(reshade, "SimReShadeCreatePipeline");
    auto draw = exportOf<SimReShadeDrawFn>(reshade, "SimReShadeDraw");
    auto present = exportOf<SimReShadePresentFn>(reshade, "SimReShadePresent");
    auto lastFrame = exportOf<SimReShadeLastFrameFn>(reshade, "SimReShadeLastFrame");
    std::vector<uint8_t> code = sim::shaderBytesWithCrc("minimap", sim::kMinimapShaderCrc);
    uint64_t hud = createPipeline(code.data(), code.size());
    code = sim::shaderBytesWithCrc("world", 0x5EED0001);
    uint64_t world = createPipeline(code.data(), code.size());
    uint32_t known = 0, hudPipelines = 0;
    stats(&known, &hudPipelines, nullptr, nullptr);
    EXPECT_EQ(known, 2u);
    EXPECT_EQ(hudPipelines, 1u);
    EXPECT_TRUE(draw(hud));
    EXPECT_EQ(setHidden(1), 0);
    EXPECT_FALSE(draw(hud));
    EXPECT_TRUE(draw(world));
    present(nullptr, 0, 0);
    SimReShadeFrame frame{};
    lastFrame(&frame);
    EXPECT_EQ(frame.addonsRegistered, 1u);
    EXPECT_EQ(frame.drawsCancelled, 1u);

    ASSERT_TRUE(FreeLibrary(addon));
    EXPECT_TRUE(draw(hud));  // nothing of the add-on is called any more
    present(nullptr, 0, 0);
    lastFrame(&frame);
    EXPECT_EQ(frame.addonsRegistered, 0u);
}

// The add-on as ReShade's standard build and its full build see it: the full
// build hands it indirect draws by command type and command-list resets; the
// standard build ("limited add-on functionality") loads no add-on file and
// refuses the add-on's rendering events even when the module is loaded anyway.
TEST(HudAddOnModule, IndirectDrawsAndResetsInAFullBuildNothingInALimitedOne) {
    HMODULE reshade = LoadLibraryA(besideTests("SimReShade.dll").c_str());
    ASSERT_NE(reshade, nullptr);
    auto start = exportOf<SimReShadeStartFn>(reshade, "SimReShadeStart");
    auto createPipeline = exportOf<SimReShadeCreatePipelineFn>(reshade, "SimReShadeCreatePipeline");
    auto draw = exportOf<SimReShadeDrawFn>(reshade, "SimReShadeDraw");
    auto drawIndirect = exportOf<SimReShadeDrawIndirectFn>(reshade, "SimReShadeDrawIndirect");
    auto reset = exportOf<SimReShadeResetCommandListFn>(reshade, "SimReShadeResetCommandList");
    auto present = exportOf<SimReShadePresentFn>(reshade, "SimReShadePresent");
    auto lastFrame = exportOf<SimReShadeLastFrameFn>(reshade, "SimReShadeLastFrame");
    ASSERT_TRUE(start && createPipeline && draw && drawIndirect && reset && present && lastFrame);
    std::string addonPath = besideTests(QL_HUD_ADDON_MODULE);
    std::vector<uint8_t> code = sim::shaderBytesWithCrc("cash", sim::kCashShaderCrc);

    SimReShadeOptions full{17, true, addonPath.c_str(), false};
    ASSERT_TRUE(start(&full));  // loads the add-on beside it
    HMODULE addon = GetModuleHandleA(QL_HUD_ADDON_MODULE);
    ASSERT_NE(addon, nullptr);
    uint64_t hud = createPipeline(code.data(), code.size());
    exportOf<QL_HudSetHiddenFn>(addon, "QL_HudSetHidden")(1);
    const struct {
        uint32_t type;
        bool drawn;
    } indirect[] = {{0, true}, {1, false}, {2, false}, {3, true}, {4, true}, {5, true}};
    for (const auto& c : indirect)
        EXPECT_EQ(drawIndirect(hud, c.type), c.drawn) << "type " << c.type;
    EXPECT_FALSE(draw(hud));
    EXPECT_FALSE(draw(0));  // still bound
    reset();                // the list forgets the HUD pipeline it had bound
    EXPECT_TRUE(draw(0));
    present(nullptr, 0, 0);
    SimReShadeFrame frame{};
    lastFrame(&frame);
    EXPECT_EQ(frame.drawsCancelled, 4u);

    SimReShadeOptions limited{17, true, addonPath.c_str(), true};
    EXPECT_FALSE(start(&limited));  // the full build's add-on unloaded, none loaded
    EXPECT_EQ(GetModuleHandleA(QL_HUD_ADDON_MODULE), nullptr);
    present(nullptr, 0, 0);
    lastFrame(&frame);
    EXPECT_TRUE(frame.addonSkipped);
    addon = LoadLibraryA(addonPath.c_str());  // registers, but gets none of its draw events
    ASSERT_NE(addon, nullptr);
    hud = createPipeline(code.data(), code.size());
    exportOf<QL_HudSetHiddenFn>(addon, "QL_HudSetHidden")(1);
    EXPECT_TRUE(draw(hud));
    EXPECT_TRUE(drawIndirect(hud, 1));
    uint32_t known = 1;
    exportOf<QL_HudStatsFn>(addon, "QL_HudStats")(&known, nullptr, nullptr, nullptr);
    EXPECT_EQ(known, 0u);
    ASSERT_TRUE(FreeLibrary(addon));
}
