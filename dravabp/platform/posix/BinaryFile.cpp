// Binary files on POSIX systems: the path is handed over as it is.
#include "dravabp/platform/BinaryFile.h"

namespace drav {
namespace platform {

FileHandle OpenForReading(const std::string& utf8Path) { return FileHandle(std::fopen(utf8Path.c_str(), "rb")); }

FileHandle OpenForWriting(const std::string& utf8Path) { return FileHandle(std::fopen(utf8Path.c_str(), "wb")); }

}  // namespace platform
}  // namespace drav
