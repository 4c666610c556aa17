// The import directory walk over hand-built images, well-formed and broken.
#include <gtest/gtest.h>

#include "input/pe_imports.h"
#include "support/pe_fixture.h"

namespace {

ImportLookup lookUp(const std::vector<uint8_t>& bytes, uint64_t* slot) {
    ImageBytes view{bytes.data(), bytes.size()};
    return findImportSlot(readImageBytes, &view, "xinput1_4.dll", "XInputGetState", slot);
}

}  // namespace

TEST(ImportWalk, FindsTheSlotBesideItsNameSkippingOrdinalsAndOtherModules) {
    FixtureImage image = buildPeImage({
        {"KERNEL32.dll", {{"XInputGetState"}}},  // same name, other module
        {"XINPUT1_4.DLL", {{"", 2}, {"XInputEnable"}, {"XInputGetState"}}},
    });
    uint64_t slot = 0;
    ASSERT_EQ(lookUp(image.bytes, &slot), ImportLookup::Found);
    EXPECT_EQ(slot, image.slotsRva[1] + 16u);
}

TEST(ImportWalk, AnImportByOrdinalIsNeverTakenForAName) {
    FixtureImage image = buildPeImage({{"xinput1_4.dll", {{"XInputGetState"}}}});
    // Rewrite the one entry as an ordinal whose low bits point at the name.
    uint64_t entry = 0;
    uint32_t lookup = 0;
    memcpy(&lookup, &image.bytes[0x200], 4);
    memcpy(&entry, &image.bytes[lookup], 8);
    entry |= 1ull << 63;
    memcpy(&image.bytes[lookup], &entry, 8);
    uint64_t slot = 7;
    EXPECT_EQ(lookUp(image.bytes, &slot), ImportLookup::NoName);
    EXPECT_EQ(slot, 0u);
}

TEST(ImportWalk, SaysWhyNothingWasFound) {
    struct Case {
        const char* what;
        std::vector<FixtureModule> modules;
        ImportLookup expected;
    } cases[] = {
        {"no descriptor", {{"KERNEL32.dll", {{"Sleep"}}}}, ImportLookup::NoDescriptor},
        {"no name list", {{"xinput1_4.dll", {{"XInputGetState"}}, false}},
         ImportLookup::NoNameList},
        {"other functions only", {{"xinput1_4.dll", {{"XInputEnable"}, {"", 4}}}},
         ImportLookup::NoName},
        {"imports nothing", {}, ImportLookup::NoDescriptor},
    };
    for (const Case& c : cases) {
        uint64_t slot = 0;
        EXPECT_EQ(lookUp(buildPeImage(c.modules).bytes, &slot), c.expected) << c.what;
    }
}

TEST(ImportWalk, BrokenImagesAreRefusedWithoutReadingPastThem) {
    FixtureImage good = buildPeImage({{"xinput1_4.dll", {{"XInputGetState"}}}});
    uint64_t slot = 0;
    std::vector<uint8_t> noMz = good.bytes;
    noMz[0] = 'X';
    EXPECT_EQ(lookUp(noMz, &slot), ImportLookup::NotAnImage);

    std::vector<uint8_t> farHeader = good.bytes;
    uint32_t far = 0x7FFFFFF0;
    memcpy(&farHeader[60], &far, 4);
    EXPECT_EQ(lookUp(farHeader, &slot), ImportLookup::NotAnImage);

    // Every cut of the image: the walk stops at the end of what it may read.
    // The function's name is the last thing the walk reads.
    size_t end = good.slotsRva[0] + 16 + 2 + sizeof "XInputGetState";
    for (size_t size = 0; size < end; size += 7) {
        std::vector<uint8_t> cut(good.bytes.begin(), good.bytes.begin() + size);
        EXPECT_NE(lookUp(cut, &slot), ImportLookup::Found) << size;
    }
    std::vector<uint8_t> justEnough(good.bytes.begin(), good.bytes.begin() + end);
    EXPECT_EQ(lookUp(justEnough, &slot), ImportLookup::Found);

    // A module name that never ends.
    std::vector<uint8_t> endless = good.bytes;
    uint32_t nameRva = 0;
    memcpy(&nameRva, &endless[0x200 + 12], 4);
    memset(&endless[nameRva], 'a', endless.size() - nameRva);
    EXPECT_EQ(lookUp(endless, &slot), ImportLookup::NoDescriptor);
}
