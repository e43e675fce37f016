// Wide paths on Linux: the path's UTF-8 form is the file system's name.
#include "pexolin/platform/WideFile.h"

#include "pexolin/TextHelpers.h"

namespace pexolin {
namespace platform {

std::FILE* OpenWideFile(const std::u16string& path, const char* mode) {
    if (path.empty() || mode == nullptr) return nullptr;
    std::string name = ToUtf8(path);
    if (name.find('\0') != std::string::npos) return nullptr;
    return std::fopen(name.c_str(), mode);
}

}  // namespace platform
}  // namespace pexolin
