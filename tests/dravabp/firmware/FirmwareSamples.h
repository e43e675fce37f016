// Firmware files and images the firmware tests build: headers with chosen
// fields, records of chosen blocks, and the file bytes.
#ifndef TESTS_DRAVABP_FIRMWARE_FIRMWARESAMPLES_H
#define TESTS_DRAVABP_FIRMWARE_FIRMWARESAMPLES_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "dravabp/common/Bytes.h"
#include "abpsim/Recorder.h"
#include "abpsim/SampleData.h"
#include "abpsim/SimSerialPort.h"
#include "dravabp/firmware/FirmwareFile.h"
#include "support/ManualClock.h"
#include "DravABPDevice.h"

struct SampleHeader {
    uint32_t magic = drav::FirmwareHeader::Magic;
    uint32_t format = drav::FirmwareHeader::FormatWord;
    uint16_t version = 105;
    uint16_t build = 23;
    uint16_t recordSize = 264;
    uint16_t recordCount = 0;  // 0: the number of blocks
};

// Blocks of a small firmware: count blocks of size bytes, each at the start
// of its own 512-byte flash segment from 0x8000, the last one holding the
// reset vector area.
inline std::vector<drav::BslDataBlock> SampleBlocks(int count = 4, uint32_t size = 256) {
    std::vector<drav::BslDataBlock> blocks;
    for (int b = 0; b < count; ++b) {
        drav::BslDataBlock block;
        std::memset(&block, 0, sizeof block);
        block.numberOfBytes = size;
        block.startAddr = b + 1 == count ? 0xFF80 : 0x8000 + 0x200 * static_cast<uint32_t>(b);
        for (uint32_t i = 0; i < size; ++i) block.data[i] = static_cast<uint8_t>(b * 31 + i * 7 + 3);
        blocks.push_back(block);
    }
    return blocks;
}

// The file's bytes; extra bytes are appended after the records.
inline std::string FirmwareBytes(const SampleHeader& h, const std::vector<drav::BslDataBlock>& blocks,
                                 const std::string& extra = std::string()) {
    uint8_t header[24] = {};
    drav::PutU32(header, h.magic);
    drav::PutU32(header + 4, h.format);
    drav::PutU16(header + 8, h.version);
    drav::PutU16(header + 10, h.build);
    drav::PutU16(header + 12, h.recordSize);
    drav::PutU16(header + 14, h.recordCount ? h.recordCount : static_cast<uint16_t>(blocks.size()));
    std::string bytes(reinterpret_cast<const char*>(header), sizeof header);
    for (const drav::BslDataBlock& block : blocks) {
        uint8_t record[264];
        std::memcpy(record, block.data, 256);
        drav::PutU32(record + 256, block.numberOfBytes);
        drav::PutU32(record + 260, block.startAddr);
        bytes.append(reinterpret_cast<const char*>(record), sizeof record);
    }
    return bytes + extra;
}

// A configured recorder on an in-process serial port, on a manual clock.
template <int Port>
class SerialRecorderFixture : public ::testing::Test {
protected:
    static constexpr int kPort = Port;
    void SetUp() override {
        abpsim::SampleOptions options;
        abpsim::FillSystemInfo(recorder, options);
    }
    void TearDown() override { DravABP_CloseDevice(); }
    ScopedManualClock clock;
    abpsim::Recorder recorder;
    abpsim::SimLine line{recorder};
    abpsim::ScopedSimPorts ports{line, Port};
};

#endif
