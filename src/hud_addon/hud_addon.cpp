// The HUD add-on's logic. Event handlers run on the game's render threads, the
// exports on Quillow.asi's script fiber. The pipeline map, its size and the
// shader list are under the add-on's reader/writer lock; the counters and the
// hidden flag are atomics, so the draw handlers never wait for anything: a draw
// on a HUD list costs one private-data read and an add to that list's counts.
#include "hud_addon/hud_addon.h"

#include <atomic>
#include <unordered_map>
#include <vector>

#include "hud_addon/addon_platform.h"

const uint8_t kHudMarkKey[16] = {'\\', 'C', 'A', 'M', 'H', 'U', 'D', 'A',
                                 'D',  'D', 'O', 'N', 1,   2,   3,   8};

// HUD draws and skipped draws so far, of one command list. A command list is
// recorded by one thread at a time (the graphics APIs require it of the game),
// so its counts are added to with a plain load and store, not a locked add that
// would cost more than the rest of the draw callback. Slot 0 is shared by the
// lists that find no slot of their own and is added to atomically.
struct alignas(64) ListCounts {
    std::atomic<uint64_t> list;  // the command list owning the slot, 0 while free
    // HUD draws let through and HUD draws skipped: each draw adds to one.
    std::atomic<uint64_t> drawn, skipped;
};
constexpr uint32_t kCountedLists = 64, kListProbes = 8;

static struct {
    std::atomic<bool> hidden;
    std::vector<uint32_t> hudShaders{std::begin(kBuiltInHudShaders),
                                     std::end(kBuiltInHudShaders)};  // under the lock
    std::unordered_map<uint64_t, uint32_t> pipelines;               // under the lock
    std::atomic<uint32_t> hudPipelines;
    ListCounts lists[kCountedLists];
    std::atomic<uint64_t> hudDrawsAtPresent;  // the HUD draw total at the last present
    std::atomic<uint32_t> hudDrawsLastFrame;
    uint32_t crcTable[256];  // written once, by addonRunOnce
} g_hud;

// The lock held for one scope.
struct ExclusiveHold {
    ExclusiveHold() { addonLockExclusive(); }
    ~ExclusiveHold() { addonUnlockExclusive(); }
};
struct SharedHold {
    SharedHold() { addonLockShared(); }
    ~SharedHold() { addonUnlockShared(); }
};

// --- CRC-32 ----------------------------------------------------------------------

