// A call run in a child process with a time limit, for tests of calls that
// must never wait: a call that does not return in time is killed and shows
// as timed out instead of hanging the test. POSIX only (fork).
#ifndef TESTS_SUPPORT_CHILDRUN_H
#define TESTS_SUPPORT_CHILDRUN_H

#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

constexpr int kChildTimeLimitMs = 10000;

// What a call answered in a child process; timedOut when it did not return
// within the limit (the child is then killed).
struct ChildAnswer {
    bool timedOut = false;
    bool exited = false;
    std::string answer;
};

inline ChildAnswer RunInChild(const std::function<std::string()>& call) {
    ChildAnswer result;
    int fds[2];
    if (pipe(fds) != 0) return result;
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        const std::string answer = call();
        ssize_t written = write(fds[1], answer.data(), answer.size());
        _exit(written == static_cast<ssize_t>(answer.size()) ? 0 : 1);
    }
    close(fds[1]);
    if (child < 0) {
        close(fds[0]);
        return result;
    }
    struct pollfd wait = {fds[0], POLLIN, 0};
    char buffer[4096];
    for (;;) {
        const int ready = poll(&wait, 1, kChildTimeLimitMs);
        if (ready <= 0) {
            result.timedOut = true;
            kill(child, SIGKILL);
            break;
        }
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        result.answer.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    result.exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

#endif
