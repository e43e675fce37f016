// Named flags on Linux. A flag is the file <runtime folder>/pexolin-<name>
// of mode 0600: its first byte is the state (a missing byte reads as clear).
// Every holder keeps a shared lock on it; the holder that lets go last gets
// the exclusive lock and removes the file. The runtime folder is
// $XDG_RUNTIME_DIR, or /tmp/pexolin-<uid> (mode 0700) where that is not set.
#include "pexolin/platform/NamedFlag.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pexolin {
namespace platform {

namespace {

constexpr int kOpenTries = 20;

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
    for (int attempt = 0; attempt < kOpenTries; ++attempt) {
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) return nullptr;
        struct stat st {};
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
            close(fd);
            return nullptr;
        }
        if (flock(fd, LOCK_SH) != 0) {
            close(fd);
            return nullptr;
        }
        // A last holder may have removed the name between our open and our
        // lock; then the file we hold is no longer the flag.
        if (SameFile(fd, path)) return std::make_unique<FileFlag>(fd, path);
        close(fd);
    }
    return nullptr;
}

}  // namespace platform
}  // namespace pexolin
