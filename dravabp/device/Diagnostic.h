// The recorder layer's diagnostic lines on standard output.
#ifndef DRAVABP_DEVICE_DIAGNOSTIC_H
#define DRAVABP_DEVICE_DIAGNOSTIC_H

#include <string>

namespace drav {

// Converts a UTF-8 text to the code page of the diagnostics: GBK on Windows,
// the ANSI code page elsewhere.
std::string DiagnosticText(const std::string& utf8);
// Prints a UTF-8 text in that code page (printf, no newline added).
void PrintDiagnostic(const std::string& utf8);

}  // namespace drav

#endif
