// The simulated recorder behind an in-process serial port. Time runs on the
// library's current clock, so with a manual clock nothing sleeps.
#ifndef ABPSIM_SIMSERIALPORT_H
#define ABPSIM_SIMSERIALPORT_H

#include <cstdint>
#include <deque>
#include <memory>

#include "abpsim/Recorder.h"
#include "dravabp/platform/SerialPort.h"

namespace abpsim {

// The wire between the library and a Recorder: bytes in flight with their
// arrival times.
class SimLine {
public:
    explicit SimLine(Recorder& recorder) : recorder(recorder) {}

    // Delivers request bytes to the recorder and schedules its reply.
    void Send(const uint8_t* data, int count);
    // Schedules bytes to arrive at the given clock time (ms).
    void Schedule(int64_t atMs, Bytes bytes);
    // Earliest arrival time of a byte not yet read; -1 when none.
    int64_t NextArrival() const;
    // Takes up to count bytes that have arrived by nowMs.
    int Take(uint8_t* buffer, int count, int64_t nowMs);
    // Drops the bytes that have arrived by nowMs.
    void DropArrived(int64_t nowMs);

    Recorder& recorder;
    bool held = false;      // a port is open on the line
    int opens = 0;          // successful opens
    int closes = 0;
    int discards = 0;       // DiscardInput calls

private:
    struct InFlight {
        int64_t atMs;
        Bytes bytes;
        size_t offset;
    };
    std::deque<InFlight> m_queue;
};

// A SerialPort on the line; fails to open while another one holds it.
std::unique_ptr<drav::platform::SerialPort> OpenSimPort(SimLine& line);

// Installs a serial-port factory that opens the line as port portNumber (all
// other numbers fail); removes it again when destroyed.
class ScopedSimPorts {
public:
    ScopedSimPorts(SimLine& line, int portNumber);
    ~ScopedSimPorts();
};

}  // namespace abpsim

#endif
