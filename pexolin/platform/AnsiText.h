// The ANSI code page of the system: what file paths are handed to the XML
// library in. On Windows the process's ANSI code page; on Linux UTF-8, the
// file system's own encoding.
#ifndef PEXOLIN_PLATFORM_ANSITEXT_H
#define PEXOLIN_PLATFORM_ANSITEXT_H

#include <string>

namespace pexolin {
namespace platform {

// The text in the ANSI code page; characters without a form there become
// the code page's default character.
std::string Utf16ToAnsi(const std::u16string& text);

}  // namespace platform
}  // namespace pexolin

#endif
