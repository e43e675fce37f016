// The Win32 code of the HID search and report I/O, the COM-port list and
// the Bluetooth lookup, fed with recorded answers of the system functions
// through the platform layer's function tables; and what wine's own
// functions give (no HID device, no Bluetooth device).
#ifdef _WIN32
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DravABPDevice.h"
#include "dravabp/platform/Bluetooth.h"
#include "dravabp/platform/HidPort.h"
#include "dravabp/platform/PortList.h"
#include "dravabp/platform/win32/Win32Api.h"

using namespace drav::platform;

namespace {

// ---- HID: two interfaces, the second one the recorder ----

struct HidRecording {
    // The paths, vendors and products run in parallel: one index describes one interface in all
    // three, so they need the same length.
    std::vector<std::wstring> paths;        // device path per interface
    std::vector<USHORT> vendors, products;  // attributes per interface
    std::vector<uint8_t> input;             // report the next read completes with; empty: pending
    std::vector<uint8_t> written;           // last report written
    int opened = 0, closed = 0, cancelled = 0, destroyed = 0;
    bool overlapped = false;                // how the last interface was opened
};
// Global because the function table holds plain function pointers, which have no argument for a
// test object. SetUp replaces it before each test.
HidRecording g_hid;

// A handle carries the index of its interface: interface 1 becomes 0x101, and IndexOf turns that
// back into 1. The offset keeps interface 0 from looking like a null handle.
HANDLE HandleOf(size_t index) { return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x100 + index)); }
size_t IndexOf(HANDLE handle) { return static_cast<size_t>(reinterpret_cast<uintptr_t>(handle) - 0x100); }
const HDEVINFO kHidSet = reinterpret_cast<HDEVINFO>(static_cast<uintptr_t>(0x50));

