// Wide paths on Linux: the path's UTF-8 form is the file system's name.
#include "pexolin/platform/WideFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pexolin/base/TextHelpers.h"

namespace pexolin {
namespace platform {

std::FILE* OpenWideFile(const std::u16string& path, const char* mode) {
    if (path.empty() || mode == nullptr) return nullptr;
    std::string name = ToUtf8(path);
    if (name.find('\0') != std::string::npos) return nullptr;
    return std::fopen(name.c_str(), mode);
}

std::FILE* OpenRegularFileForReading(const std::u16string& path) {
    if (path.empty()) return nullptr;
    std::string name = ToUtf8(path);
    if (name.find('\0') != std::string::npos) return nullptr;
    // Without O_NONBLOCK, opening a FIFO waits for a writer.
    int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return nullptr;
    }
    std::FILE* file = fdopen(fd, "rb");
    if (file == nullptr) close(fd);
    return file;
}

}  // namespace platform
}  // namespace pexolin
