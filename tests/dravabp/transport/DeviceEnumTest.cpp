// Enumeration rules on tables of ports, Bluetooth devices and HID presence:
// port names, instance-id parts, classification, order, filter, maximum.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dravabp/transport/DeviceEnum.h"

namespace {

using drav::platform::SystemPortInfo;

class TableSources : public drav::EnumSources {
public:
    bool ListPorts(std::vector<SystemPortInfo>& out) override {
        out.insert(out.end(), ports.begin(), ports.end());
        return walkRuns;
    }
    int ScanBluetooth(std::vector<drav::BtDeviceEntry>& out) override {
        ++scans;
        if (bluetoothFails) return -1;
        out = bluetooth;
        return static_cast<int>(out.size());
    }
    bool HidRecorderPresent() override {
        ++hidChecks;
        return hidPresent;
    }

    std::vector<SystemPortInfo> ports;
    std::vector<drav::BtDeviceEntry> bluetooth;
    bool walkRuns = true;
    bool bluetoothFails = false;
    bool hidPresent = false;
    int scans = 0;
    int hidChecks = 0;
};

// The default instance id is the default hardware id, a backslash and the tail 5&1A2B&0&1. The two
// arguments have to keep that relation wherever a test expects the tail to be cut off.
SystemPortInfo Port(const wchar_t* name, const wchar_t* description,
                    const wchar_t* instanceId = L"USB\\VID_1234&PID_5678\\5&1A2B&0&1",
                    const wchar_t* hardwareId = L"USB\\VID_1234&PID_5678") {
    SystemPortInfo p;
    p.portName = name;
    p.description = description;
    p.hardwareId = hardwareId;
    p.service = L"usbser";
    p.instanceId = instanceId;
    return p;
}

// A port of a Bluetooth serial device bound to the given address digits.
SystemPortInfo BtPort(const wchar_t* name, const std::wstring& addressDigits) {
    // The id starts with exactly the hardware id passed below, so the remaining tail is 7&2B3C&0&
    // followed by the digits. The address therefore lands at the start of the part behind the
    // third separator.
    std::wstring id = L"BTHENUM\\{00001101-0000-1000-8000-00805F9B34FB}_LOCALMFG&0002\\7&2B3C&0&" +
                      addressDigits + L"_C00000000";
    return Port(name, L"Standard Serial over Bluetooth link", id.c_str(),
                L"BTHENUM\\{00001101-0000-1000-8000-00805F9B34FB}_LOCALMFG&0002");
}

drav::BtDeviceEntry Bt(const wchar_t* name, uint64_t address) {
    drav::BtDeviceEntry e;
    e.name = name;
    e.address = address;
    return e;
}

typedef std::vector<std::pair<int, int>> Entries;  // (port, type)

Entries Listed(const std::vector<drav::PortRecord>& list) {
    Entries e;
    for (const drav::PortRecord& r : list) e.emplace_back(r.portNumber, r.transportType);
    return e;
}

TEST(DeviceEnumTest, NumericText) {
    EXPECT_TRUE(drav::IsNumericText(L"0123", false));
    EXPECT_FALSE(drav::IsNumericText(L"", false));
    EXPECT_FALSE(drav::IsNumericText(L"", true));
    EXPECT_FALSE(drav::IsNumericText(L"12:30", false));
    EXPECT_TRUE(drav::IsNumericText(L"12:30", true));
    EXPECT_FALSE(drav::IsNumericText(L"1a", true));
    EXPECT_FALSE(drav::IsNumericText(L" 1", false));
}

TEST(DeviceEnumTest, PortNames) {
    struct Case {
        const wchar_t* name;
        int number;
    };
    const Case cases[] = {
        {L"COM7", 7},        {L"com7", 7},       {L"cOm12", 12},   {L"COM", 0},
        {L"COM7a", 0},       {L"LPT1", 0},       {L"COM 7", 0},    {L"COM-7", 0},
        {L"COM0012", 12},    {L"COM2147483647", 2147483647},       {L"COM2147483648", 0},
        {L"COM99999999999999999999", 0},         {L"XCOM7", 0},    {L"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "name " << std::string(c.name, c.name + wcslen(c.name)));
        EXPECT_EQ(c.number, drav::PortNumberFromName(c.name));
    }
    // A name beyond the bound of a property text does not count, whatever digits follow.
    EXPECT_EQ(0, drav::PortNumberFromName(L"COM" + std::wstring(300, L'0') + L"5"));
}

TEST(DeviceEnumTest, InstanceIdParts) {
    struct Case {
        const wchar_t* tail;
        int first;
        const wchar_t* text;
        int second;
        const wchar_t* rest;
    };
    const Case cases[] = {
        {L"7&2B3C&0&001122334455_C00000000", 7, L"2B3C", 0, L"001122334455_C00000000"},
        {L"5&1A2B&3&rest&with&more", 5, L"1A2B", 3, L"rest&with&more"},
        {L"&&&", 0, L"", 0, L""},
        {L"x&y&z&w", 0, L"y", 0, L"w"},
        {L"12abc&t&-4&r", 12, L"t", -4, L"r"},
        {L"1&2", -1, L"", -1, L""},
        {L"", -1, L"", -1, L""},
        {L"99999999999&t&1&r", 2147483647, L"t", 1, L"r"},
    };
    for (const Case& c : cases) {
        drav::InstanceIdParts parts;
        parts.text = L"stale";
        drav::SplitInstanceId(c.tail, parts);
        EXPECT_EQ(c.first, parts.first);
        EXPECT_EQ(std::wstring(c.text), parts.text);
        EXPECT_EQ(c.second, parts.second);
        EXPECT_EQ(std::wstring(c.rest), parts.rest);
    }
}

TEST(DeviceEnumTest, RecordTailAndBoundedTexts) {
    drav::PortRecord r;
    ASSERT_TRUE(drav::MakePortRecord(Port(L"COM3", L"d", L"USB\\VID_1&PID_2\\5&1A&0&2", L"USB\\VID_1&PID_2"), r));
    EXPECT_EQ(3, r.portNumber);
    EXPECT_EQ(0, r.transportType);
    EXPECT_EQ(L"5&1A&0&2", r.instanceIdTail);
    EXPECT_EQ(5, r.parts.first);
    // An instance id not longer than the hardware id plus one stays whole.
    ASSERT_TRUE(drav::MakePortRecord(Port(L"COM3", L"d", L"ABC\\", L"ABC"), r));
    EXPECT_EQ(L"ABC\\", r.instanceIdTail);
    EXPECT_EQ(-1, r.parts.first);
    // Every text is cut to the bound and ends at an embedded terminator.
    std::wstring longText(1000, L'U');
    SystemPortInfo p = Port(L"COM4", longText.c_str());
    p.service = std::wstring(L"ser\0vice", 8);
    p.hardwareId = longText;
    p.instanceId = longText + L"&&&";
    ASSERT_TRUE(drav::MakePortRecord(p, r));
    EXPECT_EQ(drav::kMaxPropertyText, r.description.size());
    EXPECT_EQ(drav::kMaxPropertyText, r.hardwareId.size());
    EXPECT_EQ(L"ser", r.service);
    EXPECT_EQ(std::wstring(drav::kMaxPropertyText, L'U'), r.instanceIdTail);
    EXPECT_FALSE(drav::MakePortRecord(Port(L"LPT1", L"USB"), r));
}

TEST(DeviceEnumTest, ClassificationAndOrder) {
    TableSources s;
    s.ports = {
        Port(L"COM1", L"Communications Port"),                        // plain: never listed
        Port(L"COM5", L"USB Serial Port"),                            // infrared adapter
        BtPort(L"COM9", L"001122334455"),                             // bound to QV-A
        Port(L"com7", L"Silicon Virtual COM Port"),                   // virtual COM port
        Port(L"COM7a", L"USB Serial Port"),                           // skipped name
        Port(L"LPT1", L"USB Printer Port"),                           // skipped name
        Port(L"COM", L"USB Serial Port"),                             // skipped name
        Port(L"COM6", L"USB Virtual COM Port"),                       // both texts: once, as 1
        BtPort(L"COM10", L"AABBCCDDEEFF"),                            // bound to QV-USB-2
        BtPort(L"COM11", L"00000000ABCD"),                            // bound to a non-recorder
        BtPort(L"COM12", L"001122334455"),                            // second port of QV-A
        Port(L"COM13", L"usb serial port"),                           // case matters: not listed
    };
    s.bluetooth = {Bt(L"QV-USB-2", 0xAABBCCDDEEFFull), Bt(L"Phone", 0xABCD), Bt(L"qv-lower", 0x001122334455ull),
                   Bt(L"QV-A", 0x001122334455ull)};
    s.hidPresent = true;
    std::vector<drav::PortRecord> list;
    EXPECT_EQ(1, drav::EnumerateDevices(list, s));
    const Entries expected = {
        {10, 3}, {9, 3}, {12, 3},          // by Bluetooth device, then by port
        {5, 2}, {7, 1}, {6, 1}, {10, 2},   // COM ports in device order; QV-USB-2 again
        {0, 4},                            // the HID recorder last
    };
    EXPECT_EQ(expected, Listed(list));
    EXPECT_EQ(L"QV-USB-2", list[0].description);
    EXPECT_EQ(L"QV-A", list[1].description);
    EXPECT_EQ(1, s.hidChecks);
}

TEST(DeviceEnumTest, AddressIsMatchedAsTwelveUpperCaseDigits) {
    TableSources s;
    s.ports = {BtPort(L"COM20", L"00000000abcd"), BtPort(L"COM21", L"00000000ABCD"),
               BtPort(L"COM22", L"ABCD")};
    s.bluetooth = {Bt(L"QV-1", 0xABCD)};
    std::vector<drav::PortRecord> list;
    drav::EnumerateDevices(list, s);
    EXPECT_EQ((Entries{{21, 3}}), Listed(list));
}

TEST(DeviceEnumTest, FailuresRemoveOnlyTheirOwnEntries) {
    TableSources s;
    s.ports = {Port(L"COM5", L"USB Serial Port"), BtPort(L"COM9", L"001122334455")};
    s.bluetooth = {Bt(L"QV-A", 0x001122334455ull)};
    s.hidPresent = true;
    std::vector<drav::PortRecord> list;

    s.bluetoothFails = true;
    EXPECT_EQ(1, drav::EnumerateDevices(list, s));
    EXPECT_EQ((Entries{{5, 2}, {0, 4}}), Listed(list));

    // A COM-port walk that cannot run still lists the HID recorder.
    s.bluetoothFails = false;
    s.walkRuns = false;
    list.clear();
    EXPECT_EQ(0, drav::EnumerateDevices(list, s));
    EXPECT_EQ((Entries{{0, 4}}), Listed(list));

    s.hidPresent = false;
    list.clear();
    EXPECT_EQ(0, drav::EnumerateDevices(list, s));
    EXPECT_TRUE(list.empty());
}

TEST(DeviceEnumTest, FilterAndMaximum) {
    std::vector<drav::PortRecord> list(5);
    const int types[] = {3, 2, 1, 2, 4};
    for (int i = 0; i < 5; ++i) {
        list[static_cast<size_t>(i)].portNumber = 10 + i;
        list[static_cast<size_t>(i)].transportType = types[i];
    }
    struct Case {
        int maximum;
        int filter;
        Entries expected;
    };
    const Case cases[] = {
        {8, 0, {{10, 3}, {11, 2}, {12, 1}, {13, 2}, {14, 4}}},
        {8, -1, {{10, 3}, {11, 2}, {12, 1}, {13, 2}, {14, 4}}},
        {8, 2, {{11, 2}, {13, 2}}},
        {1, 2, {{11, 2}}},
        {1, 0, {{10, 3}}},
        {8, 4, {{14, 4}}},
        {8, 5, {}},
        {0, 0, {}},
        {-3, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "maximum " << c.maximum << " filter " << c.filter);
        DeviceEntry entries[8];
        for (DeviceEntry& e : entries) e = DeviceEntry{-7, -7};
        int n = drav::CopyDeviceEntries(list, entries, c.maximum, c.filter);
        Entries got;
        for (int i = 0; i < n; ++i) got.emplace_back(entries[i].Port, entries[i].Type);
        EXPECT_EQ(c.expected, got);
        if (n < 8) {
            EXPECT_EQ(-7, entries[n].Port);  // nothing written beyond
        }
    }
    EXPECT_EQ(0, drav::CopyDeviceEntries(list, nullptr, 8, 0));
}

TEST(DeviceEnumTest, ExportRefusesMissingEntries) {
    // The export takes no table of sources, so these cases use arguments whose result does not
    // depend on the ports of the machine running the test.
    EXPECT_EQ(0, DravABP_EnumDevice(nullptr, 4, 0));
    DeviceEntry e[1];
    EXPECT_EQ(0, DravABP_EnumDevice(e, 0, 0));
}

}  // namespace
