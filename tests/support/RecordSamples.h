// A recorder block and measurements to write into record files, shared by
// the record-file tests and the benchmark.
#ifndef TESTS_SUPPORT_RECORDSAMPLES_H
#define TESTS_SUPPORT_RECORDSAMPLES_H

#include <cstring>
#include <memory>

#include "dravabp/device/BpResultRecord.h"
#include "dravabp/device/RecorderBlocks.h"

namespace recordsample {

// Identity bytes 61 62 63 64 0A 05 ("YWJJZA-A5"), initialised 2023-05-06
// 07:08:09, patient "Zhang San" / "P-0042", sex 1, day window 480..1260.
inline drav::SystemInfoBlock MakeBlock() {
    drav::SystemInfoBlock block;
    block.Clear();
    const uint8_t identity[6] = {0x61, 0x62, 0x63, 0x64, 0x0A, 0x05};
    std::memcpy(block.bytes + drav::SystemInfoBlock::Identity, identity, sizeof identity);
    const uint8_t init[6] = {23, 5, 6, 7, 8, 9};
    std::memcpy(block.bytes + drav::SystemInfoBlock::InitTime, init, sizeof init);
    std::memcpy(block.bytes + drav::SystemInfoBlock::PatientName, "Zhang San", 9);
    std::memcpy(block.bytes + drav::SystemInfoBlock::PatientID, "P-0042", 6);
    block.bytes[drav::SystemInfoBlock::PatientSex] = 1;
    block.SetU16(drav::SystemInfoBlock::DayStart, 480);
    block.SetU16(drav::SystemInfoBlock::DayEnd, 1260);
    for (int i = 100; i < 128; ++i) block.bytes[i] = static_cast<uint8_t>(i);
    return block;
}

// n measurements 15 minutes apart from start, with distinct values.
inline drav::BpResultList MakeRecords(int n, int64_t start = 1683356889) {
    drav::BpResultList list;
    for (int i = 0; i < n; ++i) {
        drav::BpResultRecord r;
        r.RecordID = i;
        r.MeasureTime = start + 900LL * i;
        r.Code = static_cast<uint8_t>(0x80 | (i & 0x7F));
        r.Voltage = 200;
        r.Quality = static_cast<uint8_t>(i % 4);
        r.SBP = static_cast<int16_t>(120 + i % 30);
        r.MBP = static_cast<int16_t>(95 + i % 10);
        r.DBP = static_cast<int16_t>(80 + i % 20);
        r.PR = static_cast<int16_t>(70 + i % 15);
        r.Reserved[0] = static_cast<uint8_t>(i & 0xFF);
        list.push_back(std::move(r));
    }
    return list;
}

// The 256-byte page information filled with a byte pattern.
inline std::unique_ptr<uint8_t[]> MakePage(uint8_t seed, int pages = 1) {
    std::unique_ptr<uint8_t[]> page(new uint8_t[256 * pages]);
    for (int i = 0; i < 256 * pages; ++i) page[i] = static_cast<uint8_t>(seed + i);
    return page;
}

}  // namespace recordsample

#endif