void NTAPI FakeGetHidGuid(LPGUID guid) { std::memset(guid, 0x11, sizeof *guid); }
// Answers only this exact pair of flags. A search that asks with others gets no set and finds
// nothing.
HDEVINFO WINAPI FakeHidClassDevs(const GUID*, PCWSTR, HWND, DWORD flags) {
    return flags == (DIGCF_PRESENT | DIGCF_DEVICEINTERFACE) ? kHidSet : INVALID_HANDLE_VALUE;
}
WINBOOL WINAPI FakeEnumInterfaces(HDEVINFO, PSP_DEVINFO_DATA, const GUID*, DWORD index,
                                  PSP_DEVICE_INTERFACE_DATA data) {
    if (index >= g_hid.paths.size()) {
        SetLastError(ERROR_NO_MORE_ITEMS);
        return FALSE;
    }
    // Reserved passes the index on to FakeInterfaceDetail, which is given this structure but no
    // index of its own.
    data->Reserved = index;
    return TRUE;
}
// Follows the two-call pattern: a call without a buffer, or with one too small, reports the size
// needed and fails; a second call with enough room gets the path. For the 27 characters of the
// recorder's path that is 4 + 28 * 2 = 60 bytes, terminator included.
WINBOOL WINAPI FakeInterfaceDetail(HDEVINFO, PSP_DEVICE_INTERFACE_DATA data, PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail,
                                   DWORD size, PDWORD required, PSP_DEVINFO_DATA) {
    const std::wstring& path = g_hid.paths[data->Reserved];
    DWORD need = static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) +
                                    (path.size() + 1) * sizeof(wchar_t));
    if (required) *required = need;
    if (!detail || size < need) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(detail->DevicePath, path.c_str(), (path.size() + 1) * sizeof(wchar_t));
    return TRUE;
}
WINBOOL WINAPI FakeDestroyHidSet(HDEVINFO set) {
    // Adds 1 only for the HID set, so destroying some other set shows up as a missing count.
    g_hid.destroyed += set == kHidSet;
    return TRUE;
}
HANDLE WINAPI FakeCreateFile(LPCWSTR path, DWORD, DWORD share, LPSECURITY_ATTRIBUTES, DWORD, DWORD flags, HANDLE) {
    for (size_t i = 0; i < g_hid.paths.size(); ++i) {
        if (g_hid.paths[i] != path) continue;
        // An open that does not share both reading and writing fails here even though the path is
        // known.
        if (share != (FILE_SHARE_READ | FILE_SHARE_WRITE)) break;
        g_hid.overlapped = (flags & FILE_FLAG_OVERLAPPED) != 0;
        ++g_hid.opened;
        return HandleOf(i);
    }
    return INVALID_HANDLE_VALUE;
}
BOOLEAN NTAPI FakeAttributes(HANDLE handle, PHIDD_ATTRIBUTES attributes) {
    attributes->VendorID = g_hid.vendors[IndexOf(handle)];
    attributes->ProductID = g_hid.products[IndexOf(handle)];
    return TRUE;
}
BOOLEAN NTAPI FakePreparsed(HANDLE, PHIDP_PREPARSED_DATA* data) {
    *data = reinterpret_cast<PHIDP_PREPARSED_DATA>(static_cast<uintptr_t>(0x77));
    return TRUE;
}
NTSTATUS NTAPI FakeCaps(PHIDP_PREPARSED_DATA, PHIDP_CAPS caps) {
    std::memset(caps, 0, sizeof *caps);
    caps->InputReportByteLength = 64;
    caps->OutputReportByteLength = 64;
    return HIDP_STATUS_SUCCESS;
}
BOOLEAN NTAPI FakeFreePreparsed(PHIDP_PREPARSED_DATA) { return TRUE; }
// Plays both outcomes of an overlapped read. With no input it stays pending and leaves the event
// unset, so the caller's wait runs out. Otherwise it completes at once, leaves the byte count in
// InternalHigh for FakeOverlappedResult and sets the event. The input is not used up: each further
// read gets the same report until the test changes it.
WINBOOL WINAPI FakeRead(HANDLE, LPVOID buffer, DWORD size, LPDWORD, LPOVERLAPPED overlapped) {
    if (g_hid.input.empty()) {
        SetLastError(ERROR_IO_PENDING);
        return FALSE;
    }
    // A buffer shorter than the report gets only its first bytes.
    DWORD n = size < g_hid.input.size() ? size : static_cast<DWORD>(g_hid.input.size());
    std::memcpy(buffer, g_hid.input.data(), n);
    overlapped->InternalHigh = n;
    SetEvent(overlapped->hEvent);
    return TRUE;
}
// Completes at once in the same way as FakeRead, with the size in InternalHigh and the event set,
// and keeps a copy because the caller's buffer may be gone when the test looks.
WINBOOL WINAPI FakeWrite(HANDLE, LPCVOID data, DWORD size, LPDWORD, LPOVERLAPPED overlapped) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    g_hid.written.assign(bytes, bytes + size);
    overlapped->InternalHigh = size;
    SetEvent(overlapped->hEvent);
    return TRUE;
}
// Does not wait, whatever the last argument says; it relies on FakeRead or FakeWrite having stored
// the count before.
WINBOOL WINAPI FakeOverlappedResult(HANDLE, LPOVERLAPPED overlapped, LPDWORD bytes, WINBOOL) {
    *bytes = static_cast<DWORD>(overlapped->InternalHigh);
    return TRUE;
}
WINBOOL WINAPI FakeCancel(HANDLE) {
    ++g_hid.cancelled;
    return TRUE;
}
WINBOOL WINAPI FakeClose(HANDLE) {
    ++g_hid.closed;
    return TRUE;
}

// Filled by position, so the order has to match the members of HidApi. Entries of the same
// signature, such as FakeCancel and FakeClose, would still compile if swapped.
const HidApi kRecordedHid = {
    FakeGetHidGuid, FakeHidClassDevs, FakeEnumInterfaces, FakeInterfaceDetail, FakeDestroyHidSet,
    FakeCreateFile, FakeAttributes,   FakePreparsed,      FakeCaps,            FakeFreePreparsed,
    FakeRead,       FakeWrite,        FakeOverlappedResult, FakeCancel,        FakeClose,
};

// ---- COM-port list: three devices of the "Ports" class ----

struct PortDevice {
    std::wstring portName, description, service, instanceId;
    // Listed from the most specific id to the most generic, the order in which Windows stores
    // them.
    std::vector<std::wstring> hardwareIds;
};
// The index into this list is the device's identity in the fakes below: it travels as DevInst and,
// with an offset, as the registry key.
std::vector<PortDevice> g_ports;
bool g_portsMissingFunction = false;
const HDEVINFO kPortSet = reinterpret_cast<HDEVINFO>(static_cast<uintptr_t>(0x60));

