// The key scanner of the sequence files. Pure functions over text; any thread.
// A key is matched as the pattern "key" (quotes included), byte for byte.
#include "sequence/key_scanner.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

const char* skipBlanks(const char* p, const char* end) {
    while (p < end && isBlank(*p)) p++;
    return p;
}

// --- One key --------------------------------------------------------------------

// Keys are a few characters long: a loop beats a call.
static bool sameText(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; i++)
        if (a[i] != b[i]) return false;
    return true;
}

// The quoted key in a buffer of 40 bytes, as the lookups build it; 0 when the
// key does not fit.
static size_t quotedKey(const char* key, char (&pattern)[40]) {
    size_t n = strlen(key);
    if (n + 2 > sizeof pattern) return 0;
    pattern[0] = '"';
    memcpy(pattern + 1, key, n);
    pattern[n + 1] = '"';
    return n + 2;
}

// The first place of the pattern. The key's last character is looked for
// with memchr, which goes through a long pose list many bytes at a time.
static const char* findPattern(const char* start, const char* end, const char* pattern,
                               size_t n) {
    if (end - start < (std::ptrdiff_t)n) return nullptr;
    const char mark = pattern[n - 2];
    const char* last = end - 1;  // the pattern's closing quote must fit before end
    for (const char* p = start + n - 2; p < last; p++) {
        p = (const char*)memchr(p, mark, (size_t)(last - p));
        if (!p) return nullptr;
        if (sameText(p - (n - 2), pattern, n)) return p - (n - 2);
    }
    return nullptr;
}

// The clip reader stays inside the range; null when no ':' follows.
static const char* valueAfterClip(const char* p, const char* end) {
    p = skipBlanks(p, end);
    if (p >= end || *p != ':') return nullptr;
    return skipBlanks(p + 1, end);
}

const char* findKeyClip(const char* start, const char* end, const char* key) {
    char pattern[40];
    size_t n = quotedKey(key, pattern);
    if (n == 0) return nullptr;
    for (const char* from = start;;) {
        const char* match = findPattern(from, end, pattern, n);
        if (!match) return nullptr;
        if (const char* value = valueAfterClip(match + n, end)) return value;
        from = match + n;
    }
}

// A key is a key only where a ':' follows it: a name or label that spells a
// key is a value and is passed over.
const char* findKeySequence(const char* start, const char* end, const char* key) {
    return findKeyClip(start, end, key);
}

// --- Keys of one object -----------------------------------------------------------
// A key has no quote in it, so "key" matches exactly where two quotes in a row
// enclose the key's text: one walk over the object's quotes finds every key.

KeySet makeKeySet(const char* const* names, int count) {
    assert(count <= kMaxKeys);
    KeySet keys{names, count, {}, 0};
    for (int i = 0; i < count; i++) {
        size_t n = strlen(names[i]);
        assert(n > 0 && n < 32);
        keys.length[i] = (uint8_t)n;
        keys.lengths |= 1u << n;
    }
    return keys;
}

// Which key the text between two quotes spells, or -1. Most such texts (the
// values between two keys) have no key's length. The key after the last one
// found is tried first: a written object has its keys in order.
static int keyIndex(const KeySet& keys, const char* text, size_t n, int next) {
    if (n >= 32 || !(keys.lengths >> n & 1)) return -1;
    if (next < keys.count && keys.length[next] == n && sameText(text, keys.names[next], n))
        return next;
    for (int i = 0; i < keys.count; i++)
        if (keys.length[i] == n && sameText(text, keys.names[i], n)) return i;
    return -1;
}

// Quotes stand a few characters apart in an object, too close for memchr to
// pay: eight bytes are tested at a time, the first quote among them found by
// its bit (little-endian load).
static const char* nextQuote(const char* p, const char* end) {
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the first byte is the lowest");
    constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
    constexpr uint64_t kQuotes = kOnes * (unsigned char)'"';
    while (end - p >= 8) {
        uint64_t v;
        memcpy(&v, p, 8);
        v ^= kQuotes;  // a quote's byte is now 0
        uint64_t zeros = (v - kOnes) & ~v & kHighs;
        if (zeros) return p + (__builtin_ctzll(zeros) >> 3);
        p += 8;
    }
    while (p < end && *p != '"') p++;
    return p < end ? p : nullptr;
}

