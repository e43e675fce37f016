// Binary files on POSIX systems: the path is handed over as it is. Files
// are opened without blocking and kept only when they are regular files, so
// a FIFO, a terminal or another device named as a file never holds the
// caller.
#include "dravabp/platform/BinaryFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace drav {
namespace platform {

namespace {

// The descriptor as a stream when it is a regular file; closed otherwise.
FileHandle RegularStream(int fd, const char* mode) {
    if (fd < 0) return FileHandle();
    struct stat info;
    const int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || flags < 0 ||
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return FileHandle();
    }
    std::FILE* file = fdopen(fd, mode);
    if (!file) close(fd);
    return FileHandle(file);
}

}  // namespace

FileHandle OpenForReading(const std::string& utf8Path) {
    return RegularStream(open(utf8Path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC), "rb");
}

// A FIFO without a reader fails at once (ENXIO); one with a reader, or any
// other file that is not regular, is closed again untouched (O_TRUNC does
// nothing to them).
FileHandle OpenForWriting(const std::string& utf8Path) {
    return RegularStream(
        open(utf8Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666), "wb");
}

int64_t FileSize(std::FILE* file) {
    if (!file || fseeko(file, 0, SEEK_END) != 0) return -1;
    const off_t size = ftello(file);
    if (fseeko(file, 0, SEEK_SET) != 0) return -1;
    return size < 0 ? -1 : static_cast<int64_t>(size);
}

}  // namespace platform
}  // namespace drav