// The offset of 0x200 keeps key 0 from being null; FakeQueryValue subtracts it again, so key 0x201
// leads to g_ports[1].
HKEY KeyOf(DWORD index) { return reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x200 + index)); }

// Knows the class name "Ports" and nothing else. A call with size 0 learns that one GUID is
// needed, and the next call with room for it gets the GUID.
WINBOOL WINAPI FakeGuidsFromName(PCWSTR name, LPGUID list, DWORD size, PDWORD required) {
    if (std::wstring(name) != L"Ports") return FALSE;
    *required = 1;
    if (size < 1) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memset(list, 0x22, sizeof *list);
    return TRUE;
}
// Expects DIGCF_PRESENT alone: this walk lists devices, while the HID search above lists
// interfaces and needs the second flag.
HDEVINFO WINAPI FakePortClassDevs(const GUID*, PCWSTR, HWND, DWORD flags) {
    return flags == DIGCF_PRESENT ? kPortSet : INVALID_HANDLE_VALUE;
}
WINBOOL WINAPI FakeEnumDeviceInfo(HDEVINFO, DWORD index, PSP_DEVINFO_DATA device) {
    if (index >= g_ports.size()) {
        SetLastError(ERROR_NO_MORE_ITEMS);
        return FALSE;
    }
    device->DevInst = index;
    return TRUE;
}
HKEY WINAPI FakeOpenDevRegKey(HDEVINFO, PSP_DEVINFO_DATA device, DWORD, DWORD, DWORD, REGSAM) {
    return KeyOf(device->DevInst);
}
// The size is in bytes and counts the terminator, so "COM3" needs (4 + 1) * 2 = 10. On entry it
// holds the room in the buffer, on success the bytes stored.
LONG WINAPI FakeQueryValue(HKEY key, LPCWSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
    const std::wstring& value = g_ports[reinterpret_cast<uintptr_t>(key) - 0x200].portName;
    if (std::wstring(name) != L"PortName" || value.empty()) return ERROR_FILE_NOT_FOUND;
    DWORD bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    if (*size < bytes) return ERROR_MORE_DATA;
    std::memcpy(data, value.c_str(), bytes);
    *type = REG_SZ;
    *size = bytes;
    return ERROR_SUCCESS;
}
LONG WINAPI FakeCloseKey(HKEY) { return ERROR_SUCCESS; }
WINBOOL WINAPI FakeProperty(HDEVINFO, PSP_DEVINFO_DATA device, DWORD property, PDWORD type, PBYTE buffer,
                            DWORD size, PDWORD) {
    const PortDevice& d = g_ports[device->DevInst];
    std::wstring value;
    *type = REG_SZ;
    if (property == SPDRP_DEVICEDESC) value = d.description;
    else if (property == SPDRP_SERVICE) value = d.service;
    else if (property == SPDRP_HARDWAREID) {
        *type = REG_MULTI_SZ;
        // Each id gets its own terminator and the line after the chain adds one more, which ends
        // the list: two ids A and B become A, 0, B, 0, 0. For the single strings that last
        // terminator is the usual one.
        for (const std::wstring& id : d.hardwareIds) value += id + L'\0';
    } else
        return FALSE;
    value += L'\0';
    if (value.size() * sizeof(wchar_t) > size) return FALSE;
    std::memcpy(buffer, value.data(), value.size() * sizeof(wchar_t));
    return TRUE;
}
WINBOOL WINAPI FakeInstanceId(HDEVINFO, PSP_DEVINFO_DATA device, PWSTR id, DWORD size, PDWORD) {
    const std::wstring& value = g_ports[device->DevInst].instanceId;
    // Here size counts characters, whereas in FakeProperty it counts bytes.
    if (value.size() + 1 > size) return FALSE;
    std::memcpy(id, value.c_str(), (value.size() + 1) * sizeof(wchar_t));
    return TRUE;
}
WINBOOL WINAPI FakeDestroyPortSet(HDEVINFO) { return TRUE; }

// Hides the real signature behind FARPROC. Whoever looks the function up has to cast it back to
// exactly that signature before calling it.
template <typename F>
FARPROC Proc(F f) {
    return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(f));
}

