// The log file: opening with the size check and the archive move, building
// lines and writing them whole under one lock.
#include "pexolin/base/Log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

#include "pexolin/base/TextHelpers.h"
#include "pexolin/platform/LocalClock.h"
#include "pexolin/platform/LogFolder.h"

namespace pexolin {

const char* const kLogLevelNames[5] = {"", "Fatal\t", "Error\t", "Warning\t", "Info\t"};

namespace {

constexpr const char* kLogBaseName = "Pexolin";
constexpr long kLogSizeLimit = 20L * 1024 * 1024;  // 20 MiB: moved aside at opening
constexpr size_t kUtf8TempLimit = 2048;             // with its terminator

// The process's logger: its folder, path, open file and lock.
struct Logger {
    std::recursive_mutex lock;
    std::string folder;    // ends with the separator
    std::string filePath;  // empty until the first opening
    std::FILE* file = nullptr;
    int threshold = LogInfo;

    ~Logger() {
        if (file) std::fclose(file);
    }

    // Opens the log file, moving a file of the size limit or more aside to
    // the dated archive first. Whether the file is open. Holds the lock.
    bool OpenLogFile(const char* baseName) {
        if (filePath.empty()) filePath = folder + baseName + ".log";
        if (file) {
            std::fclose(file);
            file = nullptr;
        }
        file = platform::OpenAppendShared(filePath);
        if (!file) return false;
        if (std::fseek(file, 0, SEEK_END) == 0 && std::ftell(file) >= kLogSizeLimit) {
            std::fclose(file);
            const platform::LocalTime now = platform::LocalNow();
            char archive[64];
            std::snprintf(archive, sizeof archive, "%s(%04d-%02d-%02d).log", baseName, now.year,
                          now.month, now.day);
            platform::RenameNoReplace(filePath, folder + archive);
            file = platform::OpenAppendShared(filePath);
        }
        return file != nullptr;
    }

    void Init() {
        std::lock_guard<std::recursive_mutex> guard(lock);
        threshold = LogInfo;
        if (file) {
            std::fclose(file);
            file = nullptr;
        }
        folder = platform::FindLogFolder();
        filePath.clear();
        platform::MakeFolderPath(folder);
        OpenLogFile(kLogBaseName);
    }

    // Writes one finished line and flushes it.
    void WriteLogText(const std::string& text) {
        try {
            std::lock_guard<std::recursive_mutex> guard(lock);
            if (!file && !OpenLogFile(kLogBaseName)) return;
            std::fprintf(file, "%s\n", text.c_str());
            std::fflush(file);
        } catch (...) {
            // The logger's failures never reach the operation that logged.
        }
    }
};

Logger& TheLogger() {
    static Logger logger;
    return logger;
}

// Built at load, before the library's other objects are used.
[[maybe_unused]] const bool g_logStarted = [] {
    InitLog();
    return true;
}();

// printf-style text of exactly the needed length; empty when formatting
// fails or gives nothing.
std::string FormatArgs(const char* format, va_list args) {
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length <= 0) return std::string();
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    if (std::vsnprintf(buffer.data(), buffer.size(), format, args) <= 0) return std::string();
    return std::string(buffer.data(), static_cast<size_t>(length));
}

// The source file's base name: after the last '/', else after the last '\'.
const char* SourceBaseName(const char* path) {
    if (!path) return "";
    if (const char* slash = std::strrchr(path, '/')) return slash + 1;
    if (const char* backslash = std::strrchr(path, '\\')) return backslash + 1;
    return path;
}

bool StartsWith(const std::string& text, size_t at, const char* prefix) {
    return text.compare(at, std::strlen(prefix), prefix) == 0;
}

Utf8Temp MakeUtf8Temp(const WideText& text) {
    std::string utf8 = ToUtf8(text);
    if (utf8.size() + 1 >= kUtf8TempLimit) return Utf8Temp();
    std::unique_ptr<char[]> copy(new char[utf8.size() + 1]);
    std::memcpy(copy.get(), utf8.c_str(), utf8.size() + 1);
    return Utf8Temp(std::move(copy));
}

}  // namespace

