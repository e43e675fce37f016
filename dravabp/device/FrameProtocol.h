// The recorder's frame: header layout, command codes and reply status codes.
#ifndef DRAVABP_DEVICE_FRAMEPROTOCOL_H
#define DRAVABP_DEVICE_FRAMEPROTOCOL_H

#include <cstdint>

#include "dravabp/common/Bytes.h"

namespace drav {

// Command byte of a frame.
enum DeviceCommand : uint8_t {
    CmdNone = 0,
    CmdGetSystemInfo = 1,
    CmdSetSystemInfo = 2,
    CmdGetPageInfo = 3,
    CmdGetResult = 4,
    CmdGetPageData = 5,
    CmdFormatFlash = 9,
    CmdSyncTime = 10,
    CmdHistoryCount = 11,
    CmdReadFlash = 12,
    CmdInfraredOn = 13,
    CmdInfraredOff = 14,
    CmdBluetoothOn = 15,
    CmdBluetoothOff = 16,
    CmdFirmwareUpgrade = 17,
    CmdGetStoredResult = 18,
    CmdMakeDemoData = 19,
    CmdSetUsbMode = 20,
    CmdOfflineMeasure = 21,
    CmdGetRecordData = 22,
    CmdGetDeflateConfig = 23,
    CmdSetDeflateConfig = 24,
    CmdReboot = 25,
    CmdGetDeviceTime = 26,
    CmdBluetoothAfterMeasure = 27,
    CmdNoBluetoothAfterMeasure = 28,
    CmdGetOemInfo = 29,
    CmdStartRecord = 31,
    CommandLimit = 32  // every command code is below this
};

// Status byte of a reply.
enum DeviceStatus : uint8_t {
    StatusOk = 0,
    StatusCommandError = 1,
    StatusUnknownCommand = 2,
    StatusBadParameter = 3,
    StatusIdMismatch = 4,
    StatusNoData = 5,
    StatusRetriesExhausted = 6,
    StatusLengthError = 7,
    StatusUnknownOperation = 8,
    StatusPageInfoMismatch = 9,
    StatusBeyondRecordPages = 10,
    StatusBeyondMaxPages = 11,
    StatusInfraredOff = 12,
    StatusInfraredCheckError = 13,
    StatusInfraredTimeout = 14,
    StatusInfraredBusy = 15,
    StatusBluetoothOff = 16,
    StatusBluetoothCheckError = 17,
    StatusBluetoothTimeout = 18,
    StatusBluetoothBusy = 19,
    StatusChecksumError = 20,
    StatusLimit = 21  // every status code is below this
};

constexpr uint8_t FrameStart1 = 0x04;
constexpr uint8_t FrameStart2 = 0xFF;
constexpr int FrameHeaderSize = 10;
// The length field counts the bytes after it: this much plus the payload.
constexpr int FrameLengthBase = 6;

// The 10-byte header of every frame; multi-byte fields little-endian.
struct FrameHeader {
    uint8_t start1 = FrameStart1;
    uint8_t start2 = FrameStart2;
    uint16_t length = FrameLengthBase;  // bytes after this field: 6 + payload
    uint8_t command = 0;
    uint8_t param1 = 0;
    uint16_t param2 = 0;
    uint8_t status = 0;
    uint8_t checksum = 0;  // 8-bit sum of the payload

    // Total frame size in bytes (header and payload).
    int FrameSize() const { return length + 4; }

    void Encode(uint8_t out[FrameHeaderSize]) const {
        out[0] = start1;
        out[1] = start2;
        PutU16(out + 2, length);
        out[4] = command;
        out[5] = param1;
        PutU16(out + 6, param2);
        out[8] = status;
        out[9] = checksum;
    }
    static FrameHeader Decode(const uint8_t in[FrameHeaderSize]) {
        FrameHeader h;
        h.start1 = in[0];
        h.start2 = in[1];
        h.length = GetU16(in + 2);
        h.command = in[4];
        h.param1 = in[5];
        h.param2 = GetU16(in + 6);
        h.status = in[8];
        h.checksum = in[9];
        return h;
    }
};

}  // namespace drav

#endif
