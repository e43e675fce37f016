// The file services of the log: where its folder is, creating it, opening
// the log file for reading and appending with sharing that denies nothing,
// and moving it aside without replacing an existing archive. Paths are
// UTF-8 here; the Windows form opens and moves with wide paths. Tests put
// their own folder in place with SetLogFolderFinder.
#ifndef PEXOLIN_PLATFORM_LOGFOLDER_H
#define PEXOLIN_PLATFORM_LOGFOLDER_H

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace pexolin {
namespace platform {

// The folder separator of the system ("\\" or "/").
extern const char kFolderSeparator;

// The log folder, ending with the separator: "Logs" beside the host
// executable; on Linux, when that cannot be written,
// $XDG_STATE_HOME/Pexolin/Logs (or ~/.local/state/Pexolin/Logs). Created
// with its missing parents where possible.
std::string FindLogFolder();
// The system's answer (platform implementation).
std::string FindSystemLogFolder();
#if !defined(_WIN32)
// Linux: the log folder from the executable's folder (ending with '/'),
// whether its Logs folder can be written, $XDG_STATE_HOME and $HOME (null
// when unset): exeFolder + "Logs/" when writable, else the state folder
// (relative values of the variables are not used).
std::string ChooseLogFolder(const std::string& exeFolder, bool exeLogsWritable,
                            const char* stateHome, const char* home);
#endif
// Replaces how FindLogFolder finds the folder; an empty function puts the
// system's back.
using LogFolderFinder = std::function<std::string()>;
void SetLogFolderFinder(LogFolderFinder finder);

// Creates the folder and its missing parents; whether it exists afterwards.
bool MakeFolderPath(const std::string& folder);
// Opens the file for reading and appending, creating it when missing;
// null on failure.
std::FILE* OpenAppendShared(const std::string& path);
// Renames from to to unless to exists; false when it exists or the move
// fails.
bool RenameNoReplace(const std::string& from, const std::string& to);

}  // namespace platform
}  // namespace pexolin

#endif
