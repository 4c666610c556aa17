// Writing the runner's import slot: the page keeps execute while the slot is
// written when it had it, and gets its old protection back. Real pages, under Wine.
#include <windows.h>

#include <gtest/gtest.h>

#include "input/import_slot_win.h"

namespace {

DWORD protectionAt(const void* address) {
    MEMORY_BASIC_INFORMATION page{};
    if (!VirtualQuery(address, &page, sizeof page)) return 0;
    return page.Protect;
}

// One committed page with a pointer slot in it, protected as given.
struct SlotPage {
    uint8_t* page;
    void** slot;
    explicit SlotPage(DWORD protection) {
        page = (uint8_t*)VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
        slot = (void**)(page + 64);
        page[0] = 0xC3;  // ret: the page holds code as well as the slot
        *slot = (void*)0x1234;
        DWORD ignored = 0;
        VirtualProtect(page, 4096, protection, &ignored);
    }
    ~SlotPage() { VirtualFree(page, 0, MEM_RELEASE); }
};

}  // namespace

TEST(ImportSlot, APageThatAllowedExecuteKeepsItWhileTheSlotIsWritten) {
    struct Case {
        const char* name;
        uint32_t old, writable;
    } cases[] = {
        {"no access", PAGE_NOACCESS, PAGE_READWRITE},
        {"read-only", PAGE_READONLY, PAGE_READWRITE},
        {"read-write", PAGE_READWRITE, PAGE_READWRITE},
        {"write-copy", PAGE_WRITECOPY, PAGE_READWRITE},
        {"execute", PAGE_EXECUTE, PAGE_EXECUTE_READWRITE},
        {"execute-read", PAGE_EXECUTE_READ, PAGE_EXECUTE_READWRITE},
        {"execute-read-write", PAGE_EXECUTE_READWRITE, PAGE_EXECUTE_READWRITE},
        {"execute-write-copy", PAGE_EXECUTE_WRITECOPY, PAGE_EXECUTE_READWRITE},
        {"execute-read, guard page", PAGE_EXECUTE_READ | PAGE_GUARD, PAGE_EXECUTE_READWRITE},
        {"read-only, not cached", PAGE_READONLY | PAGE_NOCACHE, PAGE_READWRITE},
    };
    for (const Case& c : cases) EXPECT_EQ(writableProtectionFor(c.old), c.writable) << c.name;
}

TEST(ImportSlot, TheSlotIsWrittenAndThePageGetsItsProtectionBack) {
    struct Case {
        const char* name;
        DWORD protection, whileWriting;
    } cases[] = {
        {"code page", PAGE_EXECUTE_READ, PAGE_EXECUTE_READWRITE},
        {"read-only data page", PAGE_READONLY, PAGE_READWRITE},
    };
    for (const Case& c : cases) {
        SlotPage page(c.protection);
        uint32_t old = 0;
        ASSERT_TRUE(makeSlotWritable(page.slot, &old)) << c.name;
        EXPECT_EQ(old, c.protection) << c.name;
        EXPECT_EQ(protectionAt(page.page), c.whileWriting) << c.name << ", while writing";
        restoreSlotProtection(page.slot, old);

        void* previous = nullptr;
        ASSERT_TRUE(swapPointerSlot(page.slot, (void*)0x5678, &previous)) << c.name;
        EXPECT_EQ(previous, (void*)0x1234) << c.name;
        EXPECT_EQ(*page.slot, (void*)0x5678) << c.name;
        EXPECT_EQ(protectionAt(page.page), c.protection) << c.name << ", after the write";
    }
}

TEST(ImportSlot, ASlotThatCannotBeMadeWritableIsNotWritten) {
    void* reserved = VirtualAlloc(nullptr, 4096, MEM_RESERVE, PAGE_NOACCESS);
    ASSERT_NE(reserved, nullptr);
    void* previous = (void*)0x99;
    EXPECT_FALSE(swapPointerSlot((void**)reserved, (void*)0x5678, &previous));
    EXPECT_EQ(previous, (void*)0x99);
    VirtualFree(reserved, 0, MEM_RELEASE);
}
