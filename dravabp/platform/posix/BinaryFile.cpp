// Binary files on POSIX systems: the path is handed over as it is. A file
// to read is opened without blocking and kept only when it is a regular
// file, so a FIFO, a terminal or another device named as a file never
// holds the caller.
#include "dravabp/platform/BinaryFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace drav {
namespace platform {

FileHandle OpenForReading(const std::string& utf8Path) {
    const int fd = open(utf8Path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return FileHandle();
    struct stat info;
    const int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || flags < 0 ||
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return FileHandle();
    }
    std::FILE* file = fdopen(fd, "rb");
    if (!file) close(fd);
    return FileHandle(file);
}

FileHandle OpenForWriting(const std::string& utf8Path) { return FileHandle(std::fopen(utf8Path.c_str(), "wb")); }

int64_t FileSize(std::FILE* file) {
    if (!file || fseeko(file, 0, SEEK_END) != 0) return -1;
    const off_t size = ftello(file);
    if (fseeko(file, 0, SEEK_SET) != 0) return -1;
    return size < 0 ? -1 : static_cast<int64_t>(size);
}

}  // namespace platform
}  // namespace drav
