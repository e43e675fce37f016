// File-system operations of the host: path separator, existence test,
// removal and joining of a folder with a file name. Paths are UTF-8.
#ifndef DRAVABP_PLATFORM_FILESYSTEM_H
#define DRAVABP_PLATFORM_FILESYSTEM_H

#include <string>

namespace drav {
namespace platform {

// The host's preferred path separator ('/' or '\\').
char PathSeparator();
// True when c separates path components on the host.
bool IsPathSeparator(char c);
// True when the path does not start at a root (or drive) of the host.
bool IsRelativePath(const std::string& utf8Path);
// True when a file or folder exists at the path; nothing is opened.
bool PathExists(const std::string& utf8Path);
// True when the path names a regular file (not a folder, FIFO or device);
// nothing is opened, so the test never waits.
bool IsRegularFile(const std::string& utf8Path);
// Removes the file at the path; false when it could not be removed.
bool RemoveFile(const std::string& utf8Path);

// The folder and the name joined by the host's separator. An empty folder
// means the current folder, so the result is the name alone; a folder that
// already ends with a separator gets no second one.
std::string JoinPath(const std::string& folder, const std::string& name);

}  // namespace platform
}  // namespace drav

#endif
