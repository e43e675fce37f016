// UTF-16 and UTF-8 conversions, the device-information numbers as text and
// the host's wide texts.
#include "pexolin/base/TextHelpers.h"

#include <cstdio>
#include <cstring>
#include <cwchar>

#include "pexolin/platform/AnsiText.h"

namespace pexolin {

namespace {

// Converts text between UTF-16, UTF-8, the platform's ANSI form and wchar_t, and writes numbers
// and bytes as text. Encoding runs EncodeUnits twice, once to count and once to write, with
// NextCodePoint joining surrogate pairs. Decoding takes one sequence at a time from DecodeSequence
// and appends it through AppendUtf16. Malformed UTF-8 and lone surrogates met on these paths
// become U+FFFD instead of stopping the conversion. Raw buffers handed out come from new[], and
// the caller releases them with delete[].
constexpr uint32_t kReplacement = 0xFFFD;

bool IsHighSurrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The code point that starts at units[i] (a pair counts as one; a lone
// surrogate is U+FFFD), and how many units it took.
uint32_t NextCodePoint(const char16_t* units, int count, int i, int& taken) {
    const uint32_t u = units[i];
    taken = 1;
    if (IsHighSurrogate(u)) {
        // The bound is tested before the next unit is read, so a high surrogate at the very end
        // counts as lone. As a pair, D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
        if (i + 1 < count && IsLowSurrogate(units[i + 1])) {
            taken = 2;
            return 0x10000 + ((u - 0xD800) << 10) + (static_cast<uint32_t>(units[i + 1]) - 0xDC00);
        }
        return kReplacement;
    }
    if (IsLowSurrogate(u)) return kReplacement;
    return u;
}

// Appends the UTF-8 of count units to out (out may be null: only counts).
size_t EncodeUnits(const char16_t* units, int count, char* out) {
    size_t bytes = 0;
    for (int i = 0; i < count;) {
        int taken = 1;
        const uint32_t code = NextCodePoint(units, count, i, taken);
        i += taken;
        // ASCII has to be handled here, because EncodeUtf8Char returns 0 for codes below 0x80.
        if (code < 0x80) {
            if (out) out[bytes] = static_cast<char>(code);
            ++bytes;
            continue;
        }
        uint8_t seq[6];
        const int n = EncodeUtf8Char(code, seq);
        // Counting and writing share this path, so the size from the first pass always fits the
        // second.
        if (out) std::memcpy(out + bytes, seq, static_cast<size_t>(n));
        bytes += static_cast<size_t>(n);
    }
    return bytes;
}

// Length of the well-formed UTF-8 sequence at text[i], or 0 when the byte
// there does not start one; the code point is stored in code.
int DecodeSequence(const uint8_t* text, size_t length, size_t i, uint32_t& code) {
    const uint8_t b0 = text[i];
    int n = 0;
    uint32_t min = 0;
    if (b0 < 0x80) {
        code = b0;
        // The lead bytes C0, C1 and F5 to FF match no branch below, as they cannot start
        // well-formed UTF-8.
        return 1;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2, code = b0 & 0x1F, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3, code = b0 & 0x0F, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4, code = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is refused before its missing bytes are read.
    if (i + static_cast<size_t>(n) > length) return 0;
    for (int k = 1; k < n; ++k) {
        const uint8_t b = text[i + static_cast<size_t>(k)];
        if ((b & 0xC0) != 0x80) return 0;
        code = (code << 6) | (b & 0x3F);
    }
    // The minimum rejects overlong forms: E0 80 80 decodes to 0, below 0x800. Encoded surrogates
    // such as ED A0 80 (D800) are refused too.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return n;
}

// Appends one code point as one UTF-16 unit or a surrogate pair.
void AppendUtf16(std::u16string& out, uint32_t code) {
    if (code >= 0x10000) {
        // U+1F600 leaves 0xF600, whose upper ten bits 0x3D and lower ten bits 0x200 give D83D
        // DE00.
        code -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(code));
    }
}

}  // namespace

int EncodeUtf8Char(uint32_t code, uint8_t* out) {
    // Returns 0 and leaves out untouched for ASCII, surrogates and codes past U+10FFFF; otherwise
    // out needs room for up to four bytes.
    if (code < 0x80 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    if (code < 0x800) {
        out[0] = static_cast<uint8_t>(0xC0 | (code >> 6));
        out[1] = static_cast<uint8_t>(0x80 | (code & 0x3F));
        return 2;
    }
    if (code < 0x10000) {
        // For example, U+20AC becomes E2 82 AC.
        out[0] = static_cast<uint8_t>(0xE0 | (code >> 12));
        out[1] = static_cast<uint8_t>(0x80 | ((code >> 6) & 0x3F));
        out[2] = static_cast<uint8_t>(0x80 | (code & 0x3F));
        return 3;
    }
    out[0] = static_cast<uint8_t>(0xF0 | (code >> 18));
    out[1] = static_cast<uint8_t>(0x80 | ((code >> 12) & 0x3F));
    out[2] = static_cast<uint8_t>(0x80 | ((code >> 6) & 0x3F));
    out[3] = static_cast<uint8_t>(0x80 | (code & 0x3F));
    return 4;
}

char* Utf16ToUtf8(int count, const char16_t* units, int* byteCount) {
    // Null or negative input still yields an allocated, empty, terminated string, so the result is
    // never null.
    if (count < 0 || !units) count = 0;
    const size_t bytes = EncodeUnits(units, count, nullptr);
    char* out = new char[bytes + 1];
    EncodeUnits(units, count, out);
    out[bytes] = '\0';
    // The count leaves out the terminator, unlike the one ToAnsi reports.
    if (byteCount) *byteCount = static_cast<int>(bytes);
    return out;
}

std::string ToUtf8(const WideText& text) {
    const int count = static_cast<int>(text.size());
    std::string out(EncodeUnits(text.data(), count, nullptr), '\0');
    EncodeUnits(text.data(), count, &out[0]);
    return out;
}

char16_t* Utf8ToUtf16(const char* bytes, int count) {
    // Empty input gives null, not an empty buffer; Utf8FieldToText checks for it.
    if (!bytes || count <= 0) return nullptr;
    const uint8_t* text = reinterpret_cast<const uint8_t*>(bytes);
    const size_t length = static_cast<size_t>(count);
    std::u16string out;
    // Enough for any input, as no sequence yields more UTF-16 units than it has bytes.
    out.reserve(length);
    for (size_t i = 0; i < length;) {
        uint32_t code = 0;
        const int n = DecodeSequence(text, length, i, code);
        if (n == 0) {
            out.push_back(static_cast<char16_t>(kReplacement));
            // Skips just the one bad byte, so decoding resumes at once: E2 41 gives U+FFFD and
            // then "A".
            ++i;
            continue;
        }
        i += static_cast<size_t>(n);
        AppendUtf16(out, code);
    }
    char16_t* result = new char16_t[out.size() + 1];
    std::memcpy(result, out.data(), out.size() * sizeof(char16_t));
    result[out.size()] = 0;
    return result;
}

WideText Utf8ToCString(const char* text) {
    if (!text) return WideText();
    return Utf8FieldToText(text, std::strlen(text));
}

WideText Utf8FieldToText(const char* field, size_t width) {
    if (!field) return WideText();
    // The search stays within width, so a field filled to its last byte needs no terminator.
    const void* zero = std::memchr(field, 0, width);
    const size_t length = zero ? static_cast<size_t>(static_cast<const char*>(zero) - field) : width;
    if (length == 0) return WideText();
    char16_t* units = Utf8ToUtf16(field, static_cast<int>(length));
    if (!units) return WideText();
    WideText result(units);
    delete[] units;
    return result;
}

size_t Utf8BoundaryCut(const char* text, size_t length, size_t limit) {
    if (length <= limit) return length;
    // Step back over the continuation bytes (at most three) of the character
    // that spans the cut; that character is left out whole. Bytes that are
    // no UTF-8 are cut where the limit falls.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text);
    // Reading the byte at the limit is allowed because length is larger here. With two three-byte
    // characters and a limit of 4, byte 4 is a continuation byte, so the cut moves back to 3 and
    // keeps one character.
    size_t cut = limit;
    while (cut > 0 && limit - cut < 3 && (bytes[cut] & 0xC0) == 0x80) --cut;
    return (bytes[cut] & 0xC0) == 0x80 ? limit : cut;
}

WideText IntToText(int32_t value, bool hexadecimal) {
    char buffer[16];
    if (hexadecimal) {
        // Pads to at least two digits, so 10 gives "0A"; a negative value prints as its unsigned
        // form, -1 as "FFFFFFFF".
        std::snprintf(buffer, sizeof buffer, "%02X", static_cast<unsigned>(value));
    } else {
        std::snprintf(buffer, sizeof buffer, "%d", value);
    }
    return WideText(buffer, buffer + std::strlen(buffer));
}

WideText BytesToHex(const uint8_t* bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    WideText out;
    // Reads exactly eight bytes, which the caller must supply, and gives 16 digits, high half
    // first.
    for (int i = 0; i < 8; ++i) {
        out.push_back(static_cast<char16_t>(kDigits[bytes[i] >> 4]));
        out.push_back(static_cast<char16_t>(kDigits[bytes[i] & 0x0F]));
    }
    return out;
}

char* ToAnsi(const WideText& text, int* byteCount) {
    const std::string ansi = platform::Utf16ToAnsi(text);
    const size_t length = ansi.size() + 1;  // with the terminator
    // The trailing parentheses zero the buffer, which is what terminates the text; the copy below
    // brings no zero of its own.
    char* out = new char[length + 1]();
    std::memcpy(out, ansi.data(), ansi.size());
    if (byteCount) *byteCount = static_cast<int>(length);
    return out;
}

WideText FromHostText(const wchar_t* text) {
    WideText out;
    if (!text) return out;
#if WCHAR_MAX <= 0xFFFF
    // With 16-bit wchar_t the units are copied one by one, so surrogates pass through unchanged.
    for (; *text; ++text) out.push_back(static_cast<char16_t>(*text));
#else
    for (; *text; ++text) {
        uint32_t code = static_cast<uint32_t>(*text);
        // Checked here because AppendUtf16 does not test its code.
        if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = kReplacement;
        AppendUtf16(out, code);
    }
#endif
    return out;
}

std::wstring ToHostText(const WideText& text) {
    std::wstring out;
#if WCHAR_MAX <= 0xFFFF
    for (char16_t u : text) out.push_back(static_cast<wchar_t>(u));
#else
    const int count = static_cast<int>(text.size());
    for (int i = 0; i < count;) {
        int taken = 1;
        // With wider wchar_t a surrogate pair becomes one character, so the result can be shorter
        // than the UTF-16 text.
        out.push_back(static_cast<wchar_t>(NextCodePoint(text.data(), count, i, taken)));
        i += taken;
    }
#endif
    return out;
}

}  // namespace pexolin
