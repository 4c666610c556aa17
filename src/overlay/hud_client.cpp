// The client of the HUD add-on. Script fiber only; only scalars cross to the
// add-on, which may be called from any thread.
#include "overlay/hud_client.h"

#include <atomic>
#include <cstdint>

#include "core/log.h"
#include "core/platform.h"

constexpr uint64_t kStatsEveryMs = 10000;

static struct {
    std::atomic<bool> hiddenRequest;
    uint64_t nextStatsMs;  // system tick count
} g_hudClient;

void setGameHudHidden(bool hidden) {
    if (g_hudClient.hiddenRequest.exchange(hidden) == hidden) return;
    HudAddonExports addon = hudAddonLookup();
    if (!addon.setHidden) {
        if (hidden)
            logLine("ui: can't hide the HUD: " QL_HUD_ADDON_MODULE
                    " isn't loaded (put it next to ReShade, then restart)");
        return;
    }
    addon.setHidden(hidden ? 1 : 0);
    uint32_t known = 0, hud = 0, drawsLastFrame = 0, skipped = 0;
    if (addon.stats) addon.stats(&known, &hud, &drawsLastFrame, &skipped);
    logLine("ui: game HUD %s (%u pipelines known, %u of them HUD, %u HUD draws last frame)",
            hidden ? "hidden" : "shown", (unsigned)known, (unsigned)hud, (unsigned)drawsLastFrame);
}

void logHudStats() {
    if (!g_hudClient.hiddenRequest.load()) return;
    uint64_t now = platformTickMs();
    if (now < g_hudClient.nextStatsMs) return;
    g_hudClient.nextStatsMs = now + kStatsEveryMs;
    HudAddonExports addon = hudAddonLookup();
    if (!addon.stats) return;
    uint32_t known = 0, hud = 0, drawsLastFrame = 0, skipped = 0;
    addon.stats(&known, &hud, &drawsLastFrame, &skipped);
    logLine("ui: HUD hidden: %u pipelines known, %u HUD, %u HUD draws a frame, %u skipped so far",
            (unsigned)known, (unsigned)hud, (unsigned)drawsLastFrame, (unsigned)skipped);
}

void resetHudClientForTest() {
    g_hudClient.hiddenRequest = false;
    g_hudClient.nextStatsMs = 0;
}
