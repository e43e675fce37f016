// Diagnostic lines as the console receives them: in the console's code page,
// which is CP936 on Windows and the ANSI code page in force elsewhere.
#ifndef TESTS_SUPPORT_CONSOLETEXT_H
#define TESTS_SUPPORT_CONSOLETEXT_H

#include <string>

#include "dravabp/platform/CodePage.h"

// The text, written in the given code page, in the console's code page.
inline std::string ConsoleText(const std::string& text, const char* codePage = "UTF-8") {
    return drav::platform::ConvertText(text, codePage, drav::platform::ConsoleCodePage());
}

#endif
