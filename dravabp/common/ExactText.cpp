// Byte-keeping conversions between narrow and wide text.
#include "dravabp/common/ExactText.h"

#include "dravabp/common/DateTime.h"

namespace drav {

namespace {

constexpr wchar_t kEscapeBase = 0xDC00;  // U+DC00 + byte: a byte kept as it was
constexpr size_t kLongestCharacter = 4;  // bytes of the longest multi-byte character

bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }

// True for an escaped byte: U+DC00..U+DCFF that does not close a surrogate
// pair (wide text of 16-bit units holds such pairs for characters beyond
// U+FFFF).
bool IsEscape(const std::wstring& text, size_t i) {
    wchar_t c = text[i];
    if (c < kEscapeBase || c > kEscapeBase + 0xFF) return false;
    return i == 0 || !IsHighSurrogate(text[i - 1]);
}

bool HasEscape(const std::wstring& text) {
    for (size_t i = 0; i < text.size(); ++i)
        if (IsEscape(text, i)) return true;
    return false;
}

// Wide text of bytes that the code page carries there and back unchanged.
bool DecodesExactly(const std::string& bytes, std::wstring& wide) {
    wide = NarrowToWide(bytes);
    return !wide.empty() && !HasEscape(wide) && WideToNarrow(wide) == bytes;
}

}  // namespace

std::wstring NarrowToWideExact(const std::string& text) {
    const std::string bytes(text.c_str());
    std::wstring wide;
    if (bytes.empty() || DecodesExactly(bytes, wide)) return wide;
    // Character by character: the shortest run of bytes that decodes exactly
    // is one character; a byte that starts none is escaped.
    wide.clear();
    size_t i = 0;
    while (i < bytes.size()) {
        std::wstring piece;
        size_t length = 1;
        for (; length <= kLongestCharacter && i + length <= bytes.size(); ++length)
            if (DecodesExactly(bytes.substr(i, length), piece)) break;
        if (length <= kLongestCharacter && i + length <= bytes.size()) {
            wide += piece;
            i += length;
        } else {
            wide += static_cast<wchar_t>(kEscapeBase + static_cast<unsigned char>(bytes[i]));
            ++i;
        }
    }
    return wide;
}

std::string WideToNarrowExact(const std::wstring& text) {
    const std::wstring wide(text.c_str());
    std::string narrow;
    std::wstring run;
    for (size_t i = 0; i < wide.size(); ++i) {
        if (!IsEscape(wide, i)) {
            run += wide[i];
            continue;
        }
        narrow += WideToNarrow(run);
        run.clear();
        narrow += static_cast<char>(wide[i] - kEscapeBase);
    }
    return narrow + WideToNarrow(run);
}

}  // namespace drav
