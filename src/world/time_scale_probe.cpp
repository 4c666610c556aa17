// The time-scale probe. The base is set once at start-up and read by the script
// and the input thread; the diagnostic step and its memory belong to the input
// thread alone. Offsets hold for build 0x6AF783D4 only.
#include "world/time_scale_probe.h"

#include <atomic>
#include <cstring>

#include "core/log.h"
#include "core/platform.h"
#include "game/image_probe.h"
#include "world/world_speed.h"

static const uintptr_t kFrameCounterOffsets[8] = {0xABBEF44, 0xA94378C, 0x856C6B8, 0xA95835C,
                                                  0xA958384, 0x74FA55C, 0xA94376C, 0xA9437A0};
constexpr uintptr_t kScalesOffset = 0x6DD88F0;  // 6 floats
constexpr uintptr_t kEffectiveScaleOffset = 0x6DF5B80;
constexpr uintptr_t kGuardOffset = 0x98F8278;
constexpr uintptr_t kMaxModeOffset = 0xAB778B0;
constexpr uintptr_t kFrameTimeOffset = 0xABBEF4C;
constexpr uintptr_t kUnpauseOffset = 0x744627A;  // two bytes: 0, then 1

constexpr uint64_t kStepIntervalMs = 250;
constexpr uint64_t kQuietLogMs = 2000;
constexpr uint64_t kStalledMs = 1000;

static struct {
    std::atomic<uintptr_t> base{0};  // 0: no probe; set once at start-up
    // Diagnostic step (input thread only).
    uint64_t lastStepMs;
    bool stepped;
    bool logged;  // lastLogged is valid
    ProbeSnapshot lastLogged;
    uint64_t lastLogMs;
    bool lastStalled;
} g_probe;

void setUpTimeScaleProbe(uint32_t gameBuild, const void* gameImageBase) {
    if (gameBuild == kGameBuildStamp && gameImageBase) {
        g_probe.base = (uintptr_t)gameImageBase;
        return;
    }
    g_probe.base = 0;
    logLine("probe: unknown game build %u, the time-scale probe stays off", (unsigned)gameBuild);
}

bool timeScaleProbeOn() { return g_probe.base != 0; }

static bool readAt(uintptr_t base, uintptr_t offset, void* out, size_t n) {
    return platformGuardedCopy(out, (const void*)(base + offset), n);
}

bool readProbeSnapshot(ProbeSnapshot* out) {
    *out = ProbeSnapshot{};
    uintptr_t base = g_probe.base;
    if (!base) return false;
    for (int i = 0; i < 8; i++)
        if (!readAt(base, kFrameCounterOffsets[i], &out->frameCounters[i], 4))
            out->frameCounters[i] = 0xFFFFFFFF;
    bool ok = readAt(base, kScalesOffset, out->scales, sizeof out->scales) &&
              readAt(base, kEffectiveScaleOffset, &out->effectiveScale, 4) &&
              readAt(base, kGuardOffset, &out->guard, 1) &&
              readAt(base, kMaxModeOffset, &out->maxMode, 4) &&
              readAt(base, kFrameTimeOffset, &out->frameTime, 4);
    if (!ok) *out = ProbeSnapshot{};
    return ok;
}

bool requestGameUnpause() {
    uintptr_t base = g_probe.base;
    if (!base) return false;
    const uint8_t zero = 0, one = 1;
    return platformGuardedWrite((void*)(base + kUnpauseOffset), &zero, 1) &&
           platformGuardedWrite((void*)(base + kUnpauseOffset + 1), &one, 1);
}

// --- Diagnostic log ------------------------------------------------------------

// Bit for bit, so a NaN equals itself here; the caller treats a NaN effective
// scale as a change.
static bool sameState(const ProbeSnapshot& a, const ProbeSnapshot& b) {
    return memcmp(a.scales, b.scales, sizeof a.scales) == 0 &&
           memcmp(&a.effectiveScale, &b.effectiveScale, 4) == 0 && a.guard == b.guard &&
           a.maxMode == b.maxMode;
}

static void logSnapshot(const ProbeSnapshot& s, bool stalled, uint64_t msSinceLastTick) {
    const uint32_t* f = s.frameCounters;
    logLine("probe: frames %u %u %u %u %u %u %u %u", (unsigned)f[0], (unsigned)f[1],
            (unsigned)f[2], (unsigned)f[3], (unsigned)f[4], (unsigned)f[5], (unsigned)f[6],
            (unsigned)f[7]);
    const float* c = s.scales;
    logLine("probe: scales %.3f %.3f %.3f %.3f %.3f %.3f  eff %.3f  guard %u  maxmode %u  "
            "frametime %.4f%s  script loop %s (%llu ms)",
            c[0], c[1], c[2], c[3], c[4], c[5], s.effectiveScale, (unsigned)s.guard,
            (unsigned)s.maxMode, s.frameTime, s.frameTime == 0.0f ? " (0)" : "",
            stalled ? "STALLED" : "running", (unsigned long long)msSinceLastTick);
}

void probeDiagnosticStep(uint64_t msSinceLastTick) {
    if (!worldSpeedLogging) {
        g_probe.logged = false;  // switched on again, it logs the state at once
        return;
    }
    uint64_t now = platformTickMs();
    if (g_probe.stepped && now - g_probe.lastStepMs < kStepIntervalMs) return;
    g_probe.stepped = true;
    g_probe.lastStepMs = now;
    ProbeSnapshot s;
    if (!readProbeSnapshot(&s)) return;
    bool changed = !g_probe.logged || !sameState(s, g_probe.lastLogged) ||
                   s.effectiveScale != s.effectiveScale;
    bool stalled = msSinceLastTick > kStalledMs;
    if (!changed && stalled == g_probe.lastStalled && now - g_probe.lastLogMs < kQuietLogMs)
        return;
    logSnapshot(s, stalled, msSinceLastTick);
    g_probe.lastLogged = s;
    g_probe.logged = true;
    g_probe.lastLogMs = now;
    g_probe.lastStalled = stalled;
}
