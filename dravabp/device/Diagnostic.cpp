// Diagnostic lines in the code page of the host's console.
#include "dravabp/device/Diagnostic.h"

#include <cstdio>

#include "dravabp/platform/CodePage.h"

namespace drav {

std::string DiagnosticText(const std::string& utf8) {
    const std::string target = platform::ConsoleCodePage();
    if (target == "UTF-8") return utf8;
    std::string converted = platform::ConvertText(utf8, "UTF-8", target);
    return converted.empty() && !utf8.empty() ? utf8 : converted;
}

void PrintDiagnostic(const std::string& utf8) {
    std::string text = DiagnosticText(utf8);
    std::printf("%s", text.c_str());
}

}  // namespace drav
