// Log folder and log file services on Windows: the folder beside the host
// executable (GetModuleFileNameW), wide paths throughout, sharing that
// denies nothing, and a move that never replaces an existing archive.
#include "pexolin/platform/LogFolder.h"

#include <share.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pexolin/base/TextHelpers.h"

namespace pexolin {
namespace platform {

const char kFolderSeparator = '\\';

namespace {

std::wstring Wide(const std::string& utf8) {
    const std::u16string text = Utf8ToCString(utf8.c_str());
    return std::wstring(text.begin(), text.end());
}

std::string Utf8(const std::wstring& wide) {
    return ToUtf8(std::u16string(wide.begin(), wide.end()));
}

}  // namespace

std::string FindSystemLogFolder() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return std::string("Logs\\");
        if (n < buffer.size()) break;
        buffer.resize(buffer.size() * 2);
    }
    std::wstring path(buffer.data());
    const size_t slash = path.find_last_of(L"\\/");
    std::wstring folder = slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
    if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
    return Utf8(folder + L"Logs\\");
}

bool MakeFolderPath(const std::string& folder) {
    const std::wstring path = Wide(folder);
    for (size_t i = 0; i < path.size(); ++i) {
        if ((path[i] == L'\\' || path[i] == L'/') && i > 0 && path[i - 1] != L':') {
            CreateDirectoryW(path.substr(0, i).c_str(), nullptr);
        }
    }
    CreateDirectoryW(path.c_str(), nullptr);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::FILE* OpenAppendShared(const std::string& path) {
    return _wfsopen(Wide(path).c_str(), L"a+", _SH_DENYNO);
}

bool RenameNoReplace(const std::string& from, const std::string& to) {
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the target exists.
    return MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), 0) != 0;
}

}  // namespace platform
}  // namespace pexolin
