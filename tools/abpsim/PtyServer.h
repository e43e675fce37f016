// The simulated recorder on a pseudo-terminal: the library opens the tty
// side as a serial port, the server answers on the other side.
#ifndef ABPSIM_PTYSERVER_H
#define ABPSIM_PTYSERVER_H

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "abpsim/Recorder.h"

namespace abpsim {

class PtyServer {
public:
    explicit PtyServer(Recorder& recorder);
    ~PtyServer();
    PtyServer(const PtyServer&) = delete;
    PtyServer& operator=(const PtyServer&) = delete;

    // Creates the pseudo-terminal; false on failure.
    bool Open();
    // Path of the tty side, e.g. /dev/pts/3.
    const std::string& TtyPath() const { return m_ttyPath; }
    // Each request received is written there as "REQ <hex>" (null: none).
    void SetLog(std::FILE* log) { m_log = log; }

    // Serves on a thread of its own until Stop.
    void Start();
    void Stop();
    // Serves on the calling thread until *stop becomes true.
    void Serve(const std::atomic<bool>& stop);

    // Runs fn(recorder) while the server does not touch the recorder.
    template <class F>
    auto With(F fn) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return fn(m_recorder);
    }

private:
    Recorder& m_recorder;
    std::mutex m_mutex;
    int m_master = -1;
    int m_tty = -1;  // kept open so the line stays up between clients
    std::string m_ttyPath;
    std::FILE* m_log = nullptr;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The main loop of a simulator program: creates the pseudo-terminal, prints
// its tty path on the first line of standard output, writes the requests to
// logPath ("-": standard error, empty: nowhere) and serves until SIGINT or
// SIGTERM. The exit status: 0, or 1 when no pseudo-terminal could be made.
int ServeUntilSignal(Recorder& recorder, const char* program, const std::string& logPath);

}  // namespace abpsim

#endif
