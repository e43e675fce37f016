// The simulated recorder behind an in-process serial port, timed by the
// library's current clock.
#include "abpsim/SimSerialPort.h"

#include <algorithm>
#include <cstring>

#include "dravabp/platform/Clock.h"

namespace abpsim {

// Carries bytes between a port and the simulated recorder on one shared clock. Send feeds a
// request to the recorder and turns each reply chunk's delay into an absolute arrival time in
// m_queue; a port's Read then takes what has arrived, or sleeps on the same clock until the next
// arrival or its time-out. The queue, the held flag and the counters belong to the line, not the
// port, so bytes in flight when a port closes are still there for the next one.
void SimLine::Send(const uint8_t* data, int count) {
    int64_t now = drav::platform::MonotonicMs();
    for (ReplyChunk& chunk : recorder.Feed(data, static_cast<size_t>(count)))
        Schedule(now + chunk.atMs, std::move(chunk.bytes));
}

void SimLine::Schedule(int64_t atMs, Bytes bytes) {
    if (bytes.empty()) return;
    // Keeps the queue sorted by arrival time. upper_bound places a chunk behind those due at the
    // same moment, so chunks scheduled for one time are read in the order they were sent.
    auto pos = std::upper_bound(m_queue.begin(), m_queue.end(), atMs,
                                [](int64_t t, const InFlight& f) { return t < f.atMs; });
    m_queue.insert(pos, InFlight{atMs, std::move(bytes), 0});
}

int64_t SimLine::NextArrival() const { return m_queue.empty() ? -1 : m_queue.front().atMs; }

int SimLine::Take(uint8_t* buffer, int count, int64_t nowMs) {
    int got = 0;
    while (got < count && !m_queue.empty() && m_queue.front().atMs <= nowMs) {
        InFlight& f = m_queue.front();
        // A chunk may be read in parts: with 10 bytes queued and room for 4, offset becomes 4 and
        // the chunk stays in front for the next call.
        size_t n = std::min(f.bytes.size() - f.offset, static_cast<size_t>(count - got));
        std::memcpy(buffer + got, f.bytes.data() + f.offset, n);
        got += static_cast<int>(n);
        f.offset += n;
        if (f.offset == f.bytes.size()) m_queue.pop_front();
    }
    return got;
}

void SimLine::DropArrived(int64_t nowMs) {
    while (!m_queue.empty() && m_queue.front().atMs <= nowMs) m_queue.pop_front();
}

namespace {

class SimPort : public drav::platform::SerialPort {
public:
    explicit SimPort(SimLine& line) : m_line(line) {
        m_line.held = true;
        ++m_line.opens;
    }
    ~SimPort() override {
        m_line.held = false;
        ++m_line.closes;
    }

    bool SetLine(int, int) override { return true; }
    bool SetTimeouts(int intervalMs, int totalMs, int, int) override {
        m_intervalMs = intervalMs;
        m_totalMs = totalMs;
        return true;
    }

    // Returns when count bytes arrived, intervalMs after the last byte, or
    // after totalMs without any byte; waiting advances the clock.
    int Read(uint8_t* buffer, int count) override {
        int got = 0;
        // Before the first byte the limit is the total time-out, afterwards the interval. With 100
        // and 50 ms, bytes due at 80 and 120 are both read, as 120 is within 80 + 50; a second
        // byte due at 140 is left and the read ends at 130.
        int limit = m_totalMs;
        int64_t waitedFrom = drav::platform::MonotonicMs();
        while (got < count) {
            int64_t now = drav::platform::MonotonicMs();
            int n = m_line.Take(buffer + got, count - got, now);
            if (n > 0) {
                got += n;
                limit = m_intervalMs;
                waitedFrom = now;
                continue;
            }
            int64_t next = m_line.NextArrival();
            int64_t end = waitedFrom + limit;
            if (next < 0 || next > end) {
                if (end > now) drav::platform::SleepMs(static_cast<int>(end - now));
                break;
            }
            if (next > now) drav::platform::SleepMs(static_cast<int>(next - now));
        }
        return got;
    }

    int Write(const uint8_t* data, int count) override {
        m_line.Send(data, count);
        return count;
    }
    void DiscardInput() override {
        ++m_line.discards;
        // Bytes whose arrival time is still ahead stay queued and turn up in a later Read.
        m_line.DropArrived(drav::platform::MonotonicMs());
    }
    void DiscardOutput() override {}
    void ClearErrors() override {}

private:
    SimLine& m_line;
    int m_intervalMs = 50;
    int m_totalMs = 100;
};

}  // namespace

std::unique_ptr<drav::platform::SerialPort> OpenSimPort(SimLine& line) {
    if (line.held) return nullptr;
    return std::unique_ptr<drav::platform::SerialPort>(new SimPort(line));
}

ScopedSimPorts::ScopedSimPorts(SimLine& line, int portNumber) {
    // The factory keeps only this pointer, so the line must outlive the installed factory.
    SimLine* target = &line;
    drav::platform::SetSerialPortFactory([target, portNumber](int n) {
        return n == portNumber ? OpenSimPort(*target) : nullptr;
    });
}

ScopedSimPorts::~ScopedSimPorts() { drav::platform::SetSerialPortFactory(nullptr); }

}  // namespace abpsim
