// The ANSI code page on Linux is UTF-8, the file system's encoding.
#include "pexolin/platform/AnsiText.h"

#include "pexolin/base/TextHelpers.h"

namespace pexolin {
namespace platform {

std::string Utf16ToAnsi(const std::u16string& text) { return ToUtf8(text); }

}  // namespace platform
}  // namespace pexolin
