// Test helper (Linux): other processes at a named flag's file. A holder of
// the flag tool killed with SIGKILL (no destructor of its runs), and a
// program that keeps an exclusive lock of its own on the file (flock(1)).
#ifndef TESTS_PEXOLIN_FLAGHOLDERS_H
#define TESTS_PEXOLIN_FLAGHOLDERS_H

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace pexolintest {

// A child process with pipes to its standard input and from its output.
class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& args) {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0) return;
        if (pipe2(out, O_CLOEXEC) != 0) {
            close(in[0]);
            close(in[1]);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        input_ = in[1];
        output_ = out[0];
    }
    ~ChildProcess() { Kill(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The first line the child prints (without its line feed).
    std::string ReadLine() {
        std::string line;
        char c;
        while (output_ >= 0 && read(output_, &c, 1) == 1 && c != '\n') line += c;
        return line;
    }
    // Kills it with SIGKILL, reaps it and closes the pipes.
    void Kill() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
        if (input_ >= 0) close(input_);
        if (output_ >= 0) close(output_);
        input_ = output_ = -1;
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
};

// Lets `holterflag hold NAME` set the flag, then kills it with SIGKILL;
// true when it had set the flag.
inline bool KillFlagHolder(const std::string& tool, const std::string& name) {
    ChildProcess holder({tool, "hold", name});
    bool held = holder.ReadLine() == "held";
    holder.Kill();
    return held;
}

// An exclusive lock of another program on the file, held until released;
// the file is made with the flags' mode and removed at the end.
class ForeignLock {
public:
    explicit ForeignLock(const std::string& path)
        : path_(path),
          made_(MakeFile(path)),
          // -o: flock(1) itself keeps the lock, so killing it lets go at once.
          child_({"flock", "-x", "-o", path, "sh", "-c", "echo locked; read line"}) {
        locked_ = child_.ReadLine() == "locked" && made_;
    }
    ~ForeignLock() {
        Release();
        unlink(path_.c_str());
    }
    bool Locked() const { return locked_; }
    void Release() { child_.Kill(); }

private:
    static bool MakeFile(const std::string& path) {
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) close(fd);
        return fd >= 0;
    }
    std::string path_;
    bool made_;
    ChildProcess child_;
    bool locked_ = false;
};

}  // namespace pexolintest

#endif
