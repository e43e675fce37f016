// Hand-over on Windows: WM_COPYDATA to the analysis program's main window
// (class "XTPMainFrame") with a bounded wait, or CreateProcessW with the
// program's absolute path as the application name.
#include "pexolin/platform/HandOver.h"

#include <windows.h>

#include <string>
#include <vector>

namespace pexolin {
namespace platform {

namespace {

// Brings a file path to another program, either by a message to its open main window or on the
// command line of a new process. The functions share no state and leave the order to the caller:
// NotRunning tells that no window was found, NoAnswer that one was found but the message did not
// get through in time. Paths are viewed as wchar_t without a copy, so such a pointer lasts only as
// long as its string.
const wchar_t* Wide(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

// One argument quoted as the C runtime reads it back: backslashes before a
// quote (or before the closing quote) are doubled.
std::wstring Quote(const std::wstring& argument) {
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            // One backslash before a quote becomes three, which are read back as one backslash and
            // a literal quote.
            out.append(backslashes * 2 + 1, L'\\');
        } else {
            out.append(backslashes, L'\\');
        }
        backslashes = 0;
        out.push_back(c);
    }
    // Without the doubling, an argument that ends in a backslash would turn the closing quote into
    // a literal one.
    out.append(backslashes * 2, L'\\');
    out.push_back(L'"');
    return out;
}

}  // namespace

bool IsRegularFile(const std::u16string& path) {
    if (path.empty()) return false;
    DWORD attributes = GetFileAttributesW(Wide(path));
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

HandOverResult HandToRunningProgram(const std::u16string& filePath) {
    HWND window = FindWindowW(L"XTPMainFrame", nullptr);
    if (window == nullptr) return HandOverResult::NotRunning;
    COPYDATASTRUCT data{};
    data.dwData = 0;
    // Counted in bytes without the terminator: a path of 10 units gives 20.
    data.cbData = static_cast<DWORD>(filePath.size() * sizeof(char16_t));
    data.lpData = const_cast<char16_t*>(filePath.c_str());
    DWORD_PTR answer = 0;
    LRESULT sent = SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                                       SMTO_ABORTIFHUNG | SMTO_NORMAL, static_cast<UINT>(HandOverTimeoutMs()), &answer);
    // Zero means a failure or time-out. What the window itself replied is in answer and does not
    // affect the result.
    return sent != 0 ? HandOverResult::Handed : HandOverResult::NoAnswer;
}

bool StartAnalysisProgram(const std::u16string& program, const std::u16string& filePath, int* errorCode) {
    wchar_t full[MAX_PATH * 4] = {};
    DWORD n = GetFullPathNameW(Wide(program), static_cast<DWORD>(sizeof full / sizeof full[0]), full, nullptr);
    // Zero is a failure; a value of at least the buffer size means the path did not fit.
    if (n == 0 || n >= sizeof full / sizeof full[0]) {
        if (errorCode) *errorCode = static_cast<int>(GetLastError());
        return false;
    }
    std::wstring commandLine = Quote(full) + L" " + Quote(Wide(filePath));
    // CreateProcessW may write to its command line, so it gets a writable copy with its own
    // terminator.
    std::vector<wchar_t> buffer(commandLine.begin(), commandLine.end());
    buffer.push_back(L'\0');
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOW;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(full, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        if (errorCode) *errorCode = static_cast<int>(GetLastError());
        return false;
    }
    // Closing the handles does not end the program, which runs on by itself.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

}  // namespace platform
}  // namespace pexolin