void findKeysClip(const char* start, const char* end, const KeySet& keys, const char** values) {
    std::fill(values, values + keys.count, nullptr);
    // A match that did not count moves its key's search past it, closing quote
    // included.
    const char* passed[kMaxKeys] = {};
    int left = keys.count, next = 0;
    for (const char* open = nextQuote(start, end); open && left > 0;) {
        const char* close = nextQuote(open + 1, end);
        if (!close) break;
        int k = keyIndex(keys, open + 1, (size_t)(close - open - 1), next);
        if (k >= 0 && !values[k] && open != passed[k]) {
            if (const char* value = valueAfterClip(close + 1, end)) {
                values[k] = value;
                left--;
                next = k + 1;
            } else {
                passed[k] = close;
            }
        }
        open = close;
    }
}

void findKeysSequence(const char* start, const char* end, const KeySet& keys,
                      const char** values) {
    findKeysClip(start, end, keys, values);
}

// --- Structure ----------------------------------------------------------------------

// Which bytes a walk over a text's structure stops at; any other it passes
// over many at a time.
struct ByteSet {
    bool has[256];
};

static constexpr ByteSet byteSet(const char* bytes) {
    ByteSet set{};
    for (const char* b = bytes; *b; b++) set.has[(unsigned char)*b] = true;
    return set;
}

static constexpr ByteSet kInString = byteSet("\"\\");
static constexpr ByteSet kStructure = byteSet("\"{}[]");

static const char* skipTo(const char* p, const char* end, const ByteSet& stops) {
    while (p < end && !stops.has[(unsigned char)*p]) p++;
    return p;
}

const char* skipString(const char* p, const char* end) {
    for (p++;; p++) {
        p = skipTo(p, end, kInString);
        if (p >= end) return nullptr;
        if (*p == '"') return p + 1;
        if (p + 1 < end) p++;  // the escaped character
    }
}

const char* matchingBracket(const char* open, const char* end) {
    // One count serves both kinds: a bracket of the other kind that would close
    // a level leaves the text unbalanced, and the answer is none.
    char closers[64];
    size_t depth = 0;
    for (const char* p = open;;) {
        p = skipTo(p, end, kStructure);
        if (p >= end) return nullptr;
        char c = *p;
        if (c == '"') {
            p = skipString(p, end);
            if (!p) return nullptr;
            continue;
        }
        if (c == '{' || c == '[') {
            if (depth == sizeof closers) return nullptr;  // deeper than any file of ours
            closers[depth++] = c == '{' ? '}' : ']';
        } else {
            if (depth == 0 || closers[depth - 1] != c) return nullptr;
            if (--depth == 0) return p;
        }
        p++;
    }
}

void findMemberKeys(const char* open, const char* close, const KeySet& keys,
                    const char** values) {
    std::fill(values, values + keys.count, nullptr);
    int left = keys.count, next = 0, depth = 0;
    for (const char* p = open + 1; left > 0;) {
        p = skipTo(p, close, kStructure);
        if (p >= close) return;
        char c = *p;
        if (c == '"') {
            const char* after = skipString(p, close);
            if (!after) return;
            if (depth == 0) {
                int k = keyIndex(keys, p + 1, (size_t)(after - p - 2), next);
                if (k >= 0 && !values[k]) {
                    if (const char* value = valueAfterClip(after, close)) {
                        values[k] = value;
                        left--;
                        next = k + 1;
                    }
                }
            }
            p = after;
            continue;
        }
        if (c == '{' || c == '[') {
            depth++;
        } else if (depth > 0) {
            depth--;
        } else if (c == '}') {
            return;  // the object's own end
        }
        p++;
    }
}

// --- Conversions --------------------------------------------------------------------

static bool isSpace(char c) { return isBlank(c) || c == '\v' || c == '\f'; }

static const char* skipSpace(const char* p, const char* end) {
    while (p < end && isSpace(*p)) p++;
    return p;
}

static bool isDigit(char c) { return (unsigned char)(c - '0') < 10; }

