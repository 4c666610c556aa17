// The key scanner of the sequence files: both lookups (a key counts only
// where a ':' follows it), the one-pass lookup of an object's keys against the lookup of each
// key, and the conversions as the C library would make them, within bounds.
#include <gtest/gtest.h>

#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "sequence/key_scanner.h"

namespace {

// What follows a lookup's result in the text, or "<none>".
std::string rest(const char* p) { return p ? std::string(p) : "<none>"; }

struct LookupCase {
    const char* what;
    std::string text;
    size_t range;  // the range is the first `range` characters; npos = all
    const char* key;
    const char* sequenceReader;  // rest of the text after each lookup's result
    const char* clipReader;
};

}  // namespace

TEST(KeyScanner, EachLookupFindsTheValueItsReaderExpects) {
    const size_t all = std::string::npos;
    const LookupCase cases[] = {
        {"plain", "{\"t\":5}", all, "t", "5}", "5}"},
        {"blanks around the colon", "{\"t\" \t\r\n:\n  5}", all, "t", "5}", "5}"},
        {"missing", "{\"x\":5}", all, "t", "<none>", "<none>"},
        {"case counts", "{\"T\":5}", all, "t", "<none>", "<none>"},
        {"a longer key is another key", "{\"tt\":1,\"t\":2}", all, "t", "2}", "2}"},
        {"a name that is the key word is passed over", "{\"name\": \"loop\", \"loop\": 1}", all,
         "loop", "1}", "1}"},
        {"no colon after the last match", "\"t\"  ", all, "t", "<none>", "<none>"},
        {"the match must lie inside the range", "{\"t\":5}", 3, "t", "<none>", "<none>"},
        {"a colon past the range end does not count", "{\"t\"  :5}", 5, "t", "<none>", "<none>"},
        {"the clip reader may answer the range end", "{\"t\":  5}", 7, "t", "5}", "5}"},
        {"a match that does not count is passed over whole", "\"t\"t\": 1", all, "t", "<none>",
         "<none>"},
        {"the next match after one that does not count", "\"t\"\"t\": 1", all, "t", "1", "1"},
    };
    for (const LookupCase& c : cases) {
        const char* start = c.text.c_str();
        const char* end = start + (c.range == all ? c.text.size() : c.range);
        EXPECT_EQ(rest(findKeySequence(start, end, c.key)), c.sequenceReader) << c.what;
        EXPECT_EQ(rest(findKeyClip(start, end, c.key)), c.clipReader) << c.what;
    }
    // The clip reader's range-end answer sits at the end, before the blanks.
    std::string text = "{\"t\":  5}";
    EXPECT_EQ(findKeyClip(text.c_str(), text.c_str() + 7, "t"), text.c_str() + 7);
}

// The one-pass lookup of an object's keys gives each key what its own lookup
// gives, on texts made of little else but quotes, keys, colons and blanks.
TEST(KeyScanner, TheOnePassLookupAgreesWithEachKeysOwnLookup) {
    static const char* const kNames[] = {"t", "x", "tx", "yaw", "lEpZ"};
    const KeySet keys = makeKeySet(kNames, 5);
    const char kAlphabet[] = "\"\"\"\"::  ,txyaw1lEpZ}";
    std::mt19937 random(20240611);
    for (int round = 0; round < 20000; round++) {
        std::string text(random() % 40, ' ');
        for (char& ch : text) ch = kAlphabet[random() % (sizeof kAlphabet - 1)];
        const char* start = text.c_str();
        const char* end = start + random() % (text.size() + 1);
        const char* sequenceValues[5];
        const char* clipValues[5];
        findKeysSequence(start, end, keys, sequenceValues);
        findKeysClip(start, end, keys, clipValues);
        for (int k = 0; k < 5; k++) {
            ASSERT_EQ(sequenceValues[k], findKeySequence(start, end, kNames[k]))
                << "sequence reader, key " << kNames[k] << " in [" << std::string(start, end)
                << "]";
            ASSERT_EQ(clipValues[k], findKeyClip(start, end, kNames[k]))
                << "clip reader, key " << kNames[k] << " in [" << std::string(start, end) << "]";
        }
    }
}

TEST(KeyScanner, IntegersAreTheIntegerPartOfAJsonNumberAndSaturate) {
    const struct {
        const char* text;
        int value;
    } cases[] = {
        {"42", 42},          {" \t-7,", -7},       {"+3", 3},
        {"2.9", 2},          {"true", 0},          {"", 0},
        {"- 5", 0},          {"\v\f 5", 5},        {"2147483647", INT_MAX},
        {"99999999999", INT_MAX}, {"-2147483648", INT_MIN}, {"-99999999999999999999", INT_MIN},
        {"1E2", 100},        {"2.5e1,", 25},       {"-7.9", -7},
        {"1e-5", 0},         {"-0.5", 0},          {"1e400", INT_MAX},
        {"-1e400", INT_MIN}, {"1e-400", 0},        {"12abc", 12},
        {"0x10", 0},         {"1e", 1},            {"1e+", 1},
        {"3.e1", 30},        {".5", 0},            {"2147483647.9", INT_MAX},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(readInt(text.c_str(), text.c_str() + text.size()), c.value) << c.text;
    }
}

