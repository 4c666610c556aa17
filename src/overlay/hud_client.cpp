// The client of the HUD add-on. Script fiber only; only scalars cross to the
// add-on, which may be called from any thread.
#include "overlay/hud_client.h"

#include <atomic>
#include <cstdint>

#include "core/log.h"
#include "core/platform.h"

constexpr uint64_t kStatsEveryMs = 10000;
constexpr uint64_t kKeepHiddenEveryMs = 500;
constexpr uint64_t kPresenceEveryMs = 1000;

static struct {
    std::atomic<bool> hiddenRequest;
    uint64_t nextStatsMs;       // system tick count
    uint64_t nextKeepHiddenMs;  // system tick count
    uint64_t nextPresenceMs;    // system tick count
    bool addonLoaded;           // as last seen by hudAddonMissing
} g_hudClient;

// Sends the state to the add-on and logs it with the add-on's counters.
static void sendHidden(const HudAddonExports& addon, bool hidden) {
    addon.setHidden(hidden ? 1 : 0);
    uint32_t known = 0, hud = 0, drawsLastFrame = 0, skipped = 0;
    if (addon.stats) addon.stats(&known, &hud, &drawsLastFrame, &skipped);
    logLine("ui: game HUD %s (%u pipelines known, %u of them HUD, %u HUD draws last frame)",
            hidden ? "hidden" : "shown", (unsigned)known, (unsigned)hud, (unsigned)drawsLastFrame);
}

// ReShade unloads its add-ons with the game's last device and loads them again
// for the next one, and the reloaded add-on starts with hiding off; an add-on
// may also arrive after the request. So while hiding is asked for, the add-on
// is told again every half second: the state it answers with shows whether it
// had lost the request, which is then logged as a new hide.
static void keepHidden() {
    uint64_t now = platformTickMs();
    if (now < g_hudClient.nextKeepHiddenMs) return;
    g_hudClient.nextKeepHiddenMs = now + kKeepHiddenEveryMs;
    HudAddonExports addon = hudAddonLookup();
    if (!addon.setHidden || addon.setHidden(1) != 0) return;
    sendHidden(addon, true);
}

void setGameHudHidden(bool hidden) {
    if (g_hudClient.hiddenRequest.exchange(hidden) == hidden) {
        if (hidden) keepHidden();
        return;
    }
    g_hudClient.nextKeepHiddenMs = platformTickMs() + kKeepHiddenEveryMs;
    HudAddonExports addon = hudAddonLookup();
    if (!addon.setHidden) {
        if (hidden)
            logLine("ui: can't hide the HUD's prompts: " QL_HUD_ADDON_MODULE
                    " isn't loaded (that needs ReShade with full add-on support, with "
                    QL_HUD_ADDON_MODULE " next to it)");
        return;
    }
    sendHidden(addon, hidden);
}

bool hudAddonMissing() {
    uint64_t now = platformTickMs();
    if (now >= g_hudClient.nextPresenceMs) {
        g_hudClient.nextPresenceMs = now + kPresenceEveryMs;
        g_hudClient.addonLoaded = hudAddonLookup().setHidden != nullptr;
    }
    return !g_hudClient.addonLoaded;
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
    g_hudClient.nextKeepHiddenMs = 0;
    g_hudClient.nextPresenceMs = 0;
    g_hudClient.addonLoaded = false;
}
