// Files opened by a wide (UTF-16) path: the data file and the XML files.
// On Windows the path goes to _wfopen unchanged, so folders with characters
// outside the ANSI code page work; on Linux it is opened by its UTF-8 form.
#ifndef PEXOLIN_PLATFORM_WIDEFILE_H
#define PEXOLIN_PLATFORM_WIDEFILE_H

#include <cstdio>
#include <string>

namespace pexolin {
namespace platform {

// fopen of the path with an fopen mode ("rb", "wb", "w+b"); nullptr when the
// path is empty or the file cannot be opened.
std::FILE* OpenWideFile(const std::u16string& path, const char* mode);

// Opens an existing regular file for reading ("rb"). What is no regular
// file (a FIFO, a device, a folder) is refused without waiting for it:
// nullptr, as for a missing file.
std::FILE* OpenRegularFileForReading(const std::u16string& path);

}  // namespace platform
}  // namespace pexolin

#endif
