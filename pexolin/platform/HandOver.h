// Handing a data file or a patient file to the host's analysis program:
// to its running main window when there is one, else by starting the
// program with the file as its argument.
//
// Windows: the first top-level window of class "XTPMainFrame" gets
// WM_COPYDATA (dwData 0, cbData the path's bytes without terminator, the
// UTF-16 path) through SendMessageTimeoutW, so a hung program cannot hang
// the host; the program is started with CreateProcessW, its absolute path
// as the application name.
// Linux: the running program listens on a Unix socket in $XDG_RUNTIME_DIR
// (name: the build setting PEXOLIN_HANDOVER_SOCKET, "XTPMainFrame"); it
// must run as the same user. It reads the same content (dwData as 32-bit
// 0, cbData as 32-bit, then the UTF-16LE path) and answers one byte. The
// program is started with posix_spawn and the arguments {program, file}.
#ifndef PEXOLIN_PLATFORM_HANDOVER_H
#define PEXOLIN_PLATFORM_HANDOVER_H

#include <string>

namespace pexolin {
namespace platform {

// Whether the path names an existing regular file (an empty path does not).
bool IsRegularFile(const std::u16string& path);

enum class HandOverResult {
    Handed,     // the running program took the path
    NotRunning, // no running program was found
    NoAnswer,   // one was found but did not take the path in time
};
// Hands the path to the running analysis program.
HandOverResult HandToRunningProgram(const std::u16string& filePath);

// Starts the program (an existing regular file) with the file as its one
// argument, without waiting for it; false with the system's error code.
bool StartAnalysisProgram(const std::u16string& program, const std::u16string& filePath, int* errorCode);

// How long a hand-over waits for the running program (default 5000 ms);
// tests shorten it.
void SetHandOverTimeoutMs(int ms);
int HandOverTimeoutMs();

}  // namespace platform
}  // namespace pexolin

#endif
