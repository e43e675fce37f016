// Character-level helpers of the text SQL functions: UTF-8 reading, search,
// sound codes and copies in the engine's allocation.
#ifndef DRAVABP_SQLACCESS_UTF8TEXT_H
#define DRAVABP_SQLACCESS_UTF8TEXT_H

#include <cstdint>

namespace drav {
namespace sqlaccess {

// Value of the character that starts at p in a NUL-terminated text; 0 at the
// terminator, U+FFFD for a malformed, overlong, surrogate or cut sequence.
uint32_t ReadUtf8Char(const unsigned char* p);

// Start of the character after the one at p: one byte on, then past every
// continuation byte (10xxxxxx). Never moves past the terminator.
const unsigned char* NextUtf8Char(const unsigned char* p);

// 0-based character position of the first occurrence of pattern in text at or
// after character start, or -1 (also for an empty pattern).
int64_t FindUtf8Text(const unsigned char* text, const unsigned char* pattern, int64_t start);

// The four-character sound code of text and its terminator in out.
void SoundCode(const unsigned char* text, char out[5]);

// Copy of text with its terminator in the engine's allocation, or null when
// the allocation fails.
char* DupSqlText(const char* text);

// Character tests and case mapping of the C locale (ASCII letters only).
inline bool IsAsciiLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline unsigned char AsciiUpper(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c; }
inline unsigned char AsciiLower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

}  // namespace sqlaccess
}  // namespace drav

#endif
