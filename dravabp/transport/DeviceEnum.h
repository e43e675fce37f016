// Device enumeration: where blood-pressure recorders can be reached. The
// system's serial ports, known Bluetooth devices and the HID recorder's
// presence come from the platform; which of them are listed, as what and
// in which order is decided here.
#ifndef DRAVABP_TRANSPORT_DEVICEENUM_H
#define DRAVABP_TRANSPORT_DEVICEENUM_H

#include <string>
#include <vector>

#include "DravABPDevice.h"
#include "dravabp/platform/PortList.h"
#include "dravabp/transport/BtDeviceScanner.h"

namespace drav {

// An instance-id tail split at its first three '&': number, text, number,
// rest. All stay at these values when the tail has fewer than three '&'.
struct InstanceIdParts {
    int first = -1;
    std::wstring text;
    int second = -1;
    std::wstring rest;  // for a Bluetooth serial port: the remote address in hex
};

// One COM port of the system.
struct PortRecord {
    int portNumber = 0;
    int transportType = 0;  // 0 until classified
    std::wstring description;  // the Bluetooth name once matched to a recorder
    std::wstring hardwareId;
    std::wstring service;
    std::wstring instanceIdTail;  // instance id less the hardware id and one character
    InstanceIdParts parts;
};

// Longest property text kept, in characters (a 512-byte buffer of 16-bit
// characters with its terminator).
const size_t kMaxPropertyText = 255;

// True when text is not empty and every character is a decimal digit (or,
// when allowed, a colon).
bool IsNumericText(const std::wstring& text, bool allowColon);
// Splits an instance-id tail into its parts.
void SplitInstanceId(const std::wstring& tail, InstanceIdParts& parts);
// Port number of a port name "COM<digits>" in any letter case; 0 when the
// name is anything else or the number does not fit an int.
int PortNumberFromName(const std::wstring& portName);
// The candidate record of a system port; false when the port does not count.
bool MakePortRecord(const drav::platform::SystemPortInfo& info, PortRecord& record);

// What the enumeration asks the system.
class EnumSources {
public:
    virtual ~EnumSources() = default;
    // Appends the system's serial ports; false when the walk cannot run.
    virtual bool ListPorts(std::vector<drav::platform::SystemPortInfo>& ports) = 0;
    // Fills the known Bluetooth devices; their number or -1.
    virtual int ScanBluetooth(std::vector<BtDeviceEntry>& devices) = 0;
    // True when a HID recorder is present (its handle is closed again).
    virtual bool HidRecorderPresent() = 0;
};

// The system's own sources.
EnumSources& SystemEnumSources();

// Fills result: Bluetooth-bound ports (type 3), virtual COM ports (1) and
// USB serial ports (2), then the HID recorder (port 0, type 4). 1 when the
// COM-port walk could run, 0 otherwise (the other entries are still there).
int EnumerateDevices(std::vector<PortRecord>& result);
int EnumerateDevices(std::vector<PortRecord>& result, EnumSources& sources);

// Copies the entries of the given type (every entry when filter is below 1)
// as port number and type, at most maximum of them; the number written.
int CopyDeviceEntries(const std::vector<PortRecord>& list, DeviceEntry* entries, int maximum,
                      int filter);

}  // namespace drav

#endif
