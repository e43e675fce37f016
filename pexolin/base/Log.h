// The library's one log: Logs/Pexolin.log in the folder of the host
// executable. Every component that can fail writes one line per event with
// its level, source file, function and line:
//
//   Error<TAB>2024-05-01 10:11:12  file:ReadDevice.cpp func:CReadDevice::Open line:88 text
//
// The file stays open from load to unload and is flushed per line; at
// opening, a file of 20 MiB or more is moved aside to Pexolin(YYYY-MM-DD).log.
// Lines are built without a lock; only opening and writing one line are
// serialised, so lines of concurrent writers never interleave.
//
// Call sites use PEX_LOG (formatted) and PEX_LOG_LINE (fixed message), which
// carry the file, the class-qualified function and the line.
#ifndef PEXOLIN_BASE_LOG_H
#define PEXOLIN_BASE_LOG_H

#include <cstddef>
#include <memory>
#include <string>

namespace pexolin {

enum LogLevel : int {
    LogFatal = 1,
    LogError = 2,
    LogWarning = 3,
    LogInfo = 4,
};

// The level names indexed by level ("Fatal\t" ... "Info\t"); index 0 is
// empty. Each ends with the tab that separates it from the time.
extern const char* const kLogLevelNames[5];

// An entry is written only when its level is at most the threshold (4).
int LogThreshold();

// Writes one entry when 1 <= level <= LogThreshold(), format is not null and
// the formatted message is not empty. A null %s argument prints "(null)".
void LogFormat(int level, const char* sourceFile, const char* function, int line,
               const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 5, 6)))
#endif
    ;

// Writes one entry of a finished message when 1 <= level <= 4; it does not
// consult the threshold (callers test it first, as PEX_LOG_LINE does).
void WriteLogLine(int level, const char* sourceFile, const char* function, int line,
                  const char* message);

// The UTF-8 form of a wide text, owned by the statement that made it. get()
// is null for a null text and for one whose UTF-8 form with its terminator
// would need 2048 bytes or more; the formatter prints that as "(null)".
class Utf8Temp {
public:
    Utf8Temp() = default;
    explicit Utf8Temp(std::unique_ptr<char[]> text) : m_text(std::move(text)) {}
    const char* get() const { return m_text.get(); }

private:
    std::unique_ptr<char[]> m_text;
};
Utf8Temp ToUtf8Temp(const char16_t* text);
Utf8Temp ToUtf8Temp(const std::u16string& text);
Utf8Temp ToUtf8Temp(const wchar_t* text);
Utf8Temp ToUtf8Temp(std::nullptr_t);

// The class-qualified name of a function ("CReadDevice::Open") from the
// compiler's full signature text (__PRETTY_FUNCTION__ or __FUNCTION__):
// return type, parameters and the library's namespaces removed.
std::string LogFunctionName(const char* signature);

// Start-up: the threshold, the log folder (created when missing) and the
// open log file. Runs when the library is loaded; running it again closes
// the file and starts over from the log folder service (tests do this
// after putting their own folder in place).
void InitLog();
// Closes the log file (the next entry opens it again).
void CloseLog();
// The full path of the log file (empty until the first opening).
std::string LogFilePath();

}  // namespace pexolin

#if defined(__GNUC__)
#define PEX_LOG_SIGNATURE __PRETTY_FUNCTION__
#else
#define PEX_LOG_SIGNATURE __FUNCTION__
#endif

// One formatted entry at the call site.
#define PEX_LOG(level, ...)                                                          \
    ::pexolin::LogFormat((level), __FILE__,                                          \
                         ::pexolin::LogFunctionName(PEX_LOG_SIGNATURE).c_str(), __LINE__, \
                         __VA_ARGS__)

// One entry of a fixed message at the call site, when the threshold admits it.
#define PEX_LOG_LINE(level, message)                                                  \
    do {                                                                              \
        if (::pexolin::LogThreshold() >= (level))                                     \
            ::pexolin::WriteLogLine((level), __FILE__,                                \
                                    ::pexolin::LogFunctionName(PEX_LOG_SIGNATURE).c_str(), \
                                    __LINE__, (message));                             \
    } while (0)

#endif
