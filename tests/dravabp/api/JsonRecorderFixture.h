// A simulated recorder with a day of measurements behind an in-process
// serial port, for the tests of the JSON exports.
#ifndef TESTS_DRAVABP_API_JSONRECORDERFIXTURE_H
#define TESTS_DRAVABP_API_JSONRECORDERFIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>

#include "DravABPDevice.h"
#include "abpsim/Recorder.h"
#include "abpsim/SampleData.h"
#include "abpsim/SimSerialPort.h"
#include "support/ManualClock.h"
#include "support/TzGuard.h"

class JsonRecorderTest : public ::testing::Test {
protected:
    static constexpr int kPort = 9;

    void TearDown() override { DravABP_CloseDevice(); }

    // Fills the recorder with records measurements and opens it; reads the
    // system information when asked.
    void Start(int records, bool readSystemInfo) {
        DravABP_CloseDevice();
        recorder.Reset();
        recorder.ClearFaults();
        abpsim::SampleOptions options;
        options.count = records;
        abpsim::FillSystemInfo(recorder, options);
        abpsim::AddSampleRecords(recorder, options);
        ASSERT_EQ(DravABP_OpenDevice(kPort, TransportVirtualCom), 1);
        if (readSystemInfo) {
            SystemInfo info;
            ASSERT_EQ(DravABP_GetSystemInfo(&info), 1);
        }
        recorder.ClearRequests();
    }

    int CountRequests(uint8_t command) const {
        int n = 0;
        for (uint8_t c : recorder.RequestCommands()) n += c == command;
        return n;
    }

    void Fault(uint8_t command, int occurrence, abpsim::FaultKind kind, int value = 0) {
        abpsim::Fault fault;
        fault.command = command;
        fault.occurrence = occurrence;
        fault.kind = kind;
        fault.value = value;
        recorder.AddFault(fault);
    }

    // Systolic pressure of stored record r (from 1).
    int StoredSbp(int r) const {
        const uint8_t* b = recorder.records[r - 1].result.bytes;
        return static_cast<int16_t>(b[6] | (b[7] << 8));
    }

    TzGuard tz{"CST-8"};
    ScopedManualClock clock{1709424000};  // 2024-03-03 08:00 in CST-8
    abpsim::Recorder recorder;
    abpsim::SimLine line{recorder};
    abpsim::ScopedSimPorts ports{line, kPort};
};

#endif