// Stands in for the lookup of library functions by name. An unknown name gives null, just as a
// missing export does, so a function newly used by the port walk needs a line here.
FARPROC RecordedPortProc(const char* name) {
    const std::string n(name);
    if (n == "SetupDiOpenDevRegKey") return Proc(FakeOpenDevRegKey);
    if (n == "SetupDiClassGuidsFromNameW") return Proc(FakeGuidsFromName);
    if (n == "SetupDiGetClassDevsW") return Proc(FakePortClassDevs);
    if (n == "SetupDiGetDeviceRegistryPropertyW") return Proc(FakeProperty);
    if (n == "SetupDiGetDeviceInstanceIdW") return Proc(FakeInstanceId);
    if (n == "SetupDiDestroyDeviceInfoList") return Proc(FakeDestroyPortSet);
    if (n == "SetupDiEnumDeviceInfo") return g_portsMissingFunction ? nullptr : Proc(FakeEnumDeviceInfo);
    if (n == "RegQueryValueExW") return Proc(FakeQueryValue);
    if (n == "RegCloseKey") return Proc(FakeCloseKey);
    return nullptr;
}

// ---- Bluetooth: the known devices of the name space ----

struct BtResult {
    std::wstring name;
    ULONGLONG address;
    DWORD addresses;  // how many addresses the result carries
};
std::vector<BtResult> g_bt;
bool g_btBegins = true;
size_t g_btNext = 0;
int g_btEnded = 0;
// This address, g_btCsAddr and g_btName hold the memory that a result of FakeNext points into. The
// next call overwrites them, so a caller has to copy what it wants to keep.
SOCKADDR_BTH g_btAddress;
CSADDR_INFO g_btCsAddr;
std::wstring g_btName;

// Begins a lookup only for the Bluetooth name space with LUP_CONTAINERS set, and rewinds g_btNext
// so that a repeated lookup starts again at the first device.
INT WSAAPI FakeBegin(LPWSAQUERYSETW query, DWORD flags, LPHANDLE lookup) {
    if (!g_btBegins || query->dwNameSpace != NS_BTH || !(flags & LUP_CONTAINERS)) return SOCKET_ERROR;
    g_btNext = 0;
    *lookup = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x300));
    return 0;
}
// Hands out one recorded device per call. The end of the list and a buffer that is too small both
// give SOCKET_ERROR, without an error code to tell them apart.
INT WSAAPI FakeNext(HANDLE, DWORD, LPDWORD size, LPWSAQUERYSETW result) {
    if (g_btNext >= g_bt.size() || *size < sizeof(WSAQUERYSETW)) return SOCKET_ERROR;
    const BtResult& r = g_bt[g_btNext++];
    g_btName = r.name;
    std::memset(&g_btAddress, 0, sizeof g_btAddress);
    g_btAddress.addressFamily = AF_BTH;
    g_btAddress.btAddr = r.address;
    std::memset(&g_btCsAddr, 0, sizeof g_btCsAddr);
    g_btCsAddr.RemoteAddr.lpSockaddr = reinterpret_cast<LPSOCKADDR>(&g_btAddress);
    g_btCsAddr.RemoteAddr.iSockaddrLength = sizeof g_btAddress;
    result->lpszServiceInstanceName = &g_btName[0];
    // The count is taken from the recording, but there is a single address entry behind it. That
    // is enough for the two-address result, which the lookup is expected to drop.
    result->dwNumberOfCsAddrs = r.addresses;
    result->lpcsaBuffer = &g_btCsAddr;
    return 0;
}
INT WSAAPI FakeEnd(HANDLE) {
    ++g_btEnded;
    return 0;
}
const BluetoothLookupApi kRecordedBluetooth = {FakeBegin, FakeNext, FakeEnd};

