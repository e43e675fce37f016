// Text SQL functions that count in UTF-8 characters.
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "dravabp/sqlaccess/ScalarFunctions.h"
#include "dravabp/sqlaccess/Utf8Text.h"

namespace drav {
namespace sqlaccess {

namespace {

// Implements SQL functions that repeat, pad, cut, search, reverse, recase, filter and compare
// text. Each settles NULL arguments first, then reads its texts, and most hand back either a
// copied span of an argument or a buffer from the engine's allocator whose ownership passes to the
// result. Replicate and the pads, whose size depends on a caller's count, check the connection's
// length limit before they allocate. Characters are stepped with NextUtf8Char, but the pads count
// them as the engine's length() does.
const char kDomainError[] = "domain error";

// Sets NULL and returns true when one of the first count arguments is NULL.
bool NullOfAny(sqlite3_context* ctx, sqlite3_value** argv, int count) {
    for (int i = 0; i < count; ++i) {
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
            sqlite3_result_null(ctx);
            return true;
        }
    }
    return false;
}

// The (text, n) arguments of replicate and the pads: NULL for a NULL text,
// "domain error" for a negative n. Returns the text, or null when the result
// is settled (or the engine had no memory for the text).
const unsigned char* TextAndCount(sqlite3_context* ctx, sqlite3_value** argv, uint64_t* n) {
    // Only the text is tested: a NULL count reads as 0, so replicate then gives empty text and the
    // pads return the text unchanged.
    if (NullOfAny(ctx, argv, 1)) return nullptr;
    sqlite3_int64 count = sqlite3_value_int64(argv[1]);
    if (count < 0) {
        sqlite3_result_error(ctx, kDomainError, -1);
        return nullptr;
    }
    *n = static_cast<uint64_t>(count);
    return sqlite3_value_text(argv[0]);
}

const unsigned char* Text(sqlite3_value* v) { return sqlite3_value_text(v); }

// Hands a finished buffer of the engine's allocation to the result.
void SetOwnedText(sqlite3_context* ctx, unsigned char* buffer, uint64_t length) {
    // The engine frees the buffer with sqlite3_free, even when it refuses the result, so callers
    // must not touch it afterwards. The length leaves out the terminator.
    sqlite3_result_text64(ctx, reinterpret_cast<char*>(buffer), length, sqlite3_free, SQLITE_UTF8);
}

void SetTextSpan(sqlite3_context* ctx, const unsigned char* begin, const unsigned char* end) {
    // The span lies inside an argument's value, which the engine owns, so SQLITE_TRANSIENT makes
    // it take a copy before the function returns.
    sqlite3_result_text(ctx, reinterpret_cast<const char*>(begin), static_cast<int>(end - begin), SQLITE_TRANSIENT);
}

// True when a result of count times unit bytes (unit > 0) would exceed the
// connection's length limit; sets the engine's "string or blob too big" error
// then. The product itself is never formed.
bool TooBig(sqlite3_context* ctx, uint64_t count, uint64_t unit) {
    int limit = sqlite3_limit(sqlite3_context_db_handle(ctx), SQLITE_LIMIT_LENGTH, -1);
    // Rounding down keeps the test exact: with a limit of 67,108,864 and 3-byte units, 22,369,621
    // copies pass and 22,369,622 fail.
    if (count <= static_cast<uint64_t>(limit) / unit) return false;
    sqlite3_result_error_toobig(ctx);
    return true;
}

// Buffer of size bytes in the engine's allocation; sets the out-of-memory
// error when there is none.
unsigned char* AllocResult(sqlite3_context* ctx, uint64_t size) {
    unsigned char* buffer = static_cast<unsigned char*>(sqlite3_malloc64(size));
    if (buffer == nullptr) sqlite3_result_error_nomem(ctx);
    return buffer;
}

// Number of characters as the engine's length() counts them.
uint64_t EngineCharCount(const unsigned char* z) {
    uint64_t count = 0;
    while (*z != 0) {
        unsigned char c = *z++;
        // Only a lead byte takes continuation bytes with it, so a stray one counts by itself: the
        // bytes 61 80 count as 2 here but as 1 in CharCount.
        if (c >= 0xC0)
            while ((*z & 0xC0) == 0x80) ++z;
        ++count;
    }
    return count;
}

uint64_t CharCount(const unsigned char* z) {
    uint64_t count = 0;
    for (; *z != 0; z = NextUtf8Char(z)) ++count;
    return count;
}

const unsigned char* SkipChars(const unsigned char* z, int64_t count) {
    // A count of zero or less leaves z where it is, and a count past the end stops at the
    // terminator; LeftStr and RightStr rely on both.
    for (int64_t i = 0; i < count && *z != 0; ++i) z = NextUtf8Char(z);
    return z;
}

enum PadSide { kPadLeft, kPadRight, kPadCenter };

// padl, padr and padc: blanks added up to n characters.
void Pad(sqlite3_context* ctx, sqlite3_value** argv, PadSide side) {
    uint64_t n = 0;
    const unsigned char* text = TextAndCount(ctx, argv, &n);
    if (text == nullptr) return;
    uint64_t bytes = std::strlen(reinterpret_cast<const char*>(text));
    uint64_t length = EngineCharCount(text);
    if (length >= n) {
        SetTextSpan(ctx, text, text + bytes);
        return;
    }
    uint64_t blanks = n - length;
    if (TooBig(ctx, bytes + blanks, 1)) return;
    unsigned char* buffer = AllocResult(ctx, bytes + blanks + 1);
    if (buffer == nullptr) return;
    // With an odd number of blanks, padc puts the extra one on the right: 'ab' padded to 7 gets 2
    // before and 3 after.
    uint64_t before = side == kPadLeft ? blanks : (side == kPadRight ? 0 : blanks / 2);
    std::memset(buffer, ' ', before);
    std::memcpy(buffer + before, text, bytes);
    std::memset(buffer + before + bytes, ' ', blanks - before);
    buffer[bytes + blanks] = 0;
    SetOwnedText(ctx, buffer, bytes + blanks);
}

}  // namespace

void Replicate(sqlite3_context* ctx, int, sqlite3_value** argv) {
    uint64_t n = 0;
    const unsigned char* text = TextAndCount(ctx, argv, &n);
    if (text == nullptr) return;
    // Asked for after sqlite3_value_text, so this is the size of the UTF-8 form.
    uint64_t bytes = static_cast<uint64_t>(sqlite3_value_bytes(argv[0]));
    // Must come before TooBig, which divides by bytes.
    if (n == 0 || bytes == 0) {
        sqlite3_result_text(ctx, "", 0, SQLITE_STATIC);
        return;
    }
    if (TooBig(ctx, n, bytes)) return;
    // Copies end at the text's first NUL, so a value holding one gives the
    // bytes before it once.
    uint64_t prefix = std::strlen(reinterpret_cast<const char*>(text));
    if (prefix < bytes) {
        SetTextSpan(ctx, text, text + prefix);
        return;
    }
    // TooBig has bounded this product, so it cannot overflow.
    uint64_t total = n * bytes;
    unsigned char* buffer = AllocResult(ctx, total + 1);
    if (buffer == nullptr) return;
    // One copy, then the filled part doubles until the whole is filled.
    std::memcpy(buffer, text, bytes);
    for (uint64_t filled = bytes; filled < total;) {
        // The chunk never exceeds the filled part, so source and target do not overlap: 'ab' five
        // times grows to 2, 4, 8, then 10 bytes.
        uint64_t chunk = std::min(filled, total - filled);
        std::memcpy(buffer + filled, buffer, chunk);
        filled += chunk;
    }
    buffer[total] = 0;
    SetOwnedText(ctx, buffer, total);
}

void CharIndex(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (NullOfAny(ctx, argv, 2)) return;
    const unsigned char* pattern = Text(argv[0]);
    const unsigned char* text = Text(argv[1]);
    if (pattern == nullptr || text == nullptr) return;
    int64_t start = 0;
    if (argc == 3) {
        // SQL positions start at 1, the search at 0. Widening before the subtraction keeps the
        // smallest int from overflowing.
        start = static_cast<int64_t>(sqlite3_value_int(argv[2])) - 1;
        if (start < 0) start = 0;
    }
    // Adding 1 turns the -1 of no match into 0. For 'b' in 'abcb' from position 3, start is 2, the
    // search returns 3 and the result is 4.
    sqlite3_result_int64(ctx, FindUtf8Text(text, pattern, start) + 1);
}

void LeftStr(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (NullOfAny(ctx, argv, 2)) return;
    int n = sqlite3_value_int(argv[1]);
    const unsigned char* text = Text(argv[0]);
    if (text == nullptr) return;
    SetTextSpan(ctx, text, SkipChars(text, n));
}

void RightStr(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (NullOfAny(ctx, argv, 2)) return;
    int n = sqlite3_value_int(argv[1]);
    const unsigned char* text = Text(argv[0]);
    if (text == nullptr) return;
    // For 5 characters and n = 2, 3 are skipped. An n above the length makes the count negative
    // and keeps the whole text.
    const unsigned char* rest = SkipChars(text, static_cast<int64_t>(CharCount(text)) - n);
    SetTextSpan(ctx, rest, rest + std::strlen(reinterpret_cast<const char*>(rest)));
}

void Reverse(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (NullOfAny(ctx, argv, 1)) return;
    const unsigned char* text = Text(argv[0]);
    if (text == nullptr) return;
    size_t bytes = std::strlen(reinterpret_cast<const char*>(text));
    unsigned char* buffer = AllocResult(ctx, bytes + 1);
    if (buffer == nullptr) return;
    unsigned char* out = buffer + bytes;
    for (const unsigned char* p = text; *p != 0;) {
        const unsigned char* next = NextUtf8Char(p);
        // Filling from the back reverses the characters but keeps the byte order inside each: for
        // 'aé', 'a' lands at offset 2 and the two bytes of 'é' at 0 and 1.
        out -= next - p;
        std::memcpy(out, p, next - p);
        p = next;
    }
    buffer[bytes] = 0;
    SetOwnedText(ctx, buffer, bytes);
}

void Proper(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (NullOfAny(ctx, argv, 1)) return;
    const unsigned char* text = Text(argv[0]);
    if (text == nullptr) return;
    unsigned char* copy = reinterpret_cast<unsigned char*>(DupSqlText(reinterpret_cast<const char*>(text)));
    if (copy == nullptr) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    bool wordStart = true;
    unsigned char* p = copy;
    for (; *p != 0; ++p) {
        // Only a blank or tab starts a new word, so "o'neil-smith jones" becomes "O'neil-smith
        // Jones". Bytes above 7F pass through unchanged.
        if (*p == ' ' || *p == '\t') {
            wordStart = true;
        } else {
            *p = wordStart ? AsciiUpper(*p) : AsciiLower(*p);
            wordStart = false;
        }
    }
    SetOwnedText(ctx, copy, static_cast<uint64_t>(p - copy));
}

void PadLeft(sqlite3_context* ctx, int, sqlite3_value** argv) { Pad(ctx, argv, kPadLeft); }
void PadRight(sqlite3_context* ctx, int, sqlite3_value** argv) { Pad(ctx, argv, kPadRight); }
void PadCenter(sqlite3_context* ctx, int, sqlite3_value** argv) { Pad(ctx, argv, kPadCenter); }

void StrFilter(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (NullOfAny(ctx, argv, 2)) return;
    const unsigned char* text = Text(argv[0]);
    const unsigned char* set = Text(argv[1]);
    if (text == nullptr || set == nullptr) return;
    uint64_t capacity = std::strlen(reinterpret_cast<const char*>(text)) + 1;
    unsigned char* buffer = AllocResult(ctx, capacity);
    if (buffer == nullptr) return;
    uint64_t length = 0;
    for (const unsigned char* t = text; *t != 0; t = NextUtf8Char(t)) {
        uint32_t c = ReadUtf8Char(t);
        const unsigned char* s = set;
        while (*s != 0 && ReadUtf8Char(s) != c) s = NextUtf8Char(s);
        if (*s == 0) continue;
        // The bytes come from the set, not the text, and the sizes can differ: a stray byte 80 in
        // the text matches a 3-byte U+FFFD in the set, so the output can outgrow the first
        // capacity.
        uint64_t size = static_cast<uint64_t>(NextUtf8Char(s) - s);
        if (length + size + 1 > capacity) {
            capacity = 2 * (length + size + 1);
            unsigned char* grown = static_cast<unsigned char*>(sqlite3_realloc64(buffer, capacity));
            if (grown == nullptr) {
                // A failed realloc leaves the old buffer allocated, so it is freed here.
                sqlite3_free(buffer);
                sqlite3_result_error_nomem(ctx);
                return;
            }
            buffer = grown;
        }
        std::memcpy(buffer + length, s, size);
        length += size;
    }
    buffer[length] = 0;
    SetOwnedText(ctx, buffer, length);
}

void Difference(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (NullOfAny(ctx, argv, 2)) return;
    const unsigned char* a = Text(argv[0]);
    const unsigned char* b = Text(argv[1]);
    if (a == nullptr || b == nullptr) return;
    char codeA[5];
    char codeB[5];
    SoundCode(a, codeA);
    SoundCode(b, codeB);
    int same = 0;
    for (int i = 0; i < 4; ++i)
        if (codeA[i] == codeB[i]) ++same;
    // The score runs from 0 to 4. Two texts without a letter both code as ?000 and so score 4.
    sqlite3_result_int(ctx, same);
}

}  // namespace sqlaccess
}  // namespace drav
