// Binary files on Windows: the UTF-8 path becomes a wide path, and the file
// is shared for reading and writing with other processes.
#include "dravabp/platform/BinaryFile.h"
#include "dravabp/platform/CodePage.h"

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

}  // namespace

FileHandle OpenForReading(const std::string& utf8Path) { return OpenShared(utf8Path, L"rb"); }

FileHandle OpenForWriting(const std::string& utf8Path) { return OpenShared(utf8Path, L"wb"); }

}  // namespace platform
}  // namespace drav