// Puts the recorded answers in place for one test, the system's back after.
class RecordedSystem : public ::testing::Test {
protected:
    void SetUp() override {
        // A fresh object clears the counters and any input or written report left by the test
        // before.
        g_hid = HidRecording();
        // The foreign device comes first, so that a search has to open it, reject it and go on.
        g_hid.paths = {L"\\\\?\\hid#vid_046d&pid_c52b#1", L"\\\\?\\hid#vid_2047&pid_0301#2"};
        g_hid.vendors = {0x046D, 0x2047};
        g_hid.products = {0xC52B, 0x0301};
        // One device for each decision of the enumeration: COM3 is a Bluetooth port whose instance
        // id contains 00803A1B2C3D, com12 is a virtual COM port with a lower-case name, LPT1 is no
        // COM port and COM1 is a plain one.
        g_ports = {
            {L"COM3", L"Standard Serial over Bluetooth link (COM3)", L"BTHMODEM",
             L"BTHENUM\\{00001101-0000-1000-8000-00805F9B34FB}_LOCALMFG&0000\\7&1A2B&0&00803A1B2C3D_C00000000",
             {L"BTHENUM\\{00001101-0000-1000-8000-00805F9B34FB}_LOCALMFG&0000"}},
            {L"com12", L"USB Virtual COM Port (COM12)", L"usbser", L"USB\\VID_2047&PID_0300\\5&1&2&SER1",
             {L"USB\\VID_2047&PID_0300&REV_0100", L"USB\\VID_2047&PID_0300"}},
            {L"LPT1", L"Printer Port (LPT1)", L"Parport", L"ACPI\\PNP0400\\4&1&0", {L"ACPI\\PNP0400"}},
            {L"COM1", L"Communications Port (COM1)", L"Serial", L"ACPI\\PNP0501\\1", {L"ACPI\\PNP0501"}},
        };
        g_portsMissingFunction = false;
        // The first address is the one in COM3's instance id. The second result carries two
        // addresses, and the third belongs to no port in the list.
        g_bt = {{L"QV-2400777", 0x00803A1B2C3Dull, 1}, {L"QV-twice", 0x001122334455ull, 2},
                {L"Headset", 0x0022446688AAull, 1}};
        g_btBegins = true;
        g_btEnded = 0;
        SetHidApi(&kRecordedHid);
        SetPortListProcLookup(RecordedPortProc);
        SetBluetoothLookupApi(&kRecordedBluetooth);
    }
    // Runs after a failed assertion too. Without it the recorded answers would stay in place for
    // WineSystem, which needs the system's own functions.
    void TearDown() override {
        SetHidApi(nullptr);
        SetPortListProcLookup(nullptr);
        SetBluetoothLookupApi(nullptr);
    }
};

}  // namespace

TEST_F(RecordedSystem, HidSearchOpensTheFirstMatchingInterface) {
    uint16_t input = 0, output = 0;
    std::unique_ptr<HidPort> port = FindSystemHidDevice(0x2047, 0x0301, &input, &output);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(input, 64);
    EXPECT_EQ(output, 64);
    EXPECT_TRUE(g_hid.overlapped);
    // The other device was opened, found foreign and closed again.
    EXPECT_EQ(g_hid.opened, 2);
    EXPECT_EQ(g_hid.closed, 1);
    EXPECT_EQ(g_hid.destroyed, 1);
    // The port owns its handle, so destroying it makes the second close.
    port.reset();
    EXPECT_EQ(g_hid.closed, 2);
    EXPECT_EQ(FindSystemHidDevice(0x2047, 0x0200, nullptr, nullptr), nullptr);
    // Counting opens nothing for I/O and looks at no more interfaces than asked.
    EXPECT_EQ(CountSystemHidDevices(0x2047, 0x0301, 8), 1);
    // With a limit of 1 only the foreign first interface is looked at, so the count is 0 although
    // the recorder is there.
    EXPECT_EQ(CountSystemHidDevices(0x2047, 0x0301, 1), 0);
    // The index counts matching devices, not interfaces: the recorder is the second interface but
    // match 0, so index 1 finds nothing.
    EXPECT_EQ(FindSystemHidDeviceAt(0x2047, 0x0301, 1, nullptr, nullptr), nullptr);
    EXPECT_NE(FindSystemHidDeviceAt(0x2047, 0x0301, 0, nullptr, nullptr), nullptr);
}

