// Text conversions of the library. Dialogs, the patient record and the
// host's texts are UTF-16 (WideText); the recorder's blocks and the XML files
// hold UTF-8; paths handed to the XML library are in the ANSI code page (on
// Linux: UTF-8). Functions that return a buffer allocate it with new[]; the
// caller frees it with delete[].
//
// UTF-8 is standard: a surrogate pair becomes one 4-byte sequence, a lone
// surrogate becomes U+FFFD (EF BF BD); on decoding, each malformed byte
// becomes U+FFFD.
#ifndef PEXOLIN_BASE_TEXTHELPERS_H
#define PEXOLIN_BASE_TEXTHELPERS_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace pexolin {

// The library's wide text: UTF-16 code units.
using WideText = std::u16string;

// UTF-8 of count code units; the byte count (without the terminator) is
// stored where asked. Never null.
char* Utf16ToUtf8(int count, const char16_t* units, int* byteCount);
// Writes the UTF-8 form of one code point (below 0x110000, no surrogate)
// into out (at least 6 bytes). The bytes written: 0 for values below 0x80,
// surrogates and values above U+10FFFF.
int EncodeUtf8Char(uint32_t code, uint8_t* out);
// Zero-terminated UTF-16 of count UTF-8 bytes, or null when it gives no
// text (count of 0 or less).
char16_t* Utf8ToUtf16(const char* bytes, int count);
// The wide text of a zero-terminated UTF-8 text; empty for null or "".
WideText Utf8ToCString(const char* text);
// The wide text of at most width bytes of UTF-8: up to the first zero or
// the width, whichever comes first (for fixed fields that may lack a zero).
WideText Utf8FieldToText(const char* field, size_t width);
// std::string UTF-8 of a wide text (the same rules as Utf16ToUtf8).
std::string ToUtf8(const WideText& text);
// Length in bytes of the longest prefix of text (length bytes) that ends
// on a character boundary and is at most limit bytes.
size_t Utf8BoundaryCut(const char* text, size_t length, size_t limit);

// "%d" of value, or "%02X" when hexadecimal.
WideText IntToText(int32_t value, bool hexadecimal);
// 16 upper-case hexadecimal digits of 8 bytes, in byte order.
WideText BytesToHex(const uint8_t* bytes);
// The text in the ANSI code page, zero-filled; the byte count stored where
// asked includes the terminator. Never null.
char* ToAnsi(const WideText& text, int* byteCount);

// Host boundary: a host's wide text (wchar_t: UTF-16 on Windows, UTF-32 on
// Linux) to the library's WideText and back. A null text gives "".
WideText FromHostText(const wchar_t* text);
std::wstring ToHostText(const WideText& text);

}  // namespace pexolin

#endif
