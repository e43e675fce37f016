// Diagnostic lines of the result and page reading.
#include "dravabp/device/ResultDiagnostics.h"

#include <cstdio>

#include "dravabp/device/Diagnostic.h"

namespace drav {

namespace {

// Formats a UTF-8 text with integers and prints it in the diagnostics' code page.
template <typename... Args>
void PrintLine(const char* utf8Format, Args... args) {
    char text[160];
    std::snprintf(text, sizeof text, utf8Format, args...);
    PrintDiagnostic(text);
    std::fflush(stdout);
}

}  // namespace

void PrintRecordIdError(int record) { PrintLine("记录ID【%d】错误!\n", record); }

void PrintRecordDataError(int record) { PrintLine("记录【%d】数据读取错误!\n", record); }

void PrintPageReadError(int record, int page) {
    PrintLine("记录【%d】数据块【%d】读取错误!\n", record, page);
}

}  // namespace drav
