// Runs tools no one here wrote (the sqlite3 command-line shell, python3)
// on files a test made, and returns what they print (standard output and
// standard error together).
//
// On Windows the sqlite3 shell is the cross-built sqlite3.exe that the
// build names in DRAV_SQLITE3_SHELL; the programs start through
// CreateProcessW with the command line quoted as the C runtime splits it.
#ifndef TESTS_SUPPORT_TOOLRUN_H
#define TESTS_SUPPORT_TOOLRUN_H

#ifdef _WIN32
#include <windows.h>
#else
#include <stdio.h>
#include <sys/wait.h>
#endif

#include <fstream>
#include <string>
#include <vector>

struct ToolResult {
    int status = -1;     // exit status, -1 when the tool could not be run
    std::string output;  // what it printed
};

#ifdef _WIN32

// One argument quoted for the C runtime's command-line splitting.
inline std::wstring CommandLineQuote(const std::wstring& arg) {
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote escaped.
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

inline std::wstring ToolWide(const std::string& utf8) {
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], n);
    return wide;
}

inline ToolResult RunProgram(const std::vector<std::string>& args) {
    ToolResult result;
    std::wstring commandLine;
    for (const std::string& a : args) commandLine += (commandLine.empty() ? L"" : L" ") + CommandLineQuote(ToolWide(a));
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return result;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION process{};
    std::vector<wchar_t> mutableLine(commandLine.begin(), commandLine.end());
    mutableLine.push_back(L'\0');
    BOOL started = CreateProcessW(nullptr, mutableLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                  nullptr, nullptr, &startup, &process);
    CloseHandle(writeEnd);
    if (started) {
        char buffer[4096];
        DWORD n = 0;
        while (ReadFile(readEnd, buffer, sizeof buffer, &n, nullptr) && n > 0) result.output.append(buffer, n);
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        if (GetExitCodeProcess(process.hProcess, &code)) result.status = static_cast<int>(code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(readEnd);
    return result;
}

inline std::string SqliteShellProgram() { return DRAV_SQLITE3_SHELL; }

#else

// The text in single quotes for /bin/sh.
inline std::string ShellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') quoted += "'\\''";
        else quoted += c;
    }
    return quoted + "'";
}

// Runs a /bin/sh command line; what it prints on standard output.
inline ToolResult RunTool(const std::string& command) {
    ToolResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
    int rc = pclose(pipe);
    result.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return result;
}

inline ToolResult RunProgram(const std::vector<std::string>& args) {
    std::string command;
    for (const std::string& a : args) command += (command.empty() ? "" : " ") + ShellQuote(a);
    return RunTool(command + " 2>&1");
}

inline std::string SqliteShellProgram() { return "sqlite3"; }

#endif

// Runs SQL text through the sqlite3 shell on a database file.
inline ToolResult RunSqliteShell(const std::string& database, const std::string& sql) {
    ToolResult result = RunProgram({SqliteShellProgram(), "-batch", database, sql});
#ifdef _WIN32
    // The Windows shell ends its lines with CR LF.
    std::string lf;
    for (size_t i = 0; i < result.output.size(); ++i)
        if (!(result.output[i] == '\r' && i + 1 < result.output.size() && result.output[i + 1] == '\n'))
            lf += result.output[i];
    result.output = lf;
#endif
    return result;
}

// Writes a python3 program to scriptPath and runs it with the arguments
// (Linux only: the Windows test prefix has no python3).
inline ToolResult RunPython(const std::string& scriptPath, const std::string& program,
                            const std::vector<std::string>& args) {
    std::ofstream(scriptPath, std::ios::binary) << program;
    std::vector<std::string> command = {"python3", scriptPath};
    command.insert(command.end(), args.begin(), args.end());
    return RunProgram(command);
}

#endif
