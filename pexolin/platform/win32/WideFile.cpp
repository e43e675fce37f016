// Wide paths on Windows: _wfopen takes the UTF-16 path as it is.
#include "pexolin/platform/WideFile.h"

#include <wchar.h>

namespace pexolin {
namespace platform {

std::FILE* OpenWideFile(const std::u16string& path, const char* mode) {
    if (path.empty() || mode == nullptr || path.find(u'\0') != std::u16string::npos) return nullptr;
    std::wstring wideMode;
    for (const char* m = mode; *m != '\0'; ++m) wideMode += static_cast<wchar_t>(*m);
    std::wstring widePath(path.begin(), path.end());
    return _wfopen(widePath.c_str(), wideMode.c_str());
}

}  // namespace platform
}  // namespace pexolin
