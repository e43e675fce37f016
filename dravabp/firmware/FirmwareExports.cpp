// Exports of the firmware update: versions, the bootloader's presence, the
// switch into the bootloader, the download and its progress.
#include <algorithm>
#include <cstring>
#include <string>

#include "DravABPDevice.h"
#include "dravabp/common/ExportGuard.h"
#include "dravabp/device/CDravABPDevice.h"
#include "dravabp/firmware/FirmwareDownload.h"
#include "dravabp/firmware/FirmwareProgress.h"
#include "dravabp/firmware/UpgradeAccess.h"
#include "dravabp/platform/CodePage.h"
#include "dravabp/platform/HidPort.h"

using namespace drav;

namespace drav {
namespace {

const uint16_t kBootloaderVendorId = 0x2047;
const uint16_t kBootloaderProductId = 0x0200;
// HID interfaces the presence test looks at.
const int kInterfacesSearched = 128;

// The decimal value of leading digits; 0 when the first is none.
int LeadingNumber(const char* text, int length) {
    int value = 0;
    for (int i = 0; i < length && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10 + (text[i] - '0');
    return value;
}

// The version number of the firmware in the open recorder, from the
// cached system information (version characters at 13, 18 and 19).
int RecorderFirmwareVersion() {
    CDravABPDevice& device = TheDevice();
    if (!device.IsOpened()) return 0;
    const SystemInfoBlock& block = device.GetSystemInfoBlock();
    const char* bytes = reinterpret_cast<const char*>(block.bytes);
    const int major = LeadingNumber(bytes + 13, 1);
    const int minor = LeadingNumber(bytes + 18, 2);
    if (major <= 0 || minor <= 0) return 0;
    return FirmwareVersionNumber(static_cast<unsigned>(major * 100 + minor),
                                 block.U16(SystemInfoBlock::FirmwareBuild));
}

}  // namespace
}  // namespace drav

extern "C" {

DRAVABP_API int DRAVABP_CALL DravABP_GetFirmwareVer(const char* path) {
    return GuardExport(0, [path] { return path ? FirmwareFileVersion(path) : RecorderFirmwareVersion(); });
}

DRAVABP_API int DRAVABP_CALL DravABP_IsDeviceReady(void) {
    return GuardExport(0, [] {
        return platform::CountHidDevices(kBootloaderVendorId, kBootloaderProductId, kInterfacesSearched) > 0 ? 1 : 0;
    });
}

DRAVABP_API int DRAVABP_CALL DravABP_ReadyToUpgrade(const char* accessCode) {
    return GuardExport(0, [accessCode] {
        CDravABPDevice& device = TheDevice();
        if (!device.IsOpened() || !UpgradeAccessGranted(accessCode)) return 0;
        if (!device.SendCommand(CmdFirmwareUpgrade, 0, 0, nullptr, 0, 0)) return 0;
        device.Close();
        return 1;
    });
}

DRAVABP_API int DRAVABP_CALL DravABP_DownloadFirmware(const char* path) {
    return GuardExport(0, [path] { return DownloadFirmware(path); });
}

DRAVABP_API int DRAVABP_CALL DravABP_GetFirmwarePercent(char* message, int length) {
    return GuardExport(0, [message, length] {
        std::wstring text;
        const int percent = GetFirmwareProgress(&text);
        if (length > 0 && message) {
            const std::string utf8 = platform::WideToUtf8(text);
            std::memcpy(message, utf8.data(), std::min(static_cast<size_t>(length), utf8.size()));
        }
        return percent;
    });
}

}  // extern "C"
