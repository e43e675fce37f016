// Binary files on Windows: the UTF-8 path becomes a wide path, and the file
// is shared for reading and writing with other processes. The file must be
// a file on disk: pipes, consoles, COM ports and other devices named as
// files are closed again at once, so they never hold the caller.
#include "dravabp/platform/BinaryFile.h"
#include "dravabp/platform/CodePage.h"

#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <windows.h>


namespace drav {
namespace platform {

namespace {

// True for a handle of an ordinary file on disk (not a folder).
bool IsDiskFile(HANDLE handle) {
    if (GetFileType(handle) != FILE_TYPE_DISK) return false;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info)) return false;
    return (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

// Opens the path as a file on disk for reading or writing (creating or
// truncating it); empty for anything else.
FileHandle OpenDiskFile(const std::string& utf8Path, bool forWriting) {
    std::wstring path = Utf8ToWide(utf8Path);
    if (path.empty()) return FileHandle();
    const DWORD attributes = GetFileAttributesW(path.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if ((!exists && !forWriting) ||
        (exists && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0))
        return FileHandle();
    // Opened without truncation, so that a handle refused below leaves the
    // file as it was.
    HANDLE handle = CreateFileW(path.c_str(), forWriting ? GENERIC_WRITE : GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, forWriting ? OPEN_ALWAYS : OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return FileHandle();
    if (!IsDiskFile(handle) || (forWriting && !SetEndOfFile(handle))) {
        CloseHandle(handle);
        return FileHandle();
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), forWriting ? _O_WRONLY | _O_BINARY
                                                                                  : _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return FileHandle();
    }
    std::FILE* file = _fdopen(fd, forWriting ? "wb" : "rb");
    if (!file) _close(fd);
    return FileHandle(file);
}

}  // namespace

FileHandle OpenForReading(const std::string& utf8Path) { return OpenDiskFile(utf8Path, false); }

FileHandle OpenForWriting(const std::string& utf8Path) { return OpenDiskFile(utf8Path, true); }

int64_t FileSize(std::FILE* file) {
    if (!file || _fseeki64(file, 0, SEEK_END) != 0) return -1;
    const int64_t size = _ftelli64(file);
    if (_fseeki64(file, 0, SEEK_SET) != 0) return -1;
    return size < 0 ? -1 : size;
}

}  // namespace platform
}  // namespace drav
