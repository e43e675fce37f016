// The shape check of a patient file's bytes: one pass over the characters
// and one over the markup, counting what the XML library would build.
#include "pexolin/XmlShape.h"

#include <cstring>

namespace pexolin {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool StartsWith(const char* begin, const char* end, const char* prefix) {
    size_t n = std::strlen(prefix);
    return static_cast<size_t>(end - begin) >= n && std::memcmp(begin, prefix, n) == 0;
}

bool EndsWith(const char* begin, const char* end, const char* suffix) {
    size_t n = std::strlen(suffix);
    return static_cast<size_t>(end - begin) >= n && std::memcmp(end - n, suffix, n) == 0;
}

// Whether the byte after '<' makes the markup an element: the parser takes
// letters, '_' and every byte from 127 up as the start of a name.
bool StartsElementName(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 127;
}

// Continuation bytes that follow a lead byte; -1 for a byte that starts no
// character.
int ContinuationBytes(unsigned char c) {
    if (c < 0xC0) return 0;
    if (c < 0xE0) return 1;
    if (c < 0xF0) return 2;
    if (c < 0xF8) return 3;
    return -1;
}

// Whether every multi-byte character is whole, so the parser's stepping
// over a character never takes a byte of the markup with it.
bool HasWholeCharacters(const std::string& text) {
    const size_t size = text.size();
    for (size_t i = 0; i < size;) {
        const int more = ContinuationBytes(static_cast<unsigned char>(text[i]));
        if (more < 0 || size - i <= static_cast<size_t>(more)) return false;
        for (int k = 1; k <= more; ++k) {
            if ((static_cast<unsigned char>(text[i + static_cast<size_t>(k)]) & 0xC0) != 0x80) return false;
        }
        i += 1 + static_cast<size_t>(more);
    }
    return true;
}

// Reads the values of a tag (between its name and its '>'): a quote opens
// a value only right after '=' (blanks aside) and closes it with the same
// quote before the tag ends. Counts the '=' outside values, at least one
// per attribute. A declaration's values hold no blank, so that its reader,
// which steps over unknown words up to a blank, meets the same values.
bool ReadTagValues(const char* p, const char* end, bool blanklessValues, int& equals) {
    char quote = 0;
    char last = 0;  // the last byte outside values that is no blank
    for (; p < end; ++p) {
        const char c = *p;
        if (quote != 0) {
            if (c == quote) {
                quote = 0;
                last = c;
            } else if (blanklessValues && IsBlank(c)) {
                return false;
            }
        } else if (c == '"' || c == '\'') {
            if (last != '=') return false;
            quote = c;
        } else if (!IsBlank(c)) {
            if (c == '=') ++equals;
            last = c;
        }
    }
    return quote == 0;
}

}  // namespace

bool IsWithinXmlShape(const std::string& text) {
    if (!HasWholeCharacters(text)) return false;
    int depth = 0, markups = 0, attributes = 0;
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        // Text runs to the next '<'; a piece of markup from there to its '>'.
        const char* open = static_cast<const char*>(std::memchr(p, '<', static_cast<size_t>(end - p)));
        if (open == nullptr) break;
        const char* close = static_cast<const char*>(std::memchr(open, '>', static_cast<size_t>(end - open)));
        if (close == nullptr) return false;
        if (std::memchr(open + 1, '<', static_cast<size_t>(close - open - 1)) != nullptr) return false;
        if (++markups > kXmlMaxMarkups) return false;
        const char* const after = close + 1;
        p = after;
        if (StartsWith(open, after, "</")) {
            if (--depth < 0) return false;
            continue;
        }
        if (StartsWith(open, after, "<!--")) {
            if (after - open < 7 || !EndsWith(open, after, "-->")) return false;
            continue;
        }
        if (StartsWith(open, after, "<![CDATA[")) {
            if (after - open < 12 || !EndsWith(open, after, "]]>")) return false;
            continue;
        }
        int equals = 0;
        if (StartsWith(open, after, "<?")) {
            if (!ReadTagValues(open + 2, close, true, equals)) return false;
            continue;
        }
        // Other markup ("<!DOCTYPE", "< x") is read up to its '>' alone.
        if (!StartsElementName(static_cast<unsigned char>(open[1]))) continue;
        if (!ReadTagValues(open + 1, close, false, equals)) return false;
        attributes += equals;
        if (equals > kXmlMaxElementAttributes || attributes > kXmlMaxAttributes) return false;
        if (depth + 1 > kXmlMaxDepth) return false;
        if (close[-1] != '/') ++depth;  // not an empty element "<a/>"
    }
    return true;
}

}  // namespace pexolin
