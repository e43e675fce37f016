// UTF-8 decoding, text search and sound codes for the text SQL functions.
#include "dravabp/sqlaccess/Utf8Text.h"

#include <sqlite3.h>

#include <cstring>

namespace drav {
namespace sqlaccess {

namespace {

// Decodes, steps through, searches and sound-codes NUL-terminated UTF-8 text for the SQL
// functions. The search compares with ReadUtf8Char and moves with NextUtf8Char; the two work
// independently, so a sequence that reads as U+FFFD is still stepped over by the bytes it really
// has.
const uint32_t kReplacementChar = 0xFFFD;

// Trailing-byte count of a lead byte, or -1 when it cannot start a character.
int TrailingBytes(unsigned char b) {
    if (b < 0x80) return 0;
    if (b < 0xC0) return -1;
    if (b < 0xE0) return 1;
    if (b < 0xF0) return 2;
    if (b < 0xF8) return 3;
    return -1;
}

// Marker bits of the lead byte and of t continuation bytes, and the smallest
// value that needs t trailing bytes.
const uint32_t kMarker[4] = {0, 0x3080, 0xE2080, 0x3C82080};
// A smaller decoded value is an overlong form: C0 80 decodes to 0, below 80 hex, and reads as
// U+FFFD.
const uint32_t kSmallest[4] = {0, 0x80, 0x800, 0x10000};

// Sound-code digit of each 7-bit value.
char SoundDigit(unsigned char b) {
    switch (AsciiUpper(b & 0x7F)) {
    case 'B': case 'F': case 'P': case 'V':
        return 1;
    case 'C': case 'G': case 'J': case 'K': case 'Q': case 'S': case 'X': case 'Z':
        return 2;
    case 'D': case 'T':
        return 3;
    case 'L':
        return 4;
    case 'M': case 'N':
        return 5;
    case 'R':
        return 6;
    // Digit 0 marks bytes that SoundCode leaves out, such as vowels, H, W and Y.
    default:
        return 0;
    }
}

}  // namespace

uint32_t ReadUtf8Char(const unsigned char* p) {
    unsigned char b = p[0];
    int t = TrailingBytes(b);
    if (t < 0) return kReplacementChar;
    if (t == 0) return b;
    uint32_t value = b;
    for (int i = 1; i <= t; ++i) {
        // Checked before a further byte is read, so a cut sequence never leads past the
        // terminator.
        if (p[i] == 0) return kReplacementChar;
        value = value * 64 + p[i];
    }
    // The marker bits were summed in with the value and come off at once: C3 A9 gives 3169 hex,
    // less 3080 leaves E9, 'é'.
    value -= kMarker[t];
    if (value < kSmallest[t]) return kReplacementChar;
    if (value >= 0xD800 && value <= 0xDFFF) return kReplacementChar;
    if (value == 0xFFFE || value == 0xFFFF) return kReplacementChar;
    return value;
}

const unsigned char* NextUtf8Char(const unsigned char* p) {
    if (*p == 0) return p;
    ++p;
    while ((*p & 0xC0) == 0x80) ++p;
    return p;
}

int64_t FindUtf8Text(const unsigned char* text, const unsigned char* pattern, int64_t start) {
    if (pattern[0] == 0) return -1;
    for (int64_t skipped = 0; skipped < start && *text != 0; ++skipped) text = NextUtf8Char(text);
    for (int64_t i = 0;; ++i) {
        if (*text == 0) return -1;
        const unsigned char* t = text;
        const unsigned char* p = pattern;
        // At the end of text ReadUtf8Char gives 0, which no pattern character before its
        // terminator does, so the comparison stops there.
        while (*p != 0 && ReadUtf8Char(t) == ReadUtf8Char(p)) {
            t = NextUtf8Char(t);
            p = NextUtf8Char(p);
        }
        if (*p == 0) return start + i;
        text = NextUtf8Char(text);
    }
}

void SoundCode(const unsigned char* text, char out[5]) {
    while (*text != 0 && !IsAsciiLetter(*text)) ++text;
    if (*text == 0) {
        std::memcpy(out, "?000", 5);
        return;
    }
    int length = 0;
    out[length++] = static_cast<char>(AsciiUpper(*text));
    for (; *text != 0 && length < 4; ++text) {
        char digit = SoundDigit(*text);
        if (digit != 0) out[length++] = static_cast<char>('0' + digit);
    }
    while (length < 4) out[length++] = '0';
    out[4] = '\0';
}

char* DupSqlText(const char* text) {
    size_t size = std::strlen(text) + 1;
    // Proper hands this copy to a result that releases it with sqlite3_free, so it must come from
    // the engine's allocator.
    char* copy = static_cast<char*>(sqlite3_malloc64(size));
    if (copy != nullptr) std::memcpy(copy, text, size);
    return copy;
}

}  // namespace sqlaccess
}  // namespace drav
