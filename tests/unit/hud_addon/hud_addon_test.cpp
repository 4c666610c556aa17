// The HUD add-on's rules as the game's render threads meet them: pipelines
// remembered by their pixel shader's CRC-32, command lists marked by binds,
// HUD draws counted and, while hiding, cancelled; the exports' counters.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "hud_addon/hud_addon.h"
#include "sim_shaders.h"
#include "support/fake_command_list.h"

namespace {

constexpr uint32_t kAllStages = 0x7FFFFFFF;
constexpr uint32_t kComputeStage = 0x800;
constexpr uint32_t kIndirectDraw = 1;

struct Stats {
    uint32_t known, hud, drawsLastFrame, skipped;
};

Stats stats() {
    Stats s{};
    hudStats(&s.known, &s.hud, &s.drawsLastFrame, &s.skipped);
    return s;
}

// A pipeline made of a vertex shader and a pixel shader whose bytecode has this CRC-32.
void createPipeline(uint64_t handle, uint32_t pixelCrc) {
    std::vector<uint8_t> code = sim::shaderBytesWithCrc("ps", pixelCrc);  // read during the event only
    static const uint8_t vertexCode[] = {1, 2, 3};
    ReShadeShaderDesc vertex{vertexCode, sizeof vertexCode, "main", 0, nullptr, nullptr};
    ReShadeShaderDesc pixel{code.data(), code.size(), "main", 0, nullptr, nullptr};
    ReShadePipelineSubobject subobjects[] = {{1, 1, &vertex}, {kReShadeSubobjectPixelShader, 1, &pixel}};
    hudOnInitPipeline(nullptr, 0, 2, subobjects, handle);
}

bool draw(FakeCommandList& list) { return hudOnDraw(list.api(), 3, 1, 0, 0); }

class HudAddonTest : public ::testing::Test {
protected:
    void SetUp() override { hudResetForTest(); }
    void TearDown() override { hudResetForTest(); }
    FakeCommandList list;
};

}  // namespace

