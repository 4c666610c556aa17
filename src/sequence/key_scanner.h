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

// The lookup of a key in a range: a "key" counts only when blanks and a ':'
// follow inside the range (a name or label that spells the key is passed
// over); the result is the first non-blank after the ':', or the range end.
// Null when no "key" counts. The sequence reader's and the clip reader's
// lookups are the same.
const char* findKeySequence(const char* start, const char* end, const char* key);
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

// --- Structure ------------------------------------------------------------------
// p at a '"': the position after the closing quote (a backslash passes over
// the next character); null when the range ends first.
const char* skipString(const char* p, const char* end);
// open at a '{' or '[': the bracket that closes it, strings and nested
// brackets passed over; null when the range ends first, a bracket of the
// other kind closes a level, or the nesting is deeper than 64.
const char* matchingBracket(const char* open, const char* end);
// The keys of the object that opens at open, up to its own '}' or close, on
// its own level only: the members of objects and lists nested in it are not
// its keys. Otherwise as findKeysClip.
void findMemberKeys(const char* open, const char* close, const KeySet& keys, const char** values);

// --- Conversions ----------------------------------------------------------------
// Each reads from p, never at or past end (the end of the text), and skips
// leading white space as the C library does.
// The integer part of a JSON number (optional sign, digits, fraction,
// exponent); 0 when no digit starts it; beyond the int range it saturates.
int readInt(const char* p, const char* end);
// strtod into a float, with where the number ended (null when no number starts
// at p). A number that reads as NaN, as infinite or beyond the float range
// counts as 0, as does no number at all.
const char* readNumberToken(const char* p, const char* end, float* value);
float readNumber(const char* p, const char* end);
// strtoull with base 0: "0x" hexadecimal, a leading 0 octal, else decimal; a
// leading '-' negates; beyond 64 bits it saturates.
uint64_t readUnsigned(const char* p, const char* end);
