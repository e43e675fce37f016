// Named flags on Linux. A flag is the file <runtime folder>/pexolin-<name>
// of mode 0600: its first byte is the state (a missing byte reads as clear).
// Every holder keeps a shared lock on it, so the kernel lets go of a
// holder's lock however it ends. An opener that gets the exclusive lock at
// once is the only holder: whatever state the file keeps was left by holders
// that are gone (a killed process runs no destructor), and it clears it, as
// a named event that is made anew starts clear. The holder that lets go last
// gets the exclusive lock and removes the file.
//
// No lock is waited for: another process's exclusive lock (an opener
// between its two locks, the last holder removing the file, or a program
// that took one of its own) is tried again for a bounded while, then the
// flag cannot be had. The runtime folder is $XDG_RUNTIME_DIR, or
// /tmp/pexolin-<uid> (mode 0700) where that is not set.
#include "pexolin/platform/NamedFlag.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pexolin {
namespace platform {

namespace {

// How long an opener tries against another process's exclusive lock: an
// opener or a last holder keeps it for microseconds, so about a second
// only runs out against a lock that some other program holds.
constexpr int kLockTries = 400;
constexpr long kLockPauseNs = 2500000;  // 2.5 ms

bool IsOwnPrivateFolder(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

// The folder flags live in, made private to the user; empty when none can be had.
std::string RuntimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/' && IsOwnPrivateFolder(runtime)) return runtime;
    std::string folder = "/tmp/pexolin-" + std::to_string(geteuid());
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::string();
    return IsOwnPrivateFolder(folder) ? folder : std::string();
}

bool SameFile(int fd, const std::string& path) {
    struct stat held {}, named {};
    if (fstat(fd, &held) != 0 || lstat(path.c_str(), &named) != 0) return false;
    return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

bool IsOwnFlagFile(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

void Pause() {
    timespec pause{0, kLockPauseNs};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

enum class Hold {
    Held,     // a shared lock on the file that bears the name now
    Refused,  // not a flag file of ours
    Busy,     // another exclusive lock, or the name went to another file
};

// Takes a shared lock on the open file without waiting, clearing the state
// when no one else holds the flag.
Hold HoldFlag(int fd, const std::string& path) {
    if (!IsOwnFlagFile(fd)) return Hold::Refused;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        if (!SameFile(fd, path)) return Hold::Busy;  // removed by its last holder meanwhile
        if (ftruncate(fd, 0) != 0) return Hold::Refused;
    }
    // From the exclusive lock (the change is not atomic) or beside other holders.
    if (flock(fd, LOCK_SH | LOCK_NB) != 0) return Hold::Busy;
    return SameFile(fd, path) ? Hold::Held : Hold::Busy;
}

class FileFlag : public NamedFlag {
public:
    FileFlag(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    ~FileFlag() override {
        // The last holder gets the exclusive lock at once and removes the name.
        if (flock(fd_, LOCK_EX | LOCK_NB) == 0 && SameFile(fd_, path_)) unlink(path_.c_str());
        close(fd_);
    }
    bool Set() override { return Write(1); }
    bool Reset() override { return Write(0); }
    bool IsSet() override {
        unsigned char state = 0;
        return pread(fd_, &state, 1, 0) == 1 && state != 0;
    }

private:
    bool Write(unsigned char state) { return pwrite(fd_, &state, 1, 0) == 1; }

    int fd_;
    std::string path_;
};

}  // namespace

std::unique_ptr<NamedFlag> OpenNamedFlag(const std::string& name) {
    if (!IsValidFlagName(name)) return nullptr;
    std::string folder = RuntimeFolder();
    if (folder.empty()) return nullptr;
    std::string path = folder + "/pexolin-" + name;
    for (int attempt = 0; attempt < kLockTries; ++attempt) {
        if (attempt > 0) Pause();
        // Non-blocking: a FIFO put at the name must not hold the opener.
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
        if (fd < 0) return nullptr;
        Hold hold = HoldFlag(fd, path);
        if (hold == Hold::Held) return std::make_unique<FileFlag>(fd, path);
        close(fd);
        if (hold == Hold::Refused) return nullptr;
    }
    return nullptr;
}

}  // namespace platform
}  // namespace pexolin
