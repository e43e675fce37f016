// Hand-over on Linux: a Unix socket of the running analysis program in the
// user's runtime folder, and posix_spawn.
#include "pexolin/platform/HandOver.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <linux/sockios.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "pexolin/base/Bytes.h"
#include "pexolin/base/TextHelpers.h"
#include "pexolin/platform/HandOverSettings.h"

extern char** environ;

namespace pexolin {
namespace platform {

namespace {

// Writes all bytes; false on an error or a closed peer.
bool SendAll(int fd, const uint8_t* data, size_t length) {
    while (length > 0) {
        ssize_t n = send(fd, data, length, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

// Programs started and not yet seen to end: reaped when they have, so no
// finished one stays behind as a zombie of the host.
std::mutex g_startedLock;
std::vector<pid_t> g_started;

void ReapFinished() {
    std::lock_guard<std::mutex> guard(g_startedLock);
    for (size_t i = 0; i < g_started.size();) {
        if (waitpid(g_started[i], nullptr, WNOHANG) != 0) {
            g_started.erase(g_started.begin() + static_cast<long>(i));
        } else {
            ++i;
        }
    }
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t word[4];
    PutLe32(word, v);
    out.insert(out.end(), word, word + 4);
}

int64_t NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Waits for the program's one-byte answer. The answer or the bound ends the
// wait; at the bound a program that has read the whole message has the path
// (it only takes long to handle it), one that has not read it never got it.
HandOverResult AwaitAnswer(int fd, int boundMs) {
    const int64_t end = NowMs() + boundMs;
    for (;;) {
        const int64_t left = end - NowMs();
        pollfd wait{fd, POLLIN, 0};
        int ready = left > 0 ? poll(&wait, 1, static_cast<int>(left)) : 0;
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return HandOverResult::NoAnswer;
        if (ready == 0) {
            int unread = -1;  // bytes of ours the program has not read
            return ioctl(fd, SIOCOUTQ, &unread) == 0 && unread == 0 ? HandOverResult::Handed
                                                                     : HandOverResult::NoAnswer;
        }
        uint8_t answer = 0;
        ssize_t n = recv(fd, &answer, 1, 0);
        if (n < 0 && errno == EINTR) continue;
        // A connection closed without an answer: the path was not taken.
        return n == 1 ? HandOverResult::Handed : HandOverResult::NoAnswer;
    }
}

}  // namespace

bool IsRegularFile(const std::u16string& path) {
    if (path.empty()) return false;
    struct stat st {};
    return stat(ToUtf8(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

HandOverResult HandToRunningProgram(const std::u16string& filePath) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || runtime[0] != '/') return HandOverResult::NotRunning;
    std::string socketPath = std::string(runtime) + "/" + PEXOLIN_HANDOVER_SOCKET_NAME;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketPath.size() >= sizeof address.sun_path) return HandOverResult::NotRunning;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);

    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return HandOverResult::NotRunning;
    const int boundMs = std::max(1, HandOverTimeoutMs());  // a zero time-out would be none
    // A program whose queue of connections or whose input is full holds
    // the connect and the send no longer than the bound.
    timeval sendBound{boundMs / 1000, (boundMs % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendBound, sizeof sendBound);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        const bool full = errno == EAGAIN;  // a program that accepts no one in time
        close(fd);
        return full ? HandOverResult::NoAnswer : HandOverResult::NotRunning;
    }
    // Only a program of the same user is a running analysis program.
    ucred peer{};
    socklen_t peerLength = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &peerLength) != 0 || peer.uid != geteuid()) {
        close(fd);
        return HandOverResult::NotRunning;
    }
    std::vector<uint8_t> message;
    Put32(message, 0);  // dwData
    Put32(message, static_cast<uint32_t>(filePath.size() * 2));
    for (char16_t unit : filePath) {
        uint8_t bytes[2];
        PutLe16(bytes, unit);
        message.insert(message.end(), bytes, bytes + 2);
    }
    HandOverResult result = HandOverResult::NoAnswer;
    if (SendAll(fd, message.data(), message.size())) result = AwaitAnswer(fd, boundMs);
    close(fd);
    return result;
}

bool StartAnalysisProgram(const std::u16string& program, const std::u16string& filePath, int* errorCode) {
    ReapFinished();
    // The program started is the file that was tested, by its absolute path.
    std::string programUtf8 = ToUtf8(program);
    char resolved[PATH_MAX];
    if (realpath(programUtf8.c_str(), resolved) == nullptr) {
        if (errorCode) *errorCode = errno;
        return false;
    }
    std::string fileUtf8 = ToUtf8(filePath);
    std::vector<char> arg0(programUtf8.begin(), programUtf8.end());
    arg0.push_back('\0');
    std::vector<char> arg1(fileUtf8.begin(), fileUtf8.end());
    arg1.push_back('\0');
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    pid_t child = 0;
    int rc = posix_spawn(&child, resolved, nullptr, nullptr, argv, environ);
    if (rc != 0) {
        if (errorCode) *errorCode = rc;
        return false;
    }
    std::lock_guard<std::mutex> guard(g_startedLock);
    g_started.push_back(child);
    return true;
}

}  // namespace platform
}  // namespace pexolin
