// Writing one pointer slot of a mapped image on the Windows API. Script fiber
// (start-up); the page is writable only for the one store.
#include <windows.h>

#include "input/import_slot_win.h"

// The access part of a protection value; the rest are modifiers (PAGE_GUARD,
// PAGE_NOCACHE, PAGE_WRITECOMBINE).
constexpr uint32_t kAccessMask = 0xFF;

uint32_t writableProtectionFor(uint32_t oldProtection) {
    switch (oldProtection & kAccessMask) {
    case PAGE_EXECUTE:
    case PAGE_EXECUTE_READ:
    case PAGE_EXECUTE_READWRITE:
    case PAGE_EXECUTE_WRITECOPY: return PAGE_EXECUTE_READWRITE;
    }
    return PAGE_READWRITE;
}

bool makeSlotWritable(void** slot, uint32_t* oldProtection) {
    MEMORY_BASIC_INFORMATION page;
    if (!VirtualQuery(slot, &page, sizeof page) || page.State != MEM_COMMIT) return false;
    DWORD old = 0;
    if (!VirtualProtect(slot, sizeof(void*), writableProtectionFor(page.Protect), &old))
        return false;
    *oldProtection = old;
    return true;
}

void restoreSlotProtection(void** slot, uint32_t oldProtection) {
    DWORD ignored = 0;
    VirtualProtect(slot, sizeof(void*), oldProtection, &ignored);
}

bool swapPointerSlot(void** slot, void* value, void** previous) {
    uint32_t oldProtection = 0;
    if (!makeSlotWritable(slot, &oldProtection)) return false;
    // One aligned 8-byte store: a game thread calling through the slot sees either pointer.
    *previous = InterlockedExchangePointer(slot, value);
    restoreSlotProtection(slot, oldProtection);
    return true;
}
