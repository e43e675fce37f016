// Regular files opened by a UTF-8 path for binary reading or writing,
// shared with other readers and writers, as C runtime streams.
#ifndef DRAVABP_PLATFORM_BINARYFILE_H
#define DRAVABP_PLATFORM_BINARYFILE_H

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace drav {
namespace platform {

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Opens an existing regular file for binary reading; empty when it cannot be
// opened or is not a regular file (a FIFO, a device, a folder). It never
// waits on what the path names.
FileHandle OpenForReading(const std::string& utf8Path);
// Creates or truncates a regular file for binary writing; empty on failure
// or when the path names no regular file (a FIFO, a device, a folder),
// which is then left as it was. It never waits on what the path names.
FileHandle OpenForWriting(const std::string& utf8Path);

// The size in bytes of an open file, or -1. Leaves the position at the start.
int64_t FileSize(std::FILE* file);

}  // namespace platform
}  // namespace drav

#endif
