// The library's own module (its instance handle and name) in the Windows
// form: dialogs and the helper window's class are made under it, and its
// name titles the message boxes.
#ifndef PEXOLIN_PLATFORM_WIN32_MODULE_H
#define PEXOLIN_PLATFORM_WIN32_MODULE_H

#include <windows.h>

#include <string>

namespace pexolin {
namespace platform {

// The instance handle of the module this code is linked into.
inline HINSTANCE LibraryInstance() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&LibraryInstance), &module);
    return module;
}

// The module's file name without folder and extension ("Pexolin").
inline std::wstring LibraryTitle() {
    wchar_t path[MAX_PATH] = {};
    DWORD n = GetModuleFileNameW(LibraryInstance(), path, MAX_PATH);
    std::wstring name(path, n);
    size_t slash = name.find_last_of(L"\\/");
    if (slash != std::wstring::npos) name.erase(0, slash + 1);
    size_t dot = name.find_last_of(L'.');
    if (dot != std::wstring::npos) name.erase(dot);
    return name.empty() ? std::wstring(L"Pexolin") : name;
}

}  // namespace platform
}  // namespace pexolin

#endif
