// The result-reading diagnostic lines come out in the ANSI code page.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "dravabp/device/ResultDiagnostics.h"
#include "support/CodePageGuard.h"
#include "support/ConsoleText.h"

namespace {

// Returns what the callback writes to standard output. The callback must not capture output
// itself, as gtest allows one stdout capture at a time.
std::string Printed(const std::function<void()>& print) {
    testing::internal::CaptureStdout();
    print();
    return testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(ResultDiagnostics, LinesInGbkAndUtf8) {
    struct Case { std::function<void()> print; const char* gbk; const char* utf8; };
    // The literals are split before digits and letters because a hex escape takes in every hex
    // digit that follows: "\xbe" directly followed by 7 would be read as one escape.
    const Case cases[] = {
        {[] { drav::PrintRecordIdError(7); },
         "\xbc\xc7\xc2\xbc" "ID\xa1\xbe" "7\xa1\xbf\xb4\xed\xce\xf3!\n",
         "记录ID【7】错误!\n"},
        {[] { drav::PrintRecordDataError(12); },
         "\xbc\xc7\xc2\xbc\xa1\xbe" "12\xa1\xbf\xca\xfd\xbe\xdd\xb6\xc1\xc8\xa1\xb4\xed\xce\xf3!\n",
         "记录【12】数据读取错误!\n"},
        {[] { drav::PrintPageReadError(3, 0); },
         "\xbc\xc7\xc2\xbc\xa1\xbe" "3\xa1\xbf\xca\xfd\xbe\xdd\xbf\xe9\xa1\xbe" "0\xa1\xbf\xb6\xc1\xc8\xa1\xb4\xed\xce\xf3!\n",
         "记录【3】数据块【0】读取错误!\n"},
    };
    for (const Case& c : cases) {
        {
            // Each guard has its own block, so the first ends before the second code page is set.
            CodePageGuard cp("CP936");
            EXPECT_EQ(Printed(c.print), c.gbk);
        }
        {
            CodePageGuard cp("UTF-8");
            EXPECT_EQ(Printed(c.print), ConsoleText(c.utf8));
        }
    }
}
