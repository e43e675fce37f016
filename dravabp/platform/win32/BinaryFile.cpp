// Binary files on Windows: the UTF-8 path becomes a wide path, and the file
// is shared for reading and writing with other processes. A file to read
// must be a file on disk: pipes, consoles, COM ports and other devices
// named as files are closed again at once, so they never hold the caller.
#include "dravabp/platform/BinaryFile.h"
#include "dravabp/platform/CodePage.h"

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <stdio.h>
#include <windows.h>


namespace drav {
namespace platform {

namespace {

FileHandle OpenShared(const std::string& utf8Path, const wchar_t* mode) {
    std::wstring path = Utf8ToWide(utf8Path);
    if (path.empty()) return FileHandle();
    return FileHandle(_wfsopen(path.c_str(), mode, _SH_DENYNO));
}

// True for a handle of an ordinary file on disk (not a folder).
bool IsDiskFile(HANDLE handle) {
    if (GetFileType(handle) != FILE_TYPE_DISK) return false;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info)) return false;
    return (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

}  // namespace

FileHandle OpenForReading(const std::string& utf8Path) {
    std::wstring path = Utf8ToWide(utf8Path);
    if (path.empty()) return FileHandle();
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0)
        return FileHandle();
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return FileHandle();
    if (!IsDiskFile(handle)) {
        CloseHandle(handle);
        return FileHandle();
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return FileHandle();
    }
    std::FILE* file = _fdopen(fd, "rb");
    if (!file) _close(fd);
    return FileHandle(file);
}

FileHandle OpenForWriting(const std::string& utf8Path) { return OpenShared(utf8Path, L"wb"); }

int64_t FileSize(std::FILE* file) {
    if (!file || _fseeki64(file, 0, SEEK_END) != 0) return -1;
    const int64_t size = _ftelli64(file);
    if (_fseeki64(file, 0, SEEK_SET) != 0) return -1;
    return size < 0 ? -1 : size;
}

}  // namespace platform
}  // namespace drav
