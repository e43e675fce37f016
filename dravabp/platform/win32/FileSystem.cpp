// File-system operations on Windows; UTF-8 paths are handed to the wide
// C runtime functions.
#include "dravabp/platform/FileSystem.h"

#include <io.h>
#include <stdio.h>
#include <windows.h>

#include <vector>

namespace drav {
namespace platform {

namespace {

// Converts in two passes, the first only measuring. An empty path or a failed measurement gives an
// empty string, which the callers below treat as failure.
std::wstring WidePath(const std::string& utf8Path) {
    // The explicit length means n counts no terminating NUL; "a.txt" gives 5, and c_str() on the
    // result supplies the terminator.
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8Path.data(), static_cast<int>(utf8Path.size()), nullptr, 0);
    if (n <= 0) return std::wstring();
    std::vector<wchar_t> wide(static_cast<size_t>(n));
    MultiByteToWideChar(CP_UTF8, 0, utf8Path.data(), static_cast<int>(utf8Path.size()), wide.data(), n);
    return std::wstring(wide.data(), wide.size());
}

}  // namespace

char PathSeparator() { return '\\'; }

bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

bool IsRelativePath(const std::string& utf8Path) {
    if (utf8Path.empty()) return true;
    if (IsPathSeparator(utf8Path[0])) return false;
    // A colon in second place counts as a drive prefix, so "C:data" is reported as not relative,
    // just like "C:\data".
    return !(utf8Path.size() >= 2 && utf8Path[1] == ':');
}

bool PathExists(const std::string& utf8Path) {
    std::wstring wide = WidePath(utf8Path);
    // Mode 0 tests existence alone, so a folder also counts, unlike in IsRegularFile.
    return !wide.empty() && _waccess(wide.c_str(), 0) == 0;
}

bool IsRegularFile(const std::string& utf8Path) {
    std::wstring wide = WidePath(utf8Path);
    if (wide.empty()) return false;
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

bool RemoveFile(const std::string& utf8Path) {
    std::wstring wide = WidePath(utf8Path);
    // _wremove fails on a missing file, so that also returns false.
    return !wide.empty() && _wremove(wide.c_str()) == 0;
}

}  // namespace platform
}  // namespace drav
