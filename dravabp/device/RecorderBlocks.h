// Byte layouts of the recorder's blocks: system information, page
// information, result and OEM text. Each block is a byte array; the offsets
// below name its fields and the accessors of common/Bytes.h read them.
#ifndef DRAVABP_DEVICE_RECORDERBLOCKS_H
#define DRAVABP_DEVICE_RECORDERBLOCKS_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "DravABPDevice.h"
#include "dravabp/common/Bytes.h"

namespace drav {

// The recorder's 128-byte system information (commands 1 and 2).
struct SystemInfoBlock {
    static constexpr int Size = 128;
    static constexpr int SerialNumber = 0;      // 12 bytes text
    static constexpr int SerialNumberLen = 12;
    static constexpr int FirmwareText = 12;     // 8 bytes text
    static constexpr int FirmwareTextLen = 8;
    static constexpr int Identity = 20;         // 6 bytes
    static constexpr int IdentityLen = 6;
    static constexpr int ModelDigit1 = 24;      // u8
    static constexpr int ModelDigit2 = 25;      // u8: bits 7-5 model index, bits 4-0 digit
    static constexpr int PatientName = 26;      // 16 bytes text
    static constexpr int PatientID = 42;        // 16 bytes text
    static constexpr int PatientTextLen = 16;
    static constexpr int InitTime = 58;         // 6 bytes
    static constexpr int RecordSetting1 = 64;   // u8, raised to 24
    static constexpr int RecordSetting2 = 68;   // u16, 126..300
    static constexpr int RecordBase = 70;       // u16
    static constexpr int SampleMode = 72;       // u8
    static constexpr int SampleInterval = 73;   // u8
    static constexpr int DayStart = 74;         // u16
    static constexpr int DayEnd = 76;           // u16
    static constexpr int SampleConfig = 78;     // 10 bytes
    static constexpr int SampleConfigLen = 10;
    static constexpr int PatientSex = 88;       // u8
    static constexpr int PatientAge = 89;       // u8
    static constexpr int PatientValue = 90;     // u16
    static constexpr int PatientValue2 = 92;    // u16
    static constexpr int FirmwareBuild = 94;    // u16
    static constexpr int Slope = 112;           // f32
    static constexpr int Offset = 116;          // f32
    static constexpr int RecordCount = 120;     // u16
    static constexpr int Flags1 = 122;          // u8
    static constexpr int Flags2 = 124;          // u8

    uint8_t bytes[Size];

    uint16_t U16(int offset) const { return GetU16(bytes + offset); }
    void SetU16(int offset, uint16_t v) { PutU16(bytes + offset, v); }
    float F32(int offset) const { return GetF32(bytes + offset); }
    void SetF32(int offset, float v) { PutF32(bytes + offset, v); }
    void Clear() { std::memset(bytes, 0, sizeof bytes); }
};
static_assert(sizeof(SystemInfoBlock) == 128, "SystemInfoBlock is 128 bytes");

// Header of one measurement's pressure pages (256 bytes, command 3).
struct PageInfo {
    static constexpr int Size = 256;
    static constexpr int RecordNumber = 0;      // u16
    static constexpr int Time = 2;              // 6 bytes
    static constexpr int PageCount = 9;         // u8
    static constexpr int SampleCount = 10;      // u16
    static constexpr int ResultCode = 12;       // u8, bit 7 cleared
    static constexpr int SBP = 24;              // i16
    static constexpr int DBP = 26;              // i16
    static constexpr int MBP = 28;              // i16
    static constexpr int PR = 30;               // i16
    static constexpr int SkipCount = 60;        // u16
    static constexpr int Slope = 248;           // f32
    static constexpr int Offset = 252;          // f32

    uint8_t bytes[Size];

    uint16_t U16(int offset) const { return GetU16(bytes + offset); }
    void SetU16(int offset, uint16_t v) { PutU16(bytes + offset, v); }
    void Clear() { std::memset(bytes, 0, sizeof bytes); }
};
static_assert(sizeof(PageInfo) == 256, "PageInfo is 256 bytes");

// The recorder's 20-byte result of one measurement (commands 4 and 18); the
// host-visible ResultRecord of DravABPDevice.h has the same layout.
struct ResultBlock {
    static constexpr int Size = 20;
    static constexpr int Time = 0;              // 6 bytes
    static constexpr int Month = 1;
    static constexpr int Day = 2;
    static constexpr int SBP = 6;               // i16
    static constexpr int DBP = 8;               // i16
    static constexpr int MBP = 10;              // i16
    static constexpr int PR = 12;               // i16
    static constexpr int Voltage = 14;          // u8
    static constexpr int Quality = 15;          // u8
    static constexpr int Code = 16;             // u8
    static constexpr int Extra = 17;            // u8

    uint8_t bytes[Size];

    void Clear() { std::memset(bytes, 0, sizeof bytes); }
};
static_assert(sizeof(ResultBlock) == 20, "ResultBlock is 20 bytes");

// The 32-byte OEM text block (command 29).
struct OemInfoBlock {
    static constexpr int Size = 32;
    static constexpr int TextLength = 3;        // u8
    static constexpr int Text = 4;              // up to 28 bytes, not terminated
    static constexpr int TextMax = 28;

    uint8_t bytes[Size];

    void Clear() { std::memset(bytes, 0, sizeof bytes); }
};
static_assert(sizeof(OemInfoBlock) == 32, "OemInfoBlock is 32 bytes");

// The host-visible structures keep the recorder's layouts on every compiler.
static_assert(sizeof(SystemInfo) == 62, "SystemInfo is 62 bytes");
static_assert(offsetof(SystemInfo, RecordCount) == 0 && offsetof(SystemInfo, InitTime) == 2 &&
              offsetof(SystemInfo, PatientName) == 8 && offsetof(SystemInfo, PatientID) == 24 &&
              offsetof(SystemInfo, PatientSex) == 40 && offsetof(SystemInfo, PatientAge) == 41 &&
              offsetof(SystemInfo, PatientValue) == 42 && offsetof(SystemInfo, PatientValue2) == 44 &&
              offsetof(SystemInfo, SampleMode) == 46 && offsetof(SystemInfo, SampleInterval) == 47 &&
              offsetof(SystemInfo, DayStart) == 48 && offsetof(SystemInfo, DayEnd) == 50 &&
              offsetof(SystemInfo, SampleConfig) == 52,
              "SystemInfo field offsets");
static_assert(sizeof(ResultRecord) == 20, "ResultRecord is 20 bytes");
static_assert(offsetof(ResultRecord, Time) == 0 && offsetof(ResultRecord, SBP) == 6 &&
              offsetof(ResultRecord, DBP) == 8 && offsetof(ResultRecord, MBP) == 10 &&
              offsetof(ResultRecord, PR) == 12 && offsetof(ResultRecord, Voltage) == 14 &&
              offsetof(ResultRecord, Quality) == 15 && offsetof(ResultRecord, Code) == 16 &&
              offsetof(ResultRecord, Extra) == 17 && offsetof(ResultRecord, Unused) == 18,
              "ResultRecord field offsets");
static_assert(sizeof(DeviceEntry) == 8 && offsetof(DeviceEntry, Type) == 4, "DeviceEntry layout");

}  // namespace drav

#endif