TEST_F(RecordedSystem, HidReportsGoWholeAndTimeOutAfterTheWait) {
    std::unique_ptr<HidPort> port = FindSystemHidDevice(0x2047, 0x0301, nullptr, nullptr);
    ASSERT_NE(port, nullptr);
    g_hid.input.assign(64, 0);
    g_hid.input[0] = 0x3F;
    g_hid.input[1] = 3;
    g_hid.input[2] = 0xA5;
    uint8_t report[64] = {0};
    EXPECT_EQ(port->ReadReport(report, sizeof report, 100), 64);
    EXPECT_EQ(report[2], 0xA5);
    // Nothing comes: the wait runs out and the pending read is cancelled.
    g_hid.input.clear();
    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(port->ReadReport(report, sizeof report, 100), 0);
    // Asks for 80 ms rather than the full 100 because GetTickCount64 advances in coarse steps and
    // can show less than the time waited.
    EXPECT_GE(GetTickCount64() - start, 80u);
    EXPECT_EQ(g_hid.cancelled, 1);
    // An output report always goes out at the device's output length.
    const uint8_t out[4] = {0x3F, 2, 0x10, 0x20};
    // The result is the caller's 4 bytes, not the 64 that went out; the rest of the report is
    // filled with zeros.
    EXPECT_EQ(port->WriteReport(out, sizeof out, 100), 4);
    ASSERT_EQ(g_hid.written.size(), 64u);
    EXPECT_EQ(std::memcmp(g_hid.written.data(), out, sizeof out), 0);
    EXPECT_EQ(g_hid.written[4], 0);
}

TEST_F(RecordedSystem, PortListReadsTheDevicesOfThePortsClass) {
    std::vector<SystemPortInfo> ports;
    ASSERT_TRUE(ListSystemPorts(ports));
    // The raw walk still contains LPT1 and the plain COM1; they drop out later, in the
    // enumeration.
    ASSERT_EQ(ports.size(), 4u);
    EXPECT_EQ(ports[1].portName, L"com12");
    EXPECT_EQ(ports[1].description, L"USB Virtual COM Port (COM12)");
    EXPECT_EQ(ports[1].hardwareId, L"USB\\VID_2047&PID_0300");  // the last, most generic id
    EXPECT_EQ(ports[1].service, L"usbser");
    EXPECT_EQ(ports[1].instanceId, L"USB\\VID_2047&PID_0300\\5&1&2&SER1");
    // A function missing from the library stops the walk.
    g_portsMissingFunction = true;
    ports.clear();
    EXPECT_FALSE(ListSystemPorts(ports));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED));
    EXPECT_TRUE(ports.empty());
}

TEST_F(RecordedSystem, BluetoothLookupKeepsResultsWithOneAddress) {
    std::vector<BluetoothDevice> devices;
    EXPECT_EQ(ListKnownBluetoothDevices(devices), 2);
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].name, L"QV-2400777");
    EXPECT_EQ(devices[0].address, 0x00803A1B2C3Dull);
    EXPECT_EQ(devices[1].name, L"Headset");
    EXPECT_EQ(g_btEnded, 1);
    g_btBegins = false;
    // A lookup that cannot begin gives -1, which keeps it apart from one that finds no devices.
    EXPECT_EQ(ListKnownBluetoothDevices(devices), -1);
}

TEST_F(RecordedSystem, EnumerationOverTheWin32Functions) {
    DeviceEntry entries[8];
    std::memset(entries, 0, sizeof entries);
    // Goes through the three function tables in one call. COM3 counts as Bluetooth because its
    // instance id holds the address of a known device, and "com12" has to yield 12 despite its
    // lower case.
    ASSERT_EQ(DravABP_EnumDevice(entries, 8, 0), 3);
    // The Bluetooth recorder's port, the virtual COM port, the HID recorder;
    // the Bluetooth port's new description has no "USB", LPT1 and the plain
    // port are not listed.
    const int expected[][2] = {{3, TransportBluetooth}, {12, TransportVirtualCom}, {0, TransportHid}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(entries[i].Port, expected[i][0]) << i;
        EXPECT_EQ(entries[i].Type, expected[i][1]) << i;
    }
}

// Wine's own functions: no HID device and no known Bluetooth device (Winsock
// is not initialised by the library); the COM-port walk still runs.
TEST(WineSystem, HidAndBluetoothFindNothingAndTheWalkRuns) {
    EXPECT_EQ(FindSystemHidDevice(0x2047, 0x0301, nullptr, nullptr), nullptr);
    EXPECT_EQ(DravABP_OpenDevice(0, TransportHid), 0);
    std::vector<BluetoothDevice> devices;
    // Accepts 0 as well as -1, since either an empty lookup or a failed one is fine here.
    EXPECT_LE(ListKnownBluetoothDevices(devices), 0);
    EXPECT_TRUE(devices.empty());
    std::vector<SystemPortInfo> ports;
    EXPECT_TRUE(ListSystemPorts(ports));
    DeviceEntry entries[8];
    EXPECT_GE(DravABP_EnumDevice(entries, 8, 0), 0);
}
#endif
