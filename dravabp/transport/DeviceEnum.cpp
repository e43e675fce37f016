// The device enumeration's walk: candidates from the serial ports, then the
// Bluetooth-bound ports, the virtual COM and USB serial ports, and the HID
// recorder.
#include <cinttypes>
#include <cstdio>

#include "dravabp/platform/HidPort.h"
#include "dravabp/transport/CDravHIDDevice.h"
#include "dravabp/transport/DeviceEnum.h"

namespace drav {

namespace {

// Decides where a recorder can be reached, asking an EnumSources for the raw facts: ports,
// Bluetooth devices and HID presence. EnumerateDevices turns the system ports into candidates,
// runs a Bluetooth pass and then a description pass over them, and appends the HID entry last. The
// passes share the candidates: the first rewrites a matched description in place, so the second
// tests the device name instead of the port's own text. SystemSources is the platform-backed
// source behind the one-argument overload.
class SystemSources : public EnumSources {
public:
    bool ListPorts(std::vector<drav::platform::SystemPortInfo>& ports) override {
        return drav::platform::ListSystemPorts(ports);
    }
    int ScanBluetooth(std::vector<BtDeviceEntry>& devices) override {
        BtDeviceScanner scanner;
        int found = scanner.Scan();
        devices = scanner.Devices();
        return found;
    }
    bool HidRecorderPresent() override {
        return drav::platform::FindHidDevice(CDravHIDDevice::RecorderVendorId,
                                             CDravHIDDevice::RecorderProductId, nullptr,
                                             nullptr) != nullptr;
    }
};

bool Contains(const std::wstring& text, const wchar_t* part) {
    return text.find(part) != std::wstring::npos;
}

// Twelve upper-case hexadecimal digits (more when the address needs them).
std::wstring AddressText(uint64_t address) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%.12" PRIX64, address);
    return std::wstring(buffer, buffer + std::char_traits<char>::length(buffer));
}

}  // namespace

EnumSources& SystemEnumSources() {
    static SystemSources sources;
    return sources;
}

int EnumerateDevices(std::vector<PortRecord>& result) {
    return EnumerateDevices(result, SystemEnumSources());
}

int EnumerateDevices(std::vector<PortRecord>& result, EnumSources& sources) {
    std::vector<drav::platform::SystemPortInfo> ports;
    const bool walked = sources.ListPorts(ports);
    std::vector<PortRecord> candidates;
    if (walked) {
        for (const drav::platform::SystemPortInfo& info : ports) {
            PortRecord record;
            if (MakePortRecord(info, record)) candidates.push_back(record);
        }
    }

    std::vector<BtDeviceEntry> bluetooth;
    if (sources.ScanBluetooth(bluetooth) < 0) bluetooth.clear();
    for (const BtDeviceEntry& device : bluetooth) {
        // A name shorter than three characters compares unequal here and is skipped; the
        // comparison is case-sensitive.
        if (device.name.compare(0, 3, L"QV-") != 0) continue;
        const std::wstring address = AddressText(device.address);
        for (PortRecord& candidate : candidates) {
            // The zero padding matters for the match: address 0x1A2B3C is searched as
            // "0000001A2B3C", in upper case only. A port whose tail did not split has an empty
            // rest and cannot match.
            if (!Contains(candidate.parts.rest, address.c_str())) continue;
            candidate.description = device.name.substr(0, kMaxPropertyText);
            candidate.transportType = TransportBluetooth;
            result.push_back(candidate);
        }
    }

    for (PortRecord& candidate : candidates) {
        // Tested before the plain "USB" case, because a description such as "USB Virtual COM Port"
        // holds both texts and has to become type 1, not 2.
        if (Contains(candidate.description, L"Virtual COM Port")) {
            candidate.transportType = TransportVirtualCom;
        } else if (Contains(candidate.description, L"USB")) {
            candidate.transportType = TransportInfrared;
        } else {
            continue;
        }
        result.push_back(candidate);
    }

    if (sources.HidRecorderPresent()) {
        PortRecord hid;
        hid.portNumber = 0;
        hid.transportType = TransportHid;
        result.push_back(hid);
    }
    return walked ? 1 : 0;
}

}  // namespace drav
