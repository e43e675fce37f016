// UTF-16/UTF-8 conversions, the device-information number texts, the ANSI
// form and the host's wide texts.
#include <gtest/gtest.h>

#include <string>

#include "pexolin/base/TextHelpers.h"

using pexolin::WideText;

namespace {

// Runs the text conversions on tables of inputs whose exact bytes or code units are known. Utf8Of
// and WideOf wrap the two converters that return raw arrays: they copy the result and release it
// with delete[], so the tests can compare plain strings. The counts differ between functions:
// Utf16ToUtf8 leaves the terminator out, while ToAnsi includes it. Malformed input is expected to
// turn into U+FFFD instead of failing.
std::string Utf8Of(const WideText& text, int* count = nullptr) {
    int bytes = -1;
    char* out = pexolin::Utf16ToUtf8(static_cast<int>(text.size()), text.data(), &bytes);
    // Built from the reported length, not up to the first zero, so a wrong count shows up as a
    // wrong string.
    std::string result(out, static_cast<size_t>(bytes));
    EXPECT_EQ(out[bytes], '\0');
    delete[] out;
    if (count) *count = bytes;
    return result;
}

// A null result becomes a marker text, which keeps it apart from an empty conversion. The copy
// ends at the first zero unit, so inputs with embedded zeros don't suit this helper.
WideText WideOf(const std::string& bytes) {
    char16_t* out = pexolin::Utf8ToUtf16(bytes.data(), static_cast<int>(bytes.size()));
    if (!out) return u"<null>";
    WideText result(out);
    delete[] out;
    return result;
}

// U+4E2D splits into the bit groups 0100, 111000 and 101101, which gives E4 B8 AD. The pair D83D
// DE00 joins to 0x10000 + (0x3D << 10) + 0x200 = 0x1F600 before it is encoded as four bytes. A
// surrogate without its partner becomes EF BF BD, and the text after it is kept.
TEST(TextHelpersTest, Utf16ToUtf8IsStandardUtf8) {
    const struct {
        const char* name;
        WideText text;
        std::string utf8;
    } cases[] = {
        {"empty", u"", ""},
        {"ascii", u"abc", "abc"},
        {"e acute", u"\u00E9", "\xC3\xA9"},
        {"CJK", u"\u4E2D", "\xE4\xB8\xAD"},
        {"last two-byte", u"\u07FF", "\xDF\xBF"},
        {"surrogate pair", u"\U0001F600", "\xF0\x9F\x98\x80"},
        {"lone high surrogate", WideText(1, static_cast<char16_t>(0xD83D)) + u"x", "\xEF\xBF\xBDx"},
        {"lone low surrogate", WideText(1, static_cast<char16_t>(0xDE00)), "\xEF\xBF\xBD"},
        {"pair reversed", WideText{static_cast<char16_t>(0xDE00), static_cast<char16_t>(0xD83D)},
         "\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int count = -1;
        EXPECT_EQ(Utf8Of(c.text, &count), c.utf8);
        EXPECT_EQ(count, static_cast<int>(c.utf8.size()));
        EXPECT_EQ(pexolin::ToUtf8(c.text), c.utf8);
    }
}

// A result of 0 does not always mean a bad code: 0x41 gives 0 as well, so a caller has to handle
// ASCII itself. Surrogates and codes above 0x10FFFF give 0 too.
TEST(TextHelpersTest, EncodeUtf8CharRanges) {
    const struct {
        uint32_t code;
        int bytes;
    } cases[] = {{0x41, 0}, {0x80, 2}, {0x7FF, 2}, {0x800, 3}, {0xFFFF, 3}, {0xD800, 0},
                 {0x10000, 4}, {0x10FFFF, 4}, {0x110000, 0}, {0x7FFFFFFF, 0}, {0x80000000u, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        uint8_t out[6] = {};
        EXPECT_EQ(pexolin::EncodeUtf8Char(c.code, out), c.bytes);
    }
}

// One U+FFFD stands for one byte, not for a whole bad sequence: ED A0 BD gives three. F4 90 80 80
// would decode to 0x100000 + 0x10000 = 0x110000, just past the last code point, and gives four.
TEST(TextHelpersTest, Utf8ToUtf16ReplacesEachBadByte) {
    const struct {
        const char* name;
        std::string bytes;
        WideText text;
    } cases[] = {
        {"ascii", "abc", u"abc"},
        {"CJK", "\xE4\xB8\xAD", u"\u4E2D"},
        {"four bytes", "\xF0\x9F\x98\x80", u"\U0001F600"},
        {"stray continuation", "a\x80z", u"a\uFFFDz"},
        {"cut sequence", "\xE4\xB8", u"\uFFFD\uFFFD"},
        {"overlong", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\xBD", u"\uFFFD\uFFFD\uFFFD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"FF byte", "\xFF", u"\uFFFD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WideOf(c.bytes), c.text);
    }
    // Empty input yields null, not an empty array, so callers must test the pointer before
    // reading. Utf8ToCString differs: it turns both null and "" into an empty text.
    EXPECT_EQ(pexolin::Utf8ToUtf16("", 0), nullptr);
    EXPECT_EQ(pexolin::Utf8ToUtf16(nullptr, 3), nullptr);
}

TEST(TextHelpersTest, Utf8ToCStringAndFields) {
    EXPECT_EQ(pexolin::Utf8ToCString(nullptr), u"");
    EXPECT_EQ(pexolin::Utf8ToCString(""), u"");
    EXPECT_EQ(pexolin::Utf8ToCString("Zh\xE4\xB8\xAD"), u"Zh\u4E2D");
    // Fills its field with no terminator, so the conversion has to stop at the given size.
    const char field[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(pexolin::Utf8FieldToText(field, sizeof field), u"abcd");
    const char shorter[4] = {'a', 0, 'c', 'd'};
    EXPECT_EQ(pexolin::Utf8FieldToText(shorter, sizeof shorter), u"a");
}

// The characters start at bytes 0, 1 and 4. Limit 6 falls on a continuation byte and moves back to
// 4, limit 3 moves back to 1, and limit 10 is held to the size 7.
TEST(TextHelpersTest, CutsFallOnCharacterBoundaries) {
    const std::string text = "a\xE4\xB8\xAD\xE4\xB8\xAD";  // 7 bytes
    const struct {
        size_t limit;
        size_t cut;
    } cases[] = {{7, 7}, {6, 4}, {5, 4}, {4, 4}, {3, 1}, {1, 1}, {0, 0}, {10, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        EXPECT_EQ(pexolin::Utf8BoundaryCut(text.data(), text.size(), c.limit), c.cut);
    }
    // A run of continuation bytes is no character: cut at the limit.
    const std::string junk = "ab" + std::string(10, '\x80');
    EXPECT_EQ(pexolin::Utf8BoundaryCut(junk.data(), junk.size(), 8), 8u);
}

// With true the number is written in upper-case hexadecimal with at least two digits: 10 gives 0A,
// and 300 = 1*256 + 2*16 + 12 gives 12C.
TEST(TextHelpersTest, NumberTexts) {
    EXPECT_EQ(pexolin::IntToText(10, true), u"0A");
    EXPECT_EQ(pexolin::IntToText(300, true), u"12C");
    EXPECT_EQ(pexolin::IntToText(-5, false), u"-5");
    EXPECT_EQ(pexolin::IntToText(7, false), u"7");
    const uint8_t bytes[8] = {0x00, 0x0A, 0xFF, 0x10, 0x00, 0x00, 0x00, 0x01};
    EXPECT_EQ(pexolin::BytesToHex(bytes), u"000AFF1000000001");
}

TEST(TextHelpersTest, AnsiForm) {
    int count = -1;
    char* empty = pexolin::ToAnsi(u"", &count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(empty[0], '\0');
    delete[] empty;
    char* path = pexolin::ToAnsi(u"/tmp/\u00E9.xml", &count);
#ifdef _WIN32
    // The system's ANSI code page: 936 in the Windows test run.
    EXPECT_STREQ(path, "/tmp/\xA8\xA6.xml");
#else
    EXPECT_STREQ(path, "/tmp/\xC3\xA9.xml");
#endif
    // Five bytes for "/tmp/", two for the accented letter in either encoding, four for ".xml" and
    // one for the terminator.
    EXPECT_EQ(count, 12);
    delete[] path;
}

TEST(TextHelpersTest, HostTextsRoundTrip) {
    EXPECT_EQ(pexolin::FromHostText(nullptr), u"");
    // The last character is one wchar_t where that type has 32 bits and a surrogate pair where it
    // has 16, so the conversion can't copy unit by unit on every platform.
    const wchar_t* host = L"a\u00E9\u4E2D\U0001F600";
    const WideText text = pexolin::FromHostText(host);
    EXPECT_EQ(text, u"a\u00E9\u4E2D\U0001F600");
    EXPECT_EQ(pexolin::ToHostText(text), std::wstring(host));
}

}  // namespace
