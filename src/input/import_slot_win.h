// Writing one pointer slot of a mapped image (the runner's import slot) whose
// page is usually read-only, and often executable too. Windows only: implemented
// in import_slot_win.cpp, with no native counterpart. Script fiber (start-up).
#pragma once

#include <cstdint>

// The page protection to write the slot under, given the page's protection now.
// A page that allowed execute keeps it: code may share the page with the slot,
// and a game thread running it meanwhile must not fault.
uint32_t writableProtectionFor(uint32_t oldProtection);

// Makes the slot's page writable (keeping execute where it was allowed) and tells
// the protection to restore; false when the protection cannot be changed.
bool makeSlotWritable(void** slot, uint32_t* oldProtection);
void restoreSlotProtection(void** slot, uint32_t oldProtection);

// Stores value in the slot, keeps the old pointer in *previous and restores the
// protection. False when the slot cannot be made writable (nothing written).
bool swapPointerSlot(void** slot, void* value, void** previous);
