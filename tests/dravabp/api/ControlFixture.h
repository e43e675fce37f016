// A simulated recorder behind an in-process serial port, with a manual
// clock and a fixed time zone, for the control and result exports.
#ifndef TESTS_DRAVABP_API_CONTROLFIXTURE_H
#define TESTS_DRAVABP_API_CONTROLFIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DravABPDevice.h"
#include "abpsim/Recorder.h"
#include "abpsim/SimSerialPort.h"
#include "dravabp/device/RecorderBlocks.h"
#include "support/ManualClock.h"
#include "support/TzGuard.h"

class SimRecorderTest : public ::testing::Test {
protected:
    static constexpr int kPort = 11;
    static constexpr int64_t kStartSeconds = 1709282655;  // 2024-03-01 08:44:15 UTC

    SimRecorderTest() { FillBlock(recorder.systemInfo); }
    void TearDown() override { DravABP_CloseDevice(); }

    // A configured recorder: every field in range, a full-length old patient.
    static void FillBlock(drav::SystemInfoBlock& b) {
        using B = drav::SystemInfoBlock;
        b.Clear();
        for (int i = 0; i < B::Size; ++i) b.bytes[i] = static_cast<uint8_t>(0xA0 + i % 16);
        std::memcpy(b.bytes + B::SerialNumber, "ABP2400123\0\0", 12);
        std::memcpy(b.bytes + B::PatientName, "OLDPATIENTNAME16", 16);
        std::memcpy(b.bytes + B::PatientID, "ID-0123456789ABC", 16);
        const uint8_t time[6] = {23, 12, 31, 23, 59, 58};
        std::memcpy(b.bytes + B::InitTime, time, 6);
        b.bytes[B::RecordSetting1] = 30;
        b.SetU16(B::RecordSetting2, 200);
        b.SetU16(B::RecordBase, 10);
        b.bytes[B::SampleMode] = 0;
        b.bytes[B::SampleInterval] = 15;
        b.SetU16(B::DayStart, 420);
        b.SetU16(B::DayEnd, 1320);
        for (int i = 0; i < B::SampleConfigLen; ++i) b.bytes[B::SampleConfig + i] = static_cast<uint8_t>(10 + i);
        b.bytes[B::PatientSex] = 1;
        b.bytes[B::PatientAge] = 61;
        b.SetU16(B::PatientValue, 170);
        b.SetU16(B::PatientValue2, 65);
        b.SetU16(B::FirmwareBuild, 1031);
        b.SetF32(B::Slope, 1.0f);
        b.SetF32(B::Offset, 0.5f);
        b.SetU16(B::RecordCount, 0);
        b.bytes[B::Flags1] = 0;
        b.bytes[B::Flags2] = 0;
    }

    // Opens the recorder on the link of the given type and, when asked,
    // reads its system information; then forgets the requests so far.
    void Open(int type = TransportVirtualCom, bool readInfo = true) {
        recorder.link = type == TransportInfrared    ? abpsim::Link::Infrared
                        : type == TransportBluetooth ? abpsim::Link::Bluetooth
                                                     : abpsim::Link::Cable;
        ASSERT_EQ(DravABP_OpenDevice(kPort, type), 1);
        if (readInfo) {
            SystemInfo info;
            ASSERT_EQ(DravABP_GetSystemInfo(&info), 1);
        }
        recorder.ClearRequests();
    }

    // Adds a fault to every reply to command.
    void AddFault(uint8_t command, abpsim::FaultKind kind, int value = 0) {
        abpsim::Fault fault;
        fault.command = command;
        fault.kind = kind;
        fault.value = value;
        recorder.AddFault(fault);
    }

    // The requests received of one command.
    std::vector<abpsim::Request> RequestsOf(uint8_t command) const {
        std::vector<abpsim::Request> found;
        for (const abpsim::Request& q : recorder.Requests())
            if (q.header.command == command) found.push_back(q);
        return found;
    }

    ScopedManualClock clock{kStartSeconds};
    TzGuard tz{"UTC0"};
    abpsim::Recorder recorder;
    abpsim::SimLine line{recorder};
    abpsim::ScopedSimPorts ports{line, kPort};
};

#endif