TEST(KeyScanner, NumbersConvertAsStrtodAndWhatIsNoFiniteFloatIsZero) {
    const struct {
        const char* text;
        float value;
        int length;  // characters the number took, -1 for no number
    } cases[] = {
        {"1.5,", 1.5f, 3},
        {"-0.25}", -0.25f, 5},
        {"  +7", 7, 4},
        {"1e3", 1000, 3},
        {".5", 0.5f, 2},
        {"5.", 5, 2},
        {"1e", 1, 1},
        {"0x10", 16, 4},
        {"0x1p-2", 0.25f, 6},
        {"0x", 0, 1},
        {"0x-1", 0, 1},
        {"3.4028235e38", FLT_MAX, 12},
        {"nan", 0, 3},
        {"-nan", 0, 4},
        {"inf", 0, 3},
        {"-Infinity", 0, 9},
        {"1e39", 0, 4},
        {"-1e999", 0, 6},
        {"true", 0, -1},
        {"--1", 0, -1},
        {"+-1", 0, -1},
        {"", 0, -1},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        const char* end = text.c_str() + text.size();
        float value = -1;
        const char* stop = readNumberToken(text.c_str(), end, &value);
        EXPECT_EQ(value, c.value) << c.text;
        if (c.value == 0) EXPECT_FALSE(std::signbit(value)) << c.text << ": malformed reads as +0";
        EXPECT_EQ(stop ? (int)(stop - text.c_str()) : -1, c.length) << c.text;
        EXPECT_EQ(readNumber(text.c_str(), end), c.value) << c.text;
    }
}

TEST(KeyScanner, UnsignedNumbersTakeTheirBaseFromThePrefix) {
    const struct {
        const char* text;
        uint64_t value;
    } cases[] = {
        {"0x00000000DEADBEEF\"", 0xDEADBEEFull},
        {"0XfF", 255},
        {"1234", 1234},
        {"0777", 511},
        {"08", 0},
        {"0x", 0},
        {"-1", UINT64_MAX},
        {"0xFFFFFFFFFFFFFFFF", UINT64_MAX},
        {"0x1FFFFFFFFFFFFFFFF", UINT64_MAX},
        {"99999999999999999999999", UINT64_MAX},
        {"model", 0},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(readUnsigned(text.c_str(), text.c_str() + text.size()), c.value) << c.text;
    }
}

// A conversion stops at the end it is given, even inside a number.
TEST(KeyScanner, ConversionsNeverReadAtOrPastTheEnd) {
    std::string digits = "1234";
    const char* end = digits.c_str() + 2;
    EXPECT_EQ(readInt(digits.c_str(), end), 12);
    EXPECT_EQ(readNumber(digits.c_str(), end), 12.0f);
    EXPECT_EQ(readUnsigned(digits.c_str(), end), 12u);
    std::string hex = "0x1F";
    EXPECT_EQ(readUnsigned(hex.c_str(), hex.c_str() + 2), 0u) << "\"0x\" alone is the 0";
    EXPECT_EQ(readNumber(hex.c_str(), hex.c_str() + 3), 1.0f);
}

// Numbers as the writer writes them (and the digits around 2^24 where reading
// them changes ways) read as the correctly rounded float from_chars gives.
TEST(KeyScanner, WrittenNumbersReadAsTheNearestFloat) {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(-1, 1);
    const float scales[] = {1, 100, 1e4f, 1e5f, 16777.216f, 1e6f, 3e7f, 1e38f};
    for (int round = 0; round < 60000; round++) {
        float v = unit(random) * scales[round % 8];
        char text[64];
        std::to_chars_result w =
            std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, 2 + round % 3);
        *w.ptr = 0;
        float expected = 0;
        std::from_chars(text, w.ptr, expected);
        ASSERT_EQ(readNumber(text, w.ptr), expected) << text;
    }
    for (const char* text : {"16777216", "16777217", "16777.217", "1677721.7", "99999999",
                             "0.16777217", "123456789", "0.000000001"}) {
        float expected = 0;
        std::from_chars(text, text + strlen(text), expected);
        EXPECT_EQ(readNumber(text, text + strlen(text)), expected) << text;
    }
}
