// The ANSI code page: which environment variable names it on POSIX systems,
// the system's own under Windows, and the narrow/wide conversions through it.
#include <gtest/gtest.h>

#include <string>

#include "dravabp/common/DateTime.h"
#include "dravabp/platform/CodePage.h"
#include "support/CodePageGuard.h"
#include "support/EnvGuard.h"

namespace {

#ifndef _WIN32

// The four variables the code page is taken from, set or cleared together.
struct LocaleEnv {
    const char* codePage;
    const char* all;
    const char* ctype;
    const char* lang;
};

class ScopedLocaleEnv {
public:
    explicit ScopedLocaleEnv(const LocaleEnv& e)
        : m_codePage("DRAVABP_CODEPAGE", e.codePage),
          m_all("LC_ALL", e.all),
          m_ctype("LC_CTYPE", e.ctype),
          m_lang("LANG", e.lang) {}

private:
    EnvGuard m_codePage, m_all, m_ctype, m_lang;
};

TEST(CodePage, TakenFromTheOverrideThenTheLocaleVariables) {
    struct Case {
        LocaleEnv env;
        const char* expected;
    };
    const Case cases[] = {
        {{nullptr, nullptr, nullptr, nullptr}, "UTF-8"},
        {{nullptr, nullptr, nullptr, "zh_CN.GBK"}, "GBK"},
        {{nullptr, nullptr, "zh_CN.GB18030@stroke", "en_US.UTF-8"}, "GB18030"},
        {{nullptr, "en_US.ISO-8859-1", "zh_CN.GBK", "de_DE.UTF-8"}, "ISO-8859-1"},
        {{nullptr, "", "", "zh_TW.BIG5"}, "BIG5"},  // empty variables do not count
        {{nullptr, nullptr, nullptr, "de_DE.utf8"}, "UTF-8"},
        {{nullptr, nullptr, nullptr, "en_US"}, "UTF-8"},
        {{nullptr, nullptr, nullptr, "C"}, "ANSI_X3.4-1968"},
        {{"CP936", "en_US.UTF-8", nullptr, nullptr}, "CP936"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        ScopedLocaleEnv env(c.env);
        EXPECT_EQ(c.expected, drav::platform::AnsiCodePage());
    }
}
#endif

TEST(CodePage, NarrowAndWideTextThroughTheCodePage) {
    struct Case {
        const char* codePage;
        std::string narrow;
        std::wstring wide;
    };
    const Case cases[] = {
        {"GBK", "\xD6\xD0\xCE\xC4 ID-7", L"\u4E2D\u6587 ID-7"},
        {"UTF-8", "\xE4\xB8\xAD\xE6\x96\x87 ID-7", L"\u4E2D\u6587 ID-7"},
        {"ISO-8859-1", "caf\xE9", L"caf\u00E9"},
        {"GBK", "", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePage);
        CodePageGuard page(c.codePage);
        EXPECT_EQ(c.wide, drav::NarrowToWide(c.narrow));
        EXPECT_EQ(c.narrow, drav::WideToNarrow(c.wide));
    }
}

TEST(CodePage, ConversionsStopAtNulAndReplaceWhatDoesNotConvert) {
    CodePageGuard gbk("GBK");
    EXPECT_EQ(L"\u4E2D", drav::NarrowToWide(std::string("\xD6\xD0\0\xCE\xC4", 5)));
    EXPECT_EQ("\xD6\xD0", drav::WideToNarrow(std::wstring(L"\u4E2D\0\u6587", 3)));
    // A character the code page lacks, a byte it cannot decode.
    EXPECT_EQ("a?b", drav::WideToNarrow(L"a\u0E01b"));
    CodePageGuard utf8("UTF-8");
    EXPECT_EQ(L"a\uFFFDb", drav::NarrowToWide("a\xFF" "b"));
}

#ifdef _WIN32
// The tests run with the ANSI code page 936 (wine under LC_ALL=zh_CN.UTF-8):
// without a code page put in force, the system's converts.
TEST(CodePage, SystemCodePageIsTheChineseOne) {
    ASSERT_EQ("CP936", drav::platform::AnsiCodePage());
    EXPECT_EQ(L"\u4E2D\u6587 ID-7", drav::NarrowToWide("\xD6\xD0\xCE\xC4 ID-7"));
    EXPECT_EQ("\xD6\xD0\xCE\xC4 ID-7", drav::WideToNarrow(L"\u4E2D\u6587 ID-7"));
    EXPECT_EQ("a?b", drav::WideToNarrow(L"a\u0E01b"));
    EXPECT_EQ("\xD6\xD0", drav::platform::ConvertText("\xE4\xB8\xAD", "UTF-8", "CP936"));
}
#endif

}  // namespace