static void buildCrcTable() {
    for (uint32_t n = 0; n < 256; n++) {
        uint32_t c = n;
        for (int k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        g_hud.crcTable[n] = c;
    }
}

uint32_t hudCrc32(const void* bytes, size_t length) {
    addonRunOnce(buildCrcTable);
    const uint8_t* p = (const uint8_t*)bytes;
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; i++) c = g_hud.crcTable[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return ~c;
}

// --- Pipelines -------------------------------------------------------------------

// Under the lock (either kind).
static bool isHudShader(uint32_t crc) {
    for (uint32_t hash : g_hud.hudShaders)
        if (hash == crc) return true;
    return false;
}

// The bytecode of the first usable pixel shader among the subobjects, or null.
static const ReShadeShaderDesc* pixelShaderOf(uint32_t count,
                                              const ReShadePipelineSubobject* subobjects) {
    if (!subobjects) return nullptr;
    for (uint32_t i = 0; i < count; i++) {
        const ReShadePipelineSubobject& s = subobjects[i];
        if (s.type != kReShadeSubobjectPixelShader || s.count == 0 || !s.data) continue;
        const ReShadeShaderDesc* shader = (const ReShadeShaderDesc*)s.data;
        if (shader->code && shader->codeSize) return shader;
    }
    return nullptr;
}

void hudOnInitPipeline(ReShadeApiObject*, uint64_t, uint32_t subobjectCount,
                       const ReShadePipelineSubobject* subobjects, uint64_t pipeline) {
    const ReShadeShaderDesc* shader = pixelShaderOf(subobjectCount, subobjects);
    if (!shader) return;
    uint32_t crc = hudCrc32(shader->code, shader->codeSize);
    ExclusiveHold hold;
    try {
        auto [entry, added] = g_hud.pipelines.try_emplace(pipeline, crc);
        // A reused handle gives up its old shader first, so the count stays the
        // number of live HUD pipelines.
        if (!added) {
            if (isHudShader(entry->second)) g_hud.hudPipelines--;
            entry->second = crc;
        }
        if (isHudShader(crc)) g_hud.hudPipelines++;
    } catch (...) {
        // Out of memory: this pipeline stays unknown and is never marked.
    }
}

void hudOnDestroyPipeline(ReShadeApiObject*, uint64_t pipeline) {
    ExclusiveHold hold;
    auto entry = g_hud.pipelines.find(pipeline);
    if (entry == g_hud.pipelines.end()) return;
    if (isHudShader(entry->second)) g_hud.hudPipelines--;
    g_hud.pipelines.erase(entry);
}

// The counts slot this list owns, claimed on its first HUD bind; 0 (shared)
// when its probes find every slot owned by other lists. Slots are never given
// back: a list's handle stays its own while the list lives, and a new list on
// a freed handle goes on counting in the same slot.
static uint32_t countsSlotOf(const ReShadeApiObject* commandList) {
    uint64_t list = (uint64_t)(uintptr_t)commandList;
    uint64_t hash = (list >> 4) * 0x9E3779B97F4A7C15ull;
    for (uint32_t probe = 0; probe < kListProbes; probe++) {
        uint32_t slot = 1 + (uint32_t)((hash >> 58) + probe) % (kCountedLists - 1);
        std::atomic<uint64_t>& owner = g_hud.lists[slot].list;
        uint64_t seen = owner.load(std::memory_order_relaxed);
        if (seen == list) return slot;
        if (seen == 0 && owner.compare_exchange_strong(seen, list, std::memory_order_relaxed))
            return slot;
        if (seen == list) return slot;  // claimed by a bind of this list on another thread
    }
    return 0;
}

void hudOnBindPipeline(ReShadeApiObject* commandList, uint32_t stages, uint64_t pipeline) {
    if (!(stages & kReShadeStagePixelShader) || !commandList) return;
    bool hud;
    {
        SharedHold hold;
        auto entry = g_hud.pipelines.find(pipeline);
        hud = entry != g_hud.pipelines.end() && isHudShader(entry->second);
    }
    uint64_t mark = hud ? countsSlotOf(commandList) + 1 : 0;
    commandList->slots->setPrivateData(commandList, kHudMarkKey, mark);
}

// --- Draws -------------------------------------------------------------------------

// Only the list's recording thread adds to an owned slot.
static void addOne(std::atomic<uint64_t>& count, bool shared) {
    if (shared)
        count.fetch_add(1, std::memory_order_relaxed);
    else
        count.store(count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

static bool cancelDraw(ReShadeApiObject* commandList) {
    if (!commandList) return false;
    uint64_t mark = 0;
    commandList->slots->getPrivateData(commandList, kHudMarkKey, &mark);
    if (mark == 0) return false;
    // A mark that names no slot (not ours to have written) counts as shared.
    ListCounts& counts = g_hud.lists[mark <= kCountedLists ? mark - 1 : 0];
    bool shared = &counts == &g_hud.lists[0];
    bool hidden = g_hud.hidden.load(std::memory_order_relaxed);
    addOne(hidden ? counts.skipped : counts.drawn, shared);
    return hidden;
}

static uint64_t sumOfCounts(std::atomic<uint64_t> ListCounts::*count) {
    uint64_t sum = 0;
    for (const ListCounts& counts : g_hud.lists)
        sum += (counts.*count).load(std::memory_order_relaxed);
    return sum;
}

bool hudOnDraw(ReShadeApiObject* commandList, uint32_t, uint32_t, uint32_t, uint32_t) {
    return cancelDraw(commandList);
}

bool hudOnDrawIndexed(ReShadeApiObject* commandList, uint32_t, uint32_t, uint32_t, int32_t,
                      uint32_t) {
    return cancelDraw(commandList);
}

bool hudOnDrawOrDispatchIndirect(ReShadeApiObject* commandList, uint32_t type, uint64_t, uint64_t,
                                 uint32_t, uint32_t) {
    // Dispatches of any kind are compute work, never the HUD's pixels; an
    // unknown command may be either, and is let through.
    if (type != ReShadeIndirectDraw && type != ReShadeIndirectDrawIndexed) return false;
    return cancelDraw(commandList);
}

// A reset list starts from no pipeline at all (D3D12's ClearState, a deferred
// context's reset) without a bind_pipeline: its old mark must not outlive it.
void hudOnResetCommandList(ReShadeApiObject* commandList) {
    if (!commandList) return;
    uint64_t mark = 0;
    commandList->slots->getPrivateData(commandList, kHudMarkKey, &mark);
    if (mark != 0) commandList->slots->setPrivateData(commandList, kHudMarkKey, 0);
}

void hudOnPresent(ReShadeApiObject*, ReShadeApiObject*, const void*, const void*, uint32_t,
                  const void*) {
    uint64_t total = sumOfCounts(&ListCounts::drawn) + sumOfCounts(&ListCounts::skipped);
    uint64_t before = g_hud.hudDrawsAtPresent.exchange(total, std::memory_order_relaxed);
    // A draw counted between two presents' sums may land in either frame.
    uint64_t frame = total > before ? total - before : 0;
    g_hud.hudDrawsLastFrame.store(frame > UINT32_MAX ? UINT32_MAX : (uint32_t)frame,
                                  std::memory_order_relaxed);
}

// --- Exports -----------------------------------------------------------------------

uint8_t hudSetHidden(int hidden) { return g_hud.hidden.exchange(hidden != 0) ? 1 : 0; }

void hudSetShaders(const uint32_t* hashes, uint32_t count) {
    if (!hashes || count == 0) return;
    std::vector<uint32_t> list;
    try {
        list.assign(hashes, hashes + count);  // built outside the lock
    } catch (...) {
        return;  // out of memory: the list in force stays
    }
    ExclusiveHold hold;
    g_hud.hudShaders.swap(list);
    uint32_t hud = 0;
    for (const auto& [pipeline, crc] : g_hud.pipelines)
        if (isHudShader(crc)) hud++;
    g_hud.hudPipelines = hud;
}

void hudStats(uint32_t* pipelinesKnown, uint32_t* hudPipelines, uint32_t* hudDrawsLastFrame,
              uint32_t* skippedSoFar) {
    if (pipelinesKnown) {
        SharedHold hold;
        *pipelinesKnown = (uint32_t)g_hud.pipelines.size();
    }
    if (hudPipelines) *hudPipelines = g_hud.hudPipelines.load();
    if (hudDrawsLastFrame) *hudDrawsLastFrame = g_hud.hudDrawsLastFrame.load();
    if (skippedSoFar) *skippedSoFar = (uint32_t)sumOfCounts(&ListCounts::skipped);
}

void hudResetForTest() {
    {
        ExclusiveHold hold;
        g_hud.pipelines.clear();
        g_hud.hudShaders.assign(std::begin(kBuiltInHudShaders), std::end(kBuiltInHudShaders));
        g_hud.hudPipelines = 0;
    }
    g_hud.hidden = false;
    for (ListCounts& counts : g_hud.lists) {
        counts.list = 0;
        counts.drawn = 0;
        counts.skipped = 0;
    }
    g_hud.hudDrawsAtPresent = 0;
    g_hud.hudDrawsLastFrame = 0;
}
