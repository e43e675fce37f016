// Host-independent path helpers over the file-system interface.
#include "dravabp/platform/FileSystem.h"

namespace drav {
namespace platform {

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    std::string path = folder;
    if (!IsPathSeparator(path.back())) path += PathSeparator();
    path += name;
    return path;
}

}  // namespace platform
}  // namespace drav
