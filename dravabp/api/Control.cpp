// Exports that control the recorder (restart, clock, recording start),
// read its system information and OEM text, program a recording, edit the
// cached flag bits, and the library's version and quality codes.
#include <cstring>

#include "DravABPDevice.h"
#include "dravabp/common/DateTime.h"
#include "dravabp/common/ExportGuard.h"
#include "dravabp/device/CDravABPDevice.h"
#include "dravabp/device/SystemInfoMerge.h"

using namespace drav;

namespace drav {
namespace {

const int kVersionCode = 20230606;

// Sends a status-only command with parameters 0 on the open connection.
int SimpleCommand(uint8_t command) {
    CDravABPDevice& device = TheDevice();
    if (!device.IsOpened()) return 0;
    return device.SendCommand(command, 0, 0, nullptr, 0, 0) ? 1 : 0;
}

// Code of a result's quality byte: bits 2-0 (a), 4-3 (c) and 7-5 (d).
int QualityCode(int quality) {
    const int b = quality & 0xFF;
    const int a = b & 0x07;
    const int c = (b >> 3) & 0x03;
    const int d = b >> 5;
    int code = 0;
    if (a >= 1 && a <= 4) code = 63 + a;
    if (c >= 1) code = c + 1;
    // d replaces the code taken from c only when it is at least as large as that code, c + 1.
    if (d >= c + 1 && d <= 4) code = d;
    const int s = d + 2 * c + a;
    if (s > 5) code = 5;
    else if (s == 5) code = 4;
    else if (a >= 2 && d >= 1) code = 3;
    return code;
}

}  // namespace
}  // namespace drav

extern "C" {

DRAVABP_API int DRAVABP_CALL DravABP_Reboot(void) {
    return GuardExport(0, [] { return SimpleCommand(CmdReboot); });
}

DRAVABP_API int DRAVABP_CALL DravABP_SyncTime(void) {
    return GuardExport(0, [] { return SimpleCommand(CmdSyncTime); });
}

DRAVABP_API int DRAVABP_CALL DravABP_RecordStart(void) {
    return GuardExport(0, [] {
        // Over any other link nothing is sent and the host gets 0.
        if (TheDevice().GetTransportType() != TransportInfrared) return 0;
        return SimpleCommand(CmdStartRecord);
    });
}

DRAVABP_API int DRAVABP_CALL DravABP_Init(const SystemInfo* info, unsigned int flags) {
    return GuardExport(0, [info, flags] {
        CDravABPDevice& device = TheDevice();
        // The whole cached block is sent back below, so DravABP_GetSystemInfo must have filled it
        // since the last open.
        if (!device.IsOpened() || !SystemInfoRead) return 0;
        SystemInfoBlock& block = device.GetSystemInfoBlock();
        PrepareInitBlock(block, info, flags, DateTime::Now());
        return device.SendCommand(CmdSetSystemInfo, 0, 0, block.bytes, SystemInfoBlock::Size, 0) ? 1 : 0;
    });
}

DRAVABP_API int DRAVABP_CALL DravABP_GetSystemInfo(SystemInfo* info) {
    return GuardExport(0, [info] {
        CDravABPDevice& device = TheDevice();
        if (!device.IsOpened() || !info) return 0;
        // Only a block stored from this call's reply counts.
        if (!device.SendCommand(CmdGetSystemInfo, 0, 0, nullptr, 0, 0) || !device.LastReply().stored)
            return 0;
        // Set only once the block is stored; it unlocks DravABP_Init and the reading of results.
        SystemInfoRead = 1;
        CopySystemInfo(device.GetSystemInfoBlock(), *info);
        return 1;
    });
}

DRAVABP_API int DRAVABP_CALL DravABP_GetOemInfo(char* buffer, int length) {
    return GuardExport(0, [buffer, length] {
        CDravABPDevice& device = TheDevice();
        if (!device.IsOpened() || !buffer || length <= 0) return 0;
        if (!device.SendCommand(CmdGetOemInfo, 0, 0, nullptr, 0, 0) || !device.LastReply().stored)
            return 0;
        const OemInfoBlock& oem = device.GetOemInfo();
        int n = oem.bytes[OemInfoBlock::TextLength];
        // The length byte comes from the recorder, so it is cut to the text field first and then
        // to the host's buffer. No terminating NUL is added; the host must use the returned count,
        // where 0 means either failure or an empty text.
        if (n > OemInfoBlock::TextMax) n = OemInfoBlock::TextMax;
        if (n > length) n = length;
        std::memcpy(buffer, oem.bytes + OemInfoBlock::Text, n);
        return n;
    });
}

DRAVABP_API void DRAVABP_CALL DravABP_SetFlag(int type, int on) {
    GuardExport(0, [type, on] {
        // Changes the cached block without sending a command, and needs no open connection.
        SetSystemFlag(TheDevice().GetSystemInfoBlock(), type, on);
        return 0;
    });
}

DRAVABP_API int DRAVABP_CALL DravABP_GetFlag(int type) {
    return GuardExport(0, [type] { return GetSystemFlag(TheDevice().GetSystemInfoBlock(), type); });
}

DRAVABP_API int DRAVABP_CALL DravABP_GetVersionCode(void) { return kVersionCode; }

DRAVABP_API int DRAVABP_CALL DravABP_GetQualityCode(int quality) {
    return GuardExport(0, [quality] { return QualityCode(quality); });
}

}  // extern "C"
