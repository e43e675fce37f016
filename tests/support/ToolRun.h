// Runs tools no one here wrote (the sqlite3 command-line shell, python3)
// on files a test made, and returns what they print.
#ifndef TESTS_SUPPORT_TOOLRUN_H
#define TESTS_SUPPORT_TOOLRUN_H

#include <stdio.h>
#include <sys/wait.h>

#include <fstream>
#include <string>
#include <vector>

// The text in single quotes for /bin/sh.
inline std::string ShellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') quoted += "'\\''";
        else quoted += c;
    }
    return quoted + "'";
}

struct ToolResult {
    int status = -1;     // exit status, -1 when the tool could not be run
    std::string output;  // standard output
};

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

// Runs SQL text through the sqlite3 shell on a database file.
inline ToolResult RunSqliteShell(const std::string& database, const std::string& sql) {
    return RunTool("sqlite3 -batch " + ShellQuote(database) + " " + ShellQuote(sql) + " 2>&1");
}

// Writes a python3 program to scriptPath and runs it with the arguments.
inline ToolResult RunPython(const std::string& scriptPath, const std::string& program,
                            const std::vector<std::string>& args) {
    std::ofstream(scriptPath, std::ios::binary) << program;
    std::string command = "python3 " + ShellQuote(scriptPath);
    for (const std::string& a : args) command += " " + ShellQuote(a);
    return RunTool(command + " 2>&1");
}

#endif
