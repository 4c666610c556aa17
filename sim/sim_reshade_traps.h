// An ImGui function table of ReShade's real size and layout in which every
// slot is a trap until a stand-in fills it: a trap records which slot was
// called and returns nothing usable. A plug-in that reads the wrong slot is
// then caught by the slot's number instead of passing on a compact table.
// Any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <utility>

#include "game/reshade_api.h"

namespace sim {

struct ImGuiTrapRecord {
    std::atomic<uint32_t> hits{0};
    std::atomic<int32_t> firstSlot{-1};  // the first trap sprung, -1 for none
};
inline ImGuiTrapRecord g_imguiTraps;

inline void springImGuiTrap(uint32_t slot) {
    int32_t none = -1;
    g_imguiTraps.firstSlot.compare_exchange_strong(none, (int32_t)slot);
    g_imguiTraps.hits.fetch_add(1);
}

inline void resetImGuiTraps() {
    g_imguiTraps.hits = 0;
    g_imguiTraps.firstSlot = -1;
}

// Called with whatever arguments the caller meant for another function: the
// x64 conventions leave those to the caller, so ignoring them is harmless.
template <uint32_t Slot>
void* imguiTrap() {
    springImGuiTrap(Slot);
    return nullptr;
}

template <uint32_t... Slots>
void fillImGuiTraps(void** slots, std::integer_sequence<uint32_t, Slots...>) {
    ((slots[Slots] = (void*)&imguiTrap<Slots>), ...);
}

// Every slot a trap; the caller then sets the entries it offers.
inline ImGuiFunctionTable imguiTableOfTraps() {
    void* slots[ImGuiTableSlots];
    fillImGuiTraps(slots, std::make_integer_sequence<uint32_t, ImGuiTableSlots>{});
    ImGuiFunctionTable table;
    static_assert(sizeof table == sizeof slots);
    memcpy(&table, slots, sizeof table);
    return table;
}

}  // namespace sim
