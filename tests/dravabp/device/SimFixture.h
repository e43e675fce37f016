// A recorder object wired to the simulated recorder through an in-process
// serial port, under a manual clock.
#ifndef TESTS_DRAVABP_DEVICE_SIMFIXTURE_H
#define TESTS_DRAVABP_DEVICE_SIMFIXTURE_H

#include <gtest/gtest.h>

#include "abpsim/Recorder.h"
#include "abpsim/SampleData.h"
#include "abpsim/SimSerialPort.h"
#include "dravabp/device/CDravABPDevice.h"
#include "support/ManualClock.h"

class SimFixture : public ::testing::Test {
public:
    static constexpr int kPort = 7;

    SimFixture() {
        abpsim::SampleOptions options;
        options.count = 6;
        abpsim::FillSystemInfo(recorder, options);
        abpsim::FillOemInfo(recorder, "Drav Medical");
        abpsim::AddSampleRecords(recorder, options);
    }

    // Opens the device on the simulated port and forgets the requests so far.
    void OpenAs(int type) {
        ASSERT_EQ(device.Open(kPort, type), 1);
        recorder.ClearRequests();
    }

    // Adds a fault on the next request of a command.
    void Fault(uint8_t command, abpsim::FaultKind kind, int value = 0, abpsim::Bytes bytes = {},
               int gapMs = 0) {
        abpsim::Fault f;
        f.command = command;
        f.kind = kind;
        f.value = value;
        f.bytes = std::move(bytes);
        f.gapMs = gapMs;
        recorder.AddFault(f);
    }

    int Send(uint8_t command, uint8_t p1 = 0, uint16_t p2 = 0) {
        return device.SendCommand(command, p1, p2, nullptr, 0, 0);
    }

    ScopedManualClock clock;
    abpsim::Recorder recorder;
    abpsim::SimLine line{recorder};
    abpsim::ScopedSimPorts ports{line, kPort};
    drav::CDravABPDevice device;
};

#endif
