// The library's record of one blood-pressure measurement and the repair of
// implausible result times.
#ifndef DRAVABP_DEVICE_BPRESULTRECORD_H
#define DRAVABP_DEVICE_BPRESULTRECORD_H

#include <cstdint>
#include <memory>
#include <vector>

namespace drav {

struct BpResultRecord {
    int32_t MeasureID = 0;      // stays 0; the result writer stores the recording's number
    int32_t RecordID = 0;       // 0-based position in the recorder's list
    int64_t MeasureTime = 0;    // seconds since 1970-01-01 UTC
    uint8_t Code = 0;           // code byte as the recorder gives it (bit 7 included)
    uint8_t PageCnt = 0;        // 256-byte pages held in Data
    uint8_t Voltage = 0;
    uint8_t Quality = 0;
    int16_t SBP = 0;
    int16_t MBP = 0;
    int16_t DBP = 0;
    int16_t PR = 0;
    uint8_t IsExclude = 0;      // assessment: 1 when the measurement does not count
    uint8_t IsDay = 0;          // assessment: 1 inside the day window
    uint16_t GapSeconds = 0;    // assessment: seconds since the previous valid one
    uint8_t Reserved[3] = {0, 0, 0};  // result byte 17, 0, time-repaired flag
    char Activity[33] = {0};
    std::unique_ptr<uint8_t[]> PageInfo;  // 256-byte copy, may be null
    std::unique_ptr<uint8_t[]> Data;      // PageCnt * 256 bytes, may be null

    BpResultRecord() = default;
    BpResultRecord(BpResultRecord&&) = default;
    BpResultRecord& operator=(BpResultRecord&&) = default;
};

using BpResultList = std::vector<BpResultRecord>;

// Replaces implausible time bytes (years since 2000, month, day, hour, minute,
// second) by the host's current local time; 1 when any byte was replaced.
int FixResultTime(uint8_t time[6]);

}  // namespace drav

#endif
