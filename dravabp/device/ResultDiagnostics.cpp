// Diagnostic lines of the result and page reading.
#include "dravabp/device/ResultDiagnostics.h"

#include <cstdio>

#include "dravabp/platform/CodePage.h"

namespace drav {

namespace {

// Formats a UTF-8 text with integers, converts it and prints it.
template <typename... Args>
void PrintLine(const char* utf8Format, Args... args) {
    char text[160];
    std::snprintf(text, sizeof text, utf8Format, args...);
    std::string line = platform::ConvertText(text, "UTF-8", DiagnosticCodePage());
    if (line.empty()) line = text;  // unknown code page: keep the text readable
    std::printf("%s", line.c_str());
    std::fflush(stdout);
}

}  // namespace

std::string DiagnosticCodePage() {
#if defined(_WIN32)
    return "CP936";
#else
    return platform::AnsiCodePage();
#endif
}

void PrintRecordIdError(int record) { PrintLine("记录ID【%d】错误!\n", record); }

void PrintRecordDataError(int record) { PrintLine("记录【%d】数据读取错误!\n", record); }

void PrintPageReadError(int record, int page) {
    PrintLine("记录【%d】数据块【%d】读取错误!\n", record, page);
}

}  // namespace drav
