// The process's ANSI code page through the system's conversion.
#include "pexolin/platform/AnsiText.h"

#include <windows.h>

namespace pexolin {
namespace platform {

// Converts in two calls, one that measures and one that writes, with an explicit count so that no
// terminator is converted and embedded nulls are kept.
std::string Utf16ToAnsi(const std::u16string& text) {
    if (text.empty()) return std::string();
    const wchar_t* units = reinterpret_cast<const wchar_t*>(text.data());
    const int count = static_cast<int>(text.size());
    const int length = WideCharToMultiByte(CP_ACP, 0, units, count, nullptr, 0, nullptr, nullptr);
    // Zero means the conversion failed, which the caller sees as an empty string.
    if (length <= 0) return std::string();
    std::string out(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, 0, units, count, &out[0], length, nullptr, nullptr);
    return out;
}

}  // namespace platform
}  // namespace pexolin
