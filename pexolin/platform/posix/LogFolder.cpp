// Log folder and log file services on Linux: the folder beside
// /proc/self/exe, or the user's state folder when that cannot be written.
#include "pexolin/platform/LogFolder.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace pexolin {
namespace platform {

// Picks and creates the folder for log files, and opens and renames the files in it.
// FindSystemLogFolder gathers the executable's folder and the environment, and ChooseLogFolder
// makes the choice from those values alone.
const char kFolderSeparator = '/';

namespace {

// The folder of the host executable, ending with '/'; empty when unknown.
std::string ExeDirectory() {
    std::vector<char> buffer(4096);
    // readlink adds no terminating zero, so the path is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) return std::string();
    std::string path(buffer.data(), static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return std::string();
    return path.substr(0, slash + 1);
}

// Creating files in a folder needs search permission as well as write permission.
bool IsWritableFolder(const std::string& folder) {
    return access(folder.c_str(), W_OK | X_OK) == 0;
}

}  // namespace

// Relative environment values are ignored. If nothing else fits, the folder beside the executable
// is returned even though it is not writable.
std::string ChooseLogFolder(const std::string& exeFolder, bool exeLogsWritable,
                            const char* stateHome, const char* home) {
    if (!exeFolder.empty() && exeLogsWritable) return exeFolder + "Logs/";
    if (stateHome && stateHome[0] == '/') return std::string(stateHome) + "/Pexolin/Logs/";
    if (home && home[0] == '/') return std::string(home) + "/.local/state/Pexolin/Logs/";
    return exeFolder + "Logs/";
}

std::string FindSystemLogFolder() {
    const std::string exeDir = ExeDirectory();
    const std::string beside = exeDir + "Logs/";
    // An unknown executable folder stops the test early, so no "Logs/" is created in the current
    // directory by it.
    const bool writable = !exeDir.empty() && MakeFolderPath(beside) && IsWritableFolder(beside);
    const std::string folder =
        ChooseLogFolder(exeDir, writable, std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
    if (folder != beside) MakeFolderPath(folder);
    return folder;
}

bool MakeFolderPath(const std::string& folder) {
    if (folder.empty()) return false;
    std::string partial;
    for (size_t i = 0; i < folder.size(); ++i) {
        partial += folder[i];
        // Creates each level in turn: "/a/b/" makes "/a/" and then "/a/b/", skipping the root.
        if ((folder[i] == '/' && i > 0) || i + 1 == folder.size()) {
            if (mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) return false;
        }
    }
    // EEXIST may also mean a plain file of that name, so the result is checked to be a folder.
    struct stat st {};
    return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::FILE* OpenAppendShared(const std::string& path) {
    const int fd = open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    std::FILE* file = fdopen(fd, "a+");
    // The stream owns the descriptor only if fdopen succeeds.
    if (!file) close(fd);
    return file;
}

bool RenameNoReplace(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    // Other errors, such as an existing target, are final.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the flag: a hard link refuses an existing name too.
    if (link(from.c_str(), to.c_str()) != 0) return false;
    return unlink(from.c_str()) == 0;
}

}  // namespace platform
}  // namespace pexolin