TEST(HudCrc32, IsZlibsCrc32) {
    EXPECT_EQ(hudCrc32("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(hudCrc32("", 0), 0u);
    std::vector<uint8_t> code = sim::shaderBytesWithCrc("minimap", sim::kMinimapShaderCrc);
    EXPECT_EQ(hudCrc32(code.data(), code.size()), sim::kMinimapShaderCrc);
}

TEST_F(HudAddonTest, HudDrawsAreCountedAndCancelledOnlyWhileHiding) {
    createPipeline(10, sim::kMinimapShaderCrc);
    createPipeline(11, 0x12345678);
    hudOnBindPipeline(list.api(), kAllStages, 10);
    EXPECT_FALSE(draw(list));  // hiding off: counted, drawn
    EXPECT_EQ(hudSetHidden(1), 0);
    EXPECT_TRUE(draw(list));
    EXPECT_TRUE(hudOnDrawIndexed(list.api(), 6, 1, 0, 0, 0));
    hudOnBindPipeline(list.api(), kAllStages, 11);
    EXPECT_FALSE(draw(list));  // the world's pipeline
    hudOnPresent(nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    Stats s = stats();
    EXPECT_EQ(s.known, 2u);
    EXPECT_EQ(s.hud, 1u);
    EXPECT_EQ(s.drawsLastFrame, 3u);
    EXPECT_EQ(s.skipped, 2u);
    EXPECT_EQ(hudSetHidden(0), 1);
    hudOnBindPipeline(list.api(), kAllStages, 10);
    EXPECT_FALSE(draw(list));
    EXPECT_EQ(stats().skipped, 2u);
}

TEST_F(HudAddonTest, ABindWithoutThePixelStageLeavesTheMark) {
    createPipeline(10, sim::kCashShaderCrc);
    hudSetHidden(1);
    hudOnBindPipeline(list.api(), kAllStages, 10);
    int sets = list.privateDataSets;
    hudOnBindPipeline(list.api(), kComputeStage, 99);
    EXPECT_EQ(list.privateDataSets, sets);
    EXPECT_TRUE(draw(list));
    // A pipeline the add-on never saw, bound with the pixel stage, clears it.
    hudOnBindPipeline(list.api(), kAllStages, 99);
    EXPECT_FALSE(draw(list));
    FakeCommandList fresh;  // never bound: no mark
    EXPECT_FALSE(draw(fresh));
}

TEST_F(HudAddonTest, OnlyIndirectDrawsAreCancelledNeverADispatchOrAnUnknownCommand) {
    createPipeline(10, sim::kMinimapShaderCrc);
    hudSetHidden(1);
    hudOnBindPipeline(list.api(), kAllStages, 10);
    const struct {
        uint32_t type;
        const char* name;
        bool cancelled;
    } cases[] = {
        {0, "unknown", false},      {1, "draw", true},           {2, "draw_indexed", true},
        {3, "dispatch", false},     {4, "dispatch_mesh", false}, {5, "dispatch_rays", false},
        {6, "a later kind", false},
    };
    uint32_t cancelled = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(hudOnDrawOrDispatchIndirect(list.api(), c.type, 0, 0, 1, 0), c.cancelled)
            << c.name;
        cancelled += c.cancelled;
    }
    hudOnPresent(nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(stats().drawsLastFrame, cancelled);
    EXPECT_EQ(stats().skipped, cancelled);
}

TEST_F(HudAddonTest, AResetCommandListLosesItsHudMark) {
    createPipeline(10, sim::kMinimapShaderCrc);
    hudSetHidden(1);
    hudOnBindPipeline(list.api(), kAllStages, 10);
    EXPECT_TRUE(draw(list));
    // Reset without a bind (D3D12's ClearState, a deferred context's reset):
    // the game's next draws on it are not the HUD's.
    hudOnResetCommandList(list.api());
    EXPECT_FALSE(draw(list));
    EXPECT_FALSE(hudOnDrawOrDispatchIndirect(list.api(), kIndirectDraw, 0, 0, 1, 0));
    // An unmarked list is left as it is, and the next HUD bind marks it again.
    int sets = list.privateDataSets;
    hudOnResetCommandList(list.api());
    EXPECT_EQ(list.privateDataSets, sets);
    hudOnBindPipeline(list.api(), kAllStages, 10);
    EXPECT_TRUE(draw(list));
    hudOnResetCommandList(nullptr);
}

TEST_F(HudAddonTest, PipelinesWithoutAUsablePixelShaderAreNotKept) {
    static const uint8_t code[] = {7};
    ReShadeShaderDesc empty{code, 0, nullptr, 0, nullptr, nullptr};
    ReShadeShaderDesc noCode{nullptr, 4, nullptr, 0, nullptr, nullptr};
    ReShadeShaderDesc good{code, 1, nullptr, 0, nullptr, nullptr};
    const struct {
        const char* name;
        ReShadePipelineSubobject subobject;
    } cases[] = {
        {"vertex shader only", {1, 1, &good}},
        {"no element", {kReShadeSubobjectPixelShader, 0, &good}},
        {"no description", {kReShadeSubobjectPixelShader, 1, nullptr}},
        {"empty bytecode", {kReShadeSubobjectPixelShader, 1, &empty}},
        {"no bytecode", {kReShadeSubobjectPixelShader, 1, &noCode}},
    };
    for (const auto& c : cases) {
        hudOnInitPipeline(nullptr, 0, 1, &c.subobject, 5);
        EXPECT_EQ(stats().known, 0u) << c.name;
    }
    hudOnInitPipeline(nullptr, 0, 3, nullptr, 5);
    EXPECT_EQ(stats().known, 0u);
}

TEST_F(HudAddonTest, HudPipelinesCountsTheLiveOnesThroughReuseAndDestruction) {
    createPipeline(1, sim::kMinimapShaderCrc);
    createPipeline(2, sim::kCashShaderCrc);
    createPipeline(3, 0x1);
    EXPECT_EQ(stats().hud, 2u);
    createPipeline(2, sim::kCashShaderCrc);  // the same handle made again
    EXPECT_EQ(stats().hud, 2u);
    createPipeline(1, 0x2);  // reused for the world
    EXPECT_EQ(stats().hud, 1u);
    EXPECT_EQ(stats().known, 3u);
    hudOnDestroyPipeline(nullptr, 2);
    hudOnDestroyPipeline(nullptr, 2);
    hudOnDestroyPipeline(nullptr, 77);
    EXPECT_EQ(stats().hud, 0u);
    EXPECT_EQ(stats().known, 2u);
}

TEST_F(HudAddonTest, APipelineDestroyedWhileMarkedKeepsItsListMarked) {
    createPipeline(10, sim::kMinimapShaderCrc);
    hudSetHidden(1);
    hudOnBindPipeline(list.api(), kAllStages, 10);
    hudOnDestroyPipeline(nullptr, 10);
    EXPECT_TRUE(draw(list));  // the list still draws with what was bound
    hudOnBindPipeline(list.api(), kAllStages, 10);
    EXPECT_FALSE(draw(list));  // the handle is unknown now
}

TEST_F(HudAddonTest, TheShaderListIsReplacedNeverEmptied) {
    createPipeline(1, sim::kMinimapShaderCrc);
    createPipeline(2, 0xAAAA);
    createPipeline(3, 0);
    uint32_t none[] = {5};
    hudSetShaders(nullptr, 3);
    hudSetShaders(none, 0);
    EXPECT_EQ(stats().hud, 1u);  // the built-in list still holds
    const std::vector<uint32_t> duplicatesAndZero = {0xAAAA, 0xAAAA, 0, 0};
    hudSetShaders(duplicatesAndZero.data(), (uint32_t)duplicatesAndZero.size());
    EXPECT_EQ(stats().hud, 2u);  // each pipeline once
    std::vector<uint32_t> many(5000);
    for (uint32_t i = 0; i < many.size(); i++) many[i] = 0x10000 + i;
    many.back() = sim::kMinimapShaderCrc;
    hudSetShaders(many.data(), (uint32_t)many.size());
    EXPECT_EQ(stats().hud, 1u);
    hudSetHidden(1);
    hudOnBindPipeline(list.api(), kAllStages, 1);
    EXPECT_TRUE(draw(list));
}

TEST_F(HudAddonTest, StatsWritesOnlyThePointersGiven) {
    createPipeline(1, sim::kMinimapShaderCrc);
    hudStats(nullptr, nullptr, nullptr, nullptr);
    uint32_t hud = 99;
    hudStats(nullptr, &hud, nullptr, nullptr);
    EXPECT_EQ(hud, 1u);
}

TEST_F(HudAddonTest, APresentWithoutHudDrawsReportsNone) {
    createPipeline(1, sim::kMinimapShaderCrc);
    hudOnBindPipeline(list.api(), kAllStages, 1);
    draw(list);
    hudOnPresent(nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(stats().drawsLastFrame, 1u);
    hudOnPresent(nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    hudOnPresent(nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(stats().drawsLastFrame, 0u);
}

// Render threads create, bind and draw on lists of their own while the script
// replaces the shader list: every cancelled draw is counted once, and the map
// ends as the threads left it. The threads record more lists than there are
// counting slots, so lists sharing one slot are counted exactly too.
TEST_F(HudAddonTest, RenderThreadsAndTheShaderListStayConsistent) {
    constexpr int kThreads = 4, kRounds = 1000, kListsPerThread = 40;
    hudSetHidden(1);
    std::atomic<uint32_t> cancelled{0};
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        threads.emplace_back([t, &cancelled] {
            std::vector<FakeCommandList> own(kListsPerThread);
            uint64_t base = 1000 * (uint64_t)(t + 1);
            for (int i = 0; i < kRounds; i++) {
                uint64_t handle = base + i % 50;
                FakeCommandList& list = own[i % kListsPerThread];
                createPipeline(handle, i % 2 ? sim::kMinimapShaderCrc : 0x99);
                hudOnBindPipeline(list.api(), kAllStages, handle);
                if (hudOnDraw(list.api(), 3, 1, 0, 0)) cancelled++;
                if (i % 7 == 0) hudOnDestroyPipeline(nullptr, handle);
            }
        });
    }
    std::thread script([&done] {
        const uint32_t lists[2][2] = {{sim::kMinimapShaderCrc, sim::kCashShaderCrc}, {0x99, 0x98}};
        for (int i = 0; !done; i++) hudSetShaders(lists[i % 2], 2);
        hudSetShaders(lists[0], 2);
    });
    for (std::thread& t : threads) t.join();
    done = true;
    script.join();
    Stats s = stats();
    EXPECT_EQ(s.skipped, cancelled.load());
    hudOnPresent(nullptr, nullptr, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(stats().drawsLastFrame, cancelled.load());  // hiding: every HUD draw was cancelled
    EXPECT_LE(s.known, (uint32_t)(kThreads * 50));
    // The HUD count is that of the final list over the map as it stands.
    uint32_t hudNow = s.hud;
    hudSetShaders(kBuiltInHudShaders, 2);
    EXPECT_EQ(stats().hud, hudNow);
}