int LogThreshold() { return TheLogger().threshold; }

void InitLog() { TheLogger().Init(); }

void CloseLog() {
    Logger& logger = TheLogger();
    std::lock_guard<std::recursive_mutex> guard(logger.lock);
    if (logger.file) std::fclose(logger.file);
    logger.file = nullptr;
}

std::string LogFilePath() {
    Logger& logger = TheLogger();
    std::lock_guard<std::recursive_mutex> guard(logger.lock);
    return logger.filePath;
}

void WriteLogLine(int level, const char* sourceFile, const char* function, int line,
                  const char* message) {
    if (level < LogFatal || level > LogInfo) return;
    const platform::LocalTime now = platform::LocalNow();
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d ", now.year, now.month,
                  now.day, now.hour, now.minute, now.second);
    std::string text = kLogLevelNames[level];
    text += stamp;
    text += " file:";
    text += SourceBaseName(sourceFile);
    text += " func:";
    text += function ? function : "(null)";
    text += " line:";
    text += std::to_string(line);
    text += ' ';
    text += message ? message : "(null)";
    TheLogger().WriteLogText(text);
}

void LogFormat(int level, const char* sourceFile, const char* function, int line,
               const char* format, ...) {
    if (level < LogFatal || level > LogThreshold() || !format) return;
    va_list args;
    va_start(args, format);
    const std::string message = FormatArgs(format, args);
    va_end(args);
    if (message.empty()) return;
    WriteLogLine(level, sourceFile, function, line, message.c_str());
}

Utf8Temp ToUtf8Temp(const char16_t* text) {
    if (!text) return Utf8Temp();
    return MakeUtf8Temp(WideText(text));
}

Utf8Temp ToUtf8Temp(const std::u16string& text) { return MakeUtf8Temp(text); }

Utf8Temp ToUtf8Temp(const wchar_t* text) {
    if (!text) return Utf8Temp();
    return MakeUtf8Temp(FromHostText(text));
}

Utf8Temp ToUtf8Temp(std::nullptr_t) { return Utf8Temp(); }

std::string LogFunctionName(const char* signature) {
    if (!signature) return std::string();
    const std::string text(signature);
    // The parameter list starts at the first '(' outside template brackets;
    // "(anonymous namespace)" is part of a name, not a parameter list.
    size_t open = std::string::npos;
    int angle = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '<') ++angle;
        else if (c == '>' && angle > 0) --angle;
        else if (c == '(' && angle == 0) {
            if (StartsWith(text, i, "(anonymous namespace)")) {
                i += std::strlen("(anonymous namespace)") - 1;
                continue;
            }
            open = i;
            break;
        }
    }
    const size_t end = open == std::string::npos ? text.size() : open;
    // The name starts after the last blank outside template brackets.
    size_t begin = 0;
    angle = 0;
    for (size_t i = end; i > 0; --i) {
        const char c = text[i - 1];
        if (c == '>') ++angle;
        else if (c == '<' && angle > 0) --angle;
        else if (c == ' ' && angle == 0 && !StartsWith(text, i, "namespace)")) {
            begin = i;
            break;
        }
    }
    std::string name = text.substr(begin, end - begin);
    // Drop the library's namespaces and anonymous ones wherever they lead.
    static const char* const kDropped[] = {"pexolin::", "platform::", "(anonymous namespace)::",
                                           "{anonymous}::", "`anonymous-namespace'::"};
    bool dropped = true;
    while (dropped) {
        dropped = false;
        for (const char* prefix : kDropped) {
            if (StartsWith(name, 0, prefix)) {
                name.erase(0, std::strlen(prefix));
                dropped = true;
            }
        }
    }
    return name;
}

}  // namespace pexolin
