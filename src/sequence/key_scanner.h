// The key scanner of the sequence files: quoted keys looked up in a range of a
// NUL-terminated text, and the values after them converted as the C library's
// atoi, atof and strtoull would, without a tree, value types or errors.
// Pure functions over text; any thread.
#pragma once

#include <cstdint>

// A range is [start, end) inside a text whose character at its own end is a
// NUL. Blanks are space, tab, carriage return and line feed.
bool isBlank(char c);
const char* skipBlanks(const char* p, const char* end);

// The sequence reader's lookup: the first "key" wholly inside the range
// decides. After it and any blanks, a ':' and more blanks are passed over;
// the result is the next character, or that character itself when it is not
// a ':'. Null when the range holds no "key".
const char* findKeySequence(const char* start, const char* end, const char* key);
// The clip reader's lookup: a "key" counts only when blanks and a ':' follow
// inside the range; the result is the first non-blank after the ':', or the
// range end. Null when no "key" counts.
const char* findKeyClip(const char* start, const char* end, const char* key);

// Several keys of one object found in one pass over its quotes, with the same
// result for each key as its own lookup above. Keys are at most 31 characters
// and at most kMaxKeys; values[i] gets the result for keys[i].
constexpr int kMaxKeys = 24;
struct KeySet {
    const char* const* names;
    int count;
    uint8_t length[kMaxKeys];
    uint32_t lengths;  // bit n set: some key has n characters
};
KeySet makeKeySet(const char* const* names, int count);
void findKeysSequence(const char* start, const char* end, const KeySet& keys,
                      const char** values);
void findKeysClip(const char* start, const char* end, const KeySet& keys, const char** values);

// --- Conversions ----------------------------------------------------------------
// Each reads from p, never at or past end (the end of the text), and skips
// leading white space as the C library does.
// atoi: optional sign and decimal digits; beyond the int range it saturates.
int readInt(const char* p, const char* end);
// strtod into a float, with where the number ended (null when no number starts
// at p). A number that reads as NaN, as infinite or beyond the float range
// counts as 0, as does no number at all.
const char* readNumberToken(const char* p, const char* end, float* value);
float readNumber(const char* p, const char* end);
// strtoull with base 0: "0x" hexadecimal, a leading 0 octal, else decimal; a
// leading '-' negates; beyond 64 bits it saturates.
uint64_t readUnsigned(const char* p, const char* end);
