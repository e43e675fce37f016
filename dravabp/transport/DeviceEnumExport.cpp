// DravABP_EnumDevice: the enumeration's result as the host's entries.
#include "dravabp/common/ExportGuard.h"
#include "dravabp/transport/DeviceEnum.h"

using namespace drav;

namespace drav {

// Hands the enumerated records to the host as port and type pairs, in list order; the export
// builds a fresh list on each call and does its work inside GuardExport.
int CopyDeviceEntries(const std::vector<PortRecord>& list, DeviceEntry* entries, int maximum,
                      int filter) {
    if (!entries || maximum < 1) return 0;
    int written = 0;
    for (const PortRecord& record : list) {
        if (written >= maximum) break;
        // Skipped records do not use up the maximum: types 3, 1, 4 with filter 4 and maximum 1
        // still give the HID entry.
        if (filter >= 1 && record.transportType != filter) continue;
        entries[written].Port = record.portNumber;
        entries[written].Type = record.transportType;
        ++written;
    }
    return written;
}

}  // namespace drav

extern "C" DRAVABP_API int DRAVABP_CALL DravABP_EnumDevice(DeviceEntry* entries, int maxCount,
                                                          int typeFilter) {
    return drav::GuardExport(0, [&] {
        if (!entries || maxCount < 1) return 0;
        std::vector<PortRecord> list;
        EnumerateDevices(list);
        return CopyDeviceEntries(list, entries, maxCount, typeFilter);
    });
}
