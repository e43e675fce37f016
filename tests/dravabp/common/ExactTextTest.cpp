#include <gtest/gtest.h>

#include <string>

#include "dravabp/common/DateTime.h"
#include "dravabp/common/ExactText.h"
#include "support/CodePageGuard.h"

// Every byte string survives the trip to wide text and back, in code pages
// that cannot decode it; decodable text gives the plain conversion's result.
TEST(ExactText, RoundTripKeepsEveryByte) {
    struct Case { const char* codePage; std::string bytes; bool plainLoses; };
    const Case cases[] = {
        {"CP936", "\xE5\xBC\xA0\xE4\xB8\x89", false},          // UTF-8 that happens to be GBK
        {"CP936", "\xE7\x8E\x8B\xE4\xBA\x94-\xC3", true},       // UTF-8 with a cut character
        {"CP936", "\xD5\xC5\xC8\xFD", false},                  // GBK
#ifdef _WIN32
        // Windows' code page 936 decodes 0x80 (the euro sign) and 0xFF (a
        // private-use character), so the plain conversion keeps them.
        {"CP936", "abc\x80\xFF" "def", false},
#else
        {"CP936", "abc\x80\xFF" "def", true},
#endif
        {"UTF-8", "\xD5\xC5\xC8\xFD", true},                   // GBK under UTF-8
        {"UTF-8", "\xE5\xBC\xA0\xE4\xB8\x89", false},
        {"UTF-8", "\xEF\xBF\xBD-real replacement", false},
        {"UTF-8", "\xF0\x9F\x98\x80\xF0\x9F", true},
        {"ANSI_X3.4-1968", "caf\xC3\xA9", true},
        {"UTF-8", "", false},
    };
    for (const Case& c : cases) {
        CodePageGuard page(c.codePage);
        std::wstring wide = drav::NarrowToWideExact(c.bytes);
        EXPECT_EQ(drav::WideToNarrowExact(wide), c.bytes) << c.codePage;
        EXPECT_EQ(drav::WideToNarrow(drav::NarrowToWide(c.bytes)) != c.bytes, c.plainLoses)
            << c.codePage << " " << c.bytes;
        if (!c.plainLoses) {
            EXPECT_EQ(wide, drav::NarrowToWide(c.bytes)) << c.codePage;
        }
    }
}

TEST(ExactText, StopsAtTheFirstNul) {
    CodePageGuard page("CP936");
    EXPECT_EQ(drav::WideToNarrowExact(drav::NarrowToWideExact(std::string("a\x80\0b", 4))), "a\x80");
    EXPECT_EQ(drav::WideToNarrowExact(std::wstring(L"xy\0z", 4)), "xy");
}
