// The ANSI code page of the host and conversions through it.
//
// A code page set with SetAnsiCodePage comes first. Otherwise, on Windows it
// is the system's ANSI code page (GetACP); elsewhere it is the character
// set of the locale named by LC_ALL, LC_CTYPE or LANG (in that order), UTF-8
// when none is set; the environment variable DRAVABP_CODEPAGE (an iconv name
// such as CP936) overrides it.
#ifndef DRAVABP_PLATFORM_CODEPAGE_H
#define DRAVABP_PLATFORM_CODEPAGE_H

#include <string>

namespace drav {
namespace platform {

// Name of the ANSI code page in force, e.g. "UTF-8" or "CP936".
std::string AnsiCodePage();
// Puts a code page in force in place of the host's, as a test does; an empty
// name puts the host's back. Returns the name set before (empty when none).
// Not thread-safe: set it while no library call runs.
std::string SetAnsiCodePage(const std::string& name);

// Name of the code page of the console the diagnostic lines go to: CP936 on
// Windows, the ANSI code page elsewhere.
std::string ConsoleCodePage();

// Wide text from narrow text in the ANSI code page; stops at the first NUL.
// Bytes the code page cannot decode become U+FFFD.
std::wstring AnsiToWide(const std::string& text);
// Narrow text in the ANSI code page from wide text; stops at the first NUL.
// Characters the code page lacks become '?'.
std::string WideToAnsi(const std::wstring& text);

// Converts bytes from one code page to another (iconv or Windows code-page
// names, "UTF-8", "GBK", "CP936"). Unconvertible characters become '?'.
std::string ConvertText(const std::string& text, const std::string& from, const std::string& to);

// UTF-8 and wide text.
std::wstring Utf8ToWide(const std::string& text);
std::string WideToUtf8(const std::wstring& text);

}  // namespace platform
}  // namespace drav

#endif
