// Handing a data file or a patient file to the host's analysis program:
// to its running main window when there is one, else by starting the
// program with the file as its argument.
//
// The hand-over is synchronous: the program has handled the path when it
// returns. Only a program that never got the path fails it; one that does
// not take it at all may hold the caller for the hand-over's bound (by
// default two minutes) and no longer.
//
// Windows: the first top-level window of class "XTPMainFrame" gets
// WM_COPYDATA (dwData 0, cbData the path's bytes without terminator, the
// UTF-16 path) through SendMessageTimeoutW with SMTO_ABORTIFHUNG: a hung
// window fails at once, one that has not handled the message within the
// bound fails then. The program is started with CreateProcessW, its
// absolute path as the application name.
// Linux: the running program listens on a Unix socket in $XDG_RUNTIME_DIR
// (name: the build setting PEXOLIN_HANDOVER_SOCKET, "XTPMainFrame"); it
// must run as the same user. It reads the same content (dwData as 32-bit
// 0, cbData as 32-bit, then the UTF-16LE path) and answers one byte once it
// has handled the path; its answer is waited for however long it takes, up
// to the bound, after which a program that has read the whole message has
// taken it. A program that closes the connection without answering, or
// that has not read the message by the bound, has not. The program is
// started with posix_spawn and the arguments {program, file}.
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
    NoAnswer,   // one was found but never got the path (hung, closed, or not reading)
};
// Hands the path to the running analysis program.
HandOverResult HandToRunningProgram(const std::u16string& filePath);

// Starts the program (an existing regular file) with the file as its one
// argument, without waiting for it; false with the system's error code.
bool StartAnalysisProgram(const std::u16string& program, const std::u16string& filePath, int* errorCode);

// The hand-over's bound: how long a running program may take to get the
// path (default 120000 ms, two minutes); tests scale it down.
void SetHandOverTimeoutMs(int ms);
int HandOverTimeoutMs();

}  // namespace platform
}  // namespace pexolin

#endif
