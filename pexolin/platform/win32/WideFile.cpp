// Wide paths on Windows: _wfopen takes the UTF-16 path as it is.
#include "pexolin/platform/WideFile.h"

#include <windows.h>
#include <io.h>
#include <wchar.h>

namespace pexolin {
namespace platform {

std::FILE* OpenWideFile(const std::u16string& path, const char* mode) {
    if (path.empty() || mode == nullptr || path.find(u'\0') != std::u16string::npos) return nullptr;
    std::wstring wideMode;
    for (const char* m = mode; *m != '\0'; ++m) wideMode += static_cast<wchar_t>(*m);
    std::wstring widePath(path.begin(), path.end());
    return _wfopen(widePath.c_str(), wideMode.c_str());
}

std::FILE* OpenRegularFileForReading(const std::u16string& path) {
    std::FILE* file = OpenWideFile(path, "rb");
    if (file == nullptr) return nullptr;
    // A pipe or a device (CON, COM1) could keep the first read waiting.
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        std::fclose(file);
        return nullptr;
    }
    return file;
}

}  // namespace platform
}  // namespace pexolin
