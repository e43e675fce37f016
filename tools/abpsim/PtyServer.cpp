// Pseudo-terminal server of the simulated recorder: bytes from the tty side
// go to the recorder, its reply chunks go back when they are due.
#include "abpsim/PtyServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace abpsim {

namespace {

// Moves bytes between the master side of a pseudo-terminal and the Recorder in one poll loop, run
// either on the server's own thread or on the caller's. Serve reads what has arrived, feeds it to
// the recorder under m_mutex and queues the returned chunks by due time; the same loop writes them
// once that time has passed. Open has to succeed before Start or Serve, and SetLog belongs before
// serving because it takes no lock. Due times use the monotonic clock, so setting the wall clock
// does not shift them.
int64_t NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Without raw mode the line discipline would echo bytes, translate line ends and act on control
// characters, which corrupts binary frames.
void MakeRaw(int fd) {
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) return;
    cfmakeraw(&tio);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &tio);
}

// At namespace scope because a signal handler receives no context pointer; Serve polls it by
// reference.
std::atomic<bool> g_stopSignal{false};

void OnStopSignal(int) { g_stopSignal = true; }

struct Due {
    int64_t atMs;
    Bytes bytes;
};

}  // namespace

PtyServer::PtyServer(Recorder& recorder) : m_recorder(recorder) {}

// The thread is joined before the descriptors close, since Serve uses m_master until it returns.
PtyServer::~PtyServer() {
    Stop();
    if (m_tty >= 0) ::close(m_tty);
    if (m_master >= 0) ::close(m_master);
}

bool PtyServer::Open() {
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0) return false;
    // Both calls must precede opening the tty side. After a failure here the destructor still
    // closes m_master.
    if (grantpt(m_master) != 0 || unlockpt(m_master) != 0) return false;
    const char* name = ptsname(m_master);
    if (!name) return false;
    m_ttyPath = name;
    m_tty = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_tty < 0) return false;
    MakeRaw(m_tty);
    MakeRaw(m_master);
    // A full buffer then gives EAGAIN, which the write loop in Serve handles by waiting.
    int flags = fcntl(m_master, F_GETFL);
    fcntl(m_master, F_SETFL, flags | O_NONBLOCK);
    return true;
}

void PtyServer::Start() {
    if (m_thread.joinable() || m_master < 0) return;
    m_stop = false;
    m_thread = std::thread([this] { Serve(m_stop); });
}

void PtyServer::Stop() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
}

void PtyServer::Serve(const std::atomic<bool>& stop) {
    std::vector<Due> due;
    uint8_t buffer[1024];
    while (!stop) {
        int64_t now = NowMs();
        int timeout = 20;
        // Waits at most 20 ms so that stop is noticed, and less when a reply is nearer: due in 7
        // ms waits 7, overdue waits 0.
        if (!due.empty()) timeout = static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(20, due.front().atMs - now)));
        pollfd pfd{m_master, POLLIN, 0};
        int rc = poll(&pfd, 1, timeout);
        if (rc > 0 && (pfd.revents & POLLIN)) {
            ssize_t n = ::read(m_master, buffer, sizeof buffer);
            if (n > 0) {
                std::lock_guard<std::mutex> lock(m_mutex);
                // One read may complete no request or several, so only those past this count are
                // logged.
                size_t before = m_recorder.Requests().size();
                std::vector<ReplyChunk> chunks = m_recorder.Feed(buffer, static_cast<size_t>(n));
                if (m_log) {
                    const std::vector<Request>& all = m_recorder.Requests();
                    for (size_t i = before; i < all.size(); ++i)
                        std::fprintf(m_log, "REQ %s\n", Hex(all[i].raw).c_str());
                    std::fflush(m_log);
                }
                int64_t arrived = NowMs();
                for (ReplyChunk& c : chunks) {
                    Due d{arrived + c.atMs, std::move(c.bytes)};
                    // upper_bound places a chunk behind others due at the same time, which keeps
                    // the bytes in order.
                    auto pos = std::upper_bound(due.begin(), due.end(), d.atMs,
                                                [](int64_t t, const Due& x) { return t < x.atMs; });
                    due.insert(pos, std::move(d));
                }
            }
        } else if (rc > 0 && (pfd.revents & (POLLHUP | POLLERR))) {
            ::usleep(10000);
        }
        now = NowMs();
        while (!due.empty() && due.front().atMs <= now) {
            const Bytes& b = due.front().bytes;
            size_t sent = 0;
            while (sent < b.size()) {
                ssize_t w = ::write(m_master, b.data() + sent, b.size() - sent);
                // A partial write resumes at sent; an error other than EAGAIN or EINTR drops the
                // rest of this chunk.
                if (w > 0) sent += static_cast<size_t>(w);
                else if (w < 0 && errno != EAGAIN && errno != EINTR) break;
                else ::usleep(1000);
            }
            due.erase(due.begin());
        }
    }
}

int ServeUntilSignal(Recorder& recorder, const char* program, const std::string& logPath) {
    PtyServer server(recorder);
    if (!server.Open()) {
        std::fprintf(stderr, "%s: cannot create a pseudo-terminal: %s\n", program, std::strerror(errno));
        return 1;
    }
    std::FILE* log = logPath == "-" ? stderr : logPath.empty() ? nullptr : std::fopen(logPath.c_str(), "w");
    server.SetLog(log);
    signal(SIGINT, OnStopSignal);
    signal(SIGTERM, OnStopSignal);
    // Flushed before serving starts, so a parent process reading through a pipe gets the path
    // immediately.
    std::printf("%s\n", server.TtyPath().c_str());
    std::fflush(stdout);
    server.Serve(g_stopSignal);
    if (log && log != stderr) std::fclose(log);
    return 0;
}

}  // namespace abpsim
