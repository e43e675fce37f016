// File-system operations on POSIX hosts; paths are passed to the system as
// their UTF-8 bytes.
#include "dravabp/platform/FileSystem.h"

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace drav {
namespace platform {

char PathSeparator() { return '/'; }

bool IsPathSeparator(char c) { return c == '/'; }

bool IsRelativePath(const std::string& utf8Path) { return utf8Path.empty() || utf8Path[0] != '/'; }

bool PathExists(const std::string& utf8Path) {
    return !utf8Path.empty() && access(utf8Path.c_str(), F_OK) == 0;
}

bool IsRegularFile(const std::string& utf8Path) {
    struct stat info;
    return !utf8Path.empty() && stat(utf8Path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool RemoveFile(const std::string& utf8Path) {
    return !utf8Path.empty() && remove(utf8Path.c_str()) == 0;
}

}  // namespace platform
}  // namespace drav