// A JSON number's integer part: digits, then an optional fraction and
// exponent, as other tools write them ("1E2" is 100, "2.9" is 2).
int readInt(const char* p, const char* end) {
    p = skipSpace(p, end);
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    const char* start = p;
    while (p < end && isDigit(*p)) p++;
    if (p == start) return 0;
    const char* digitsEnd = p;
    bool shrinks = false;  // a negative exponent: out of range means too small
    if (p < end && *p == '.') {
        p++;
        while (p < end && isDigit(*p)) p++;
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
        const char* e = p + 1;
        if (e < end && (*e == '+' || *e == '-')) shrinks = *e++ == '-';
        if (e < end && isDigit(*e)) {
            for (p = e; p < end && isDigit(*p);) p++;
        }
    }
    double v = 0;
    std::from_chars_result r = std::from_chars(start, p, v, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) v = shrinks ? 0 : 1e300;
    else if (r.ec != std::errc()) std::from_chars(start, digitsEnd, v);
    if (negative) v = -v;
    if (!(v > (double)INT_MIN - 1)) return INT_MIN;
    if (!(v < (double)INT_MAX + 1)) return INT_MAX;
    return (int)v;  // toward zero
}

static int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

// "0x" starts a hexadecimal number only when a hexadecimal digit or a point follows.
static bool hexPrefix(const char* p, const char* end) {
    return end - p >= 3 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') &&
           (digitValue(p[2]) < 16 || p[2] == '.');
}

// Numbers as the writer writes them: digits, a point and digits, at most 8
// digits in all and a value of at most 2^24 before the point moves. Both the
// digits and the power of ten are then exact floats, and one division rounds
// them correctly, as from_chars would. Null for any other number (digits
// beyond the eighth wrap around here, but such a number is not taken).
static const char* readPlainDecimal(const char* p, const char* end, float* value) {
    static const float kPowersOfTen[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f};
    const char* start = p;
    uint32_t digits = 0;
    for (; p < end && isDigit(*p); p++) digits = digits * 10 + (uint32_t)(*p - '0');
    std::ptrdiff_t count = p - start, decimals = 0;
    if (p < end && *p == '.') {
        const char* point = p++;
        for (; p < end && isDigit(*p); p++) digits = digits * 10 + (uint32_t)(*p - '0');
        decimals = p - point - 1;
        count += decimals;
    }
    bool exponent = p < end && (*p == 'e' || *p == 'E');
    if (count == 0 || count > 8 || exponent || digits > (1u << 24)) return nullptr;
    *value = (float)digits / kPowersOfTen[decimals];
    return p;
}

const char* readNumberToken(const char* p, const char* end, float* value) {
    *value = 0;
    p = skipSpace(p, end);
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    if (p >= end || *p == '+' || *p == '-') return nullptr;  // from_chars would take a sign here
    float v = 0;
    std::from_chars_result r;
    if (hexPrefix(p, end)) {
        r = std::from_chars(p + 2, end, v, std::chars_format::hex);
        if (r.ec == std::errc::invalid_argument) r = {p + 1, std::errc()};  // "0x." is the 0
    } else if (const char* stop = readPlainDecimal(p, end, &v)) {
        r = {stop, std::errc()};
    } else {
        r = std::from_chars(p, end, v);
    }
    if (r.ec == std::errc::invalid_argument) return nullptr;
    if (r.ec == std::errc() && std::isfinite(v)) *value = negative ? -v : v;
    return r.ptr;
}

float readNumber(const char* p, const char* end) {
    float v;
    readNumberToken(p, end, &v);
    return v;
}

uint64_t readUnsigned(const char* p, const char* end) {
    p = skipSpace(p, end);
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    int base = 10;
    if (hexPrefix(p, end) && p[2] != '.') {
        base = 16;
        p += 2;
    } else if (p < end && *p == '0') {
        base = 8;
    }
    uint64_t v = 0;
    bool beyond = false;
    for (; p < end; p++) {
        int d = digitValue(*p);
        if (d >= base) break;
        if (v > (UINT64_MAX - (uint64_t)d) / (uint64_t)base) beyond = true;
        else v = v * (uint64_t)base + (uint64_t)d;
    }
    if (beyond) return UINT64_MAX;
    return negative ? 0 - v : v;
}
