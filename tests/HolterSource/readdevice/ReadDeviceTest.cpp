// The reader's information commands against simulated recorders behind the
// in-process USB bridge, with the exact log lines each case writes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "HolterSource/ReadDevice.h"
#include "HolterSource/support/ReaderTestHooks.h"
#include "HolterSource/support/ReaderSupport.h"
#include "holtersim/SimUsbBridge.h"
#include "pexolin/LogCapture.h"
#include "pexolin/platform/UsbBridge.h"

using holtersim::HolterRecorder;
using holtersim::SimDevice;
using holtersim::TransferFault;
using pexolin::CReadDevice;
using pexolin::DeviceInfoRecord;
using pexolin::PatientBlock;
using pexolintest::LogCapture;
using readertest::Device;
using readertest::ReaderEntry;
using readertest::TransferFaultCase;

namespace {

// Fixture for tests of CReadDevice against simulated recorders. The bridge works on the elements
// of devices themselves, so a test can queue a fault or read a counter after the reader is made.
// Members are destroyed in reverse order, so the reader goes before the devices, the recorder and
// the log it works with; keep it declared after them.
class ReadDeviceTest : public ::testing::Test {
protected:
    // One matching device with the fixture's recorder.
    void SetUp() override { devices.push_back(Device(&recorder)); }

    // A reader over the devices as they are now.
    CReadDevice& Reader() {
        // The new reader is built before reset() deletes the old one, so for a moment both exist.
        // The new one starts closed, and a test must call Open() itself.
        reader.reset(new CReadDevice(holtersim::MakeSimUsbBridge(devices)));
        // Waiting is replaced by adding up the milliseconds, so tests do not wait and can check
        // the total.
        reader->SetSleep([this](int ms) { slept += ms; });
        return *reader;
    }

    // Makes a new reader on each call, so settings changed on the recorder beforehand take effect.
    // It uses EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
    // value; after a failure the record still goes back to the caller.
    DeviceInfoRecord ReadRecord() {
        DeviceInfoRecord record;
        EXPECT_TRUE(Reader().Open());
        EXPECT_TRUE(reader->ReadInfo(record, true));
        return record;
    }

    LogCapture log;
    HolterRecorder recorder;
    std::vector<SimDevice> devices;
    std::unique_ptr<CReadDevice> reader;
    int slept = 0;
};

// Each case gives the device list, whether Open() succeeds and the exact log lines in order. A
// rejected device does not end the search: in the last case Open() passes two of them and opens
// the third.
TEST_F(ReadDeviceTest, OpenReportsEachRejectedDevice) {
    HolterRecorder other;
    struct Case {
        const char* name;
        std::vector<SimDevice> devices;
        bool opens;
        std::vector<std::string> lines;
    };
    // The ids appear in the log as lower-case hex without padding, so 0x1234 gives "pid = 1234"
    // and the vendor gives "4b4".
    SimDevice wrongProduct = Device(&other, 0x1234);
    SimDevice otherVendor = Device(&other);
    // A foreign vendor leaves no log line at all, unlike a foreign product of the right vendor,
    // which is reported.
    otherVendor.vendorId = 0x1D6B;
    SimDevice openFails = Device(&other);
    openFails.openFails = true;
    SimDevice noIn = Device(&other);
    // In USB endpoint addresses bit 7 marks the IN direction: 0x02 is an OUT endpoint and 0x86 an
    // IN endpoint. With either one missing only Open() logs a line; ReadInfo adds none of its own.
    noIn.endpoints = {0x02};
    SimDevice noOut = Device(&other);
    noOut.endpoints = {0x86};
    // The ids and endpoints match but no recorder stands behind them, so the device opens and the
    // first command fails. Both ReadInfo and Open() then log a line.
    SimDevice silent = Device(nullptr);
    const std::vector<Case> cases = {
        {"no device", {}, false, {}},
        {"other vendor is not listed", {otherVendor}, false, {}},
        {"other product", {wrongProduct}, false,
         {ReaderEntry("Open", "not match vardik holter device. vid = 4b4, pid = 1234")}},
        {"open fails", {openFails}, false, {ReaderEntry("Open", "open failed by device index(0)")}},
        {"no IN endpoint", {noIn}, false, {ReaderEntry("Open", "ReadInfo failed by device index(0)")}},
        {"no OUT endpoint", {noOut}, false, {ReaderEntry("Open", "ReadInfo failed by device index(0)")}},
        {"never answers", {silent}, false,
         {ReaderEntry("ReadInfo", "cannot read info, because WriteCommand failed"),
          ReaderEntry("Open", "ReadInfo failed by device index(0)")}},
        {"second device answers", {openFails, wrongProduct, Device(&recorder)}, true,
         {ReaderEntry("Open", "open failed by device index(0)"),
          ReaderEntry("Open", "not match vardik holter device. vid = 4b4, pid = 1234")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.Clear();
        devices = c.devices;
        EXPECT_EQ(Reader().Open(), c.opens);
        EXPECT_EQ(reader->IsOpened(), c.opens);
        EXPECT_EQ(log.Entries(), c.lines);
        for (const SimDevice& d : devices) {
            // Rejection by product id must come before the device is opened, so its open count
            // stays 0.
            if (d.productId != 0x8618) {
                EXPECT_EQ(d.opens, 0);  // told by its ids alone
            }
        }
    }
}

TEST_F(ReadDeviceTest, IdentityPacketFillsTheRecord) {
    recorder.identity.model = "MODEL-X";
    recorder.identity.company = "VARDIK";
    recorder.identity.firmware = "FW 3.4";
    recorder.channels = 3;
    recorder.sampleRate = 250;
    const DeviceInfoRecord r = ReadRecord();
    EXPECT_EQ(r.ModelText(), "MODEL-X");
    EXPECT_EQ(r.CompanyText(), "VARDIK");
    EXPECT_EQ(r.FirmwareText(), "FW 3.4");
    EXPECT_EQ(std::memcmp(r.uniqueId, recorder.identity.uniqueId, 8), 0);
    const uint8_t start[6] = {24, 5, 1, 10, 11, 12};
    EXPECT_EQ(std::memcmp(r.startStamp, start, 6), 0);
    const uint8_t none[6] = {};
    // With an identity packet only the start stamp is filled. The second stamp stays zero here and
    // is filled when the identity is missing.
    EXPECT_EQ(std::memcmp(r.secondStamp, none, 6), 0);
    EXPECT_EQ(r.SampleRate(), 250);
    EXPECT_EQ(r.ChannelCount(), 3);
    EXPECT_EQ(r.MaxRecordHours(), 72);  // the table's, not the packet's 24
    // Compares 491 bytes only, because the block's last byte does not come from the packet.
    EXPECT_EQ(std::memcmp(&r.patient, recorder.patientBlock.data(), 491), 0);
    EXPECT_TRUE(log.Lines().empty());
}

// Here each text fills its whole field with one letter and has no terminating zero. The accessors
// must stop at the field widths of 32, 32 and 64, and the three different letters would show a
// text that ran on into another field.
TEST_F(ReadDeviceTest, UnterminatedIdentityTextsStayInTheirFields) {
    recorder.identity.unterminated = true;
    recorder.identity.model = "M";
    recorder.identity.company = "C";
    recorder.identity.firmware = "F";
    const DeviceInfoRecord r = ReadRecord();
    EXPECT_EQ(r.ModelText(), std::string(32, 'M'));
    EXPECT_EQ(r.CompanyText(), std::string(32, 'C'));
    EXPECT_EQ(r.FirmwareText(), std::string(64, 'F'));
}

// Without an identity packet the model and company follow from the device type (5 gives VT20B),
// the firmware text is the default and the unique id stays zero.
TEST_F(ReadDeviceTest, WithoutIdentityTheDefaultsAndTheSecondStampAreTaken) {
    recorder.sendIdentity = false;
    recorder.deviceType = 5;
    const DeviceInfoRecord r = ReadRecord();
    EXPECT_EQ(r.ModelText(), "VT20B");
    EXPECT_EQ(r.CompanyText(), "VARDIK");
    EXPECT_EQ(r.FirmwareText(), pexolin::DefaultFirmwareText());
    // 56 characters and the terminating zero fit in the 64-byte firmware field.
    EXPECT_EQ(std::strlen(pexolin::DefaultFirmwareText()), 56u);
    const uint8_t zero[8] = {};
    EXPECT_EQ(std::memcmp(r.uniqueId, zero, 8), 0);
    const uint8_t second[6] = {24, 5, 2, 13, 14, 15};
    EXPECT_EQ(std::memcmp(r.secondStamp, second, 6), 0);
    EXPECT_TRUE(log.Lines().empty());
}

// Types without an entry of their own fall back to VT20C and VARDIK. The cases probe both sides of
// the known ranges: 7 after 6, 16 before 17 and 22 after 21. The record keeps the raw type even
// then, so 255 reads back as 255.
TEST_F(ReadDeviceTest, DeviceTypesNameModelAndCompany) {
    recorder.sendIdentity = false;
    const struct {
        int type;
        const char* model;
        const char* company;
    } cases[] = {
        {0, "VT20C", "VARDIK"},        {1, "VT20A", "VARDIK"},       {2, "VT05A", "VARDIK"},
        {3, "VT20C", "VARDIK"},        {4, "VT05C", "VARDIK"},       {5, "VT20B", "VARDIK"},
        {6, "VT05B", "VARDIK"},        {7, "VT20C", "VARDIK"},       {16, "VT20C", "VARDIK"},
        {17, "ORNA_20V_5", "PELSOTRA"}, {18, "ORNA_20V_5S", "PELSOTRA"},
        {19, "ORNA_20V_5L", "PELSOTRA"}, {20, "ORNA_05V_5", "PELSOTRA"},
        {21, "ORNA_05V_5L", "PELSOTRA"}, {22, "VT20C", "VARDIK"},     {255, "VT20C", "VARDIK"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        recorder.deviceType = c.type;
        const DeviceInfoRecord r = ReadRecord();
        EXPECT_EQ(r.DeviceType(), c.type);
        EXPECT_EQ(r.ModelText(), c.model);
        EXPECT_EQ(r.CompanyText(), c.company);
    }
}

// Twelve channels are stored as 8, three as 3. The hours do not follow from a formula: with twelve
// channels, halving 500 to 250 doubles 24 to 48, but 125 gives 72 and not 96. The rates 512, 256
// and 128 give 24 hours for either channel count.
TEST_F(ReadDeviceTest, ChannelsAndRatesGiveTheMaximumHours) {
    const struct {
        int channels;
        int rate;
        int storedChannels;
        int hours;
    } cases[] = {
        {12, 500, 8, 24}, {12, 250, 8, 48}, {12, 125, 8, 72}, {12, 512, 8, 24}, {12, 256, 8, 24},
        {12, 128, 8, 24}, {3, 500, 3, 48},  {3, 250, 3, 72},  {3, 125, 3, 168}, {3, 512, 3, 24},
        {3, 256, 3, 24},  {3, 128, 3, 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels at " + std::to_string(c.rate));
        recorder.channels = c.channels;
        recorder.sampleRate = c.rate;
        const DeviceInfoRecord r = ReadRecord();
        EXPECT_EQ(r.ChannelCount(), c.storedChannels);
        EXPECT_EQ(r.MaxRecordHours(), c.hours);
    }
}

// The channel check applies to the count the recorder sends, before 12 becomes 8, so a sent 8 is
// refused. A bad rate does not end the checks: with 0 and 0 both lines appear, the rate first.
TEST_F(ReadDeviceTest, InvalidRateOrChannelsFailTheReadButFillTheRecord) {
    const struct {
        int channels;
        int rate;
        std::vector<std::string> lines;
    } cases[] = {
        {3, 300, {ReaderEntry("ReadInfo", "cannot read info, because Invalid sample rate(300)")}},
        {8, 500, {ReaderEntry("ReadInfo", "cannot read info, because Invalid channels(8)")}},
        {0, 0,
         {ReaderEntry("ReadInfo", "cannot read info, because Invalid sample rate(0)"),
          ReaderEntry("ReadInfo", "cannot read info, because Invalid channels(0)")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines.front());
        // Open() reads the information itself and would fail on bad values, so the recorder starts
        // valid and is changed only once the reader is open.
        recorder.channels = 12;
        recorder.sampleRate = 500;
        CReadDevice& r = Reader();
        ASSERT_TRUE(r.Open());
        log.Clear();
        recorder.channels = c.channels;
        recorder.sampleRate = c.rate;
        DeviceInfoRecord record;
        EXPECT_FALSE(r.ReadInfo(record, true));
        EXPECT_EQ(record.SampleRate(), c.rate);
        EXPECT_EQ(record.ChannelCount(), c.channels);
        // The hours fall back to 24 when the rate or the channel count is invalid, while the raw
        // values stay in the record.
        EXPECT_EQ(record.MaxRecordHours(), 24);
        EXPECT_EQ(log.Entries(), c.lines);
    }
}

// A recorder that holds no patient data sends a block of FF bytes, which must arrive as an empty
// block and not as text full of 0xFF.
TEST_F(ReadDeviceTest, BlockOfFFGivesAZeroPatientBlock) {
    recorder.hasPatientBlock = false;
    const DeviceInfoRecord r = ReadRecord();
    const PatientBlock zero{};
    EXPECT_EQ(std::memcmp(&r.patient, &zero, sizeof zero), 0);
}

// The last byte stays zero even if the packet holds text there, so a note that fills its field
// still ends in a terminator. The byte before it is still taken from the packet.
TEST_F(ReadDeviceTest, LastByteOfTheBlockIsNotTakenFromThePacket) {
    recorder.patientBlock.fill('x');
    const DeviceInfoRecord r = ReadRecord();
    EXPECT_EQ(r.patient.note[99], '\0');
    EXPECT_EQ(r.patient.note[98], 'x');
}

// Transfers count from 1: the first is the command, the second is packet 0, so transfer 4 is
// packet 2. An exception in the command gives two lines, one from WriteCommand and one from
// ReadInfo; an exception in a packet gives a single line with its own wording.
TEST_F(ReadDeviceTest, TransferFaultsFailTheRead) {
    const TransferFaultCase cases[] = {
        {"command fails", 1, TransferFault::Failure, 0,
         {ReaderEntry("ReadInfo", "cannot read info, because WriteCommand failed")}},
        {"command throws", 1, TransferFault::Throw, 0,
         {ReaderEntry("WriteCommand", "WriteCommand detectioned exception"),
          ReaderEntry("ReadInfo", "cannot read info, because WriteCommand failed")}},
        {"packet 0 times out", 2, TransferFault::TimeOut, 0,
         {ReaderEntry("ReadInfo", "cannot read info, because FinishDataXfer failed")}},
        {"packet 1 throws", 3, TransferFault::Throw, 0,
         {ReaderEntry("ReadInfo", "cannot read info, because detectioned exception")}},
        {"packet 2 short", 4, TransferFault::ShortPacket, 1000,
         {ReaderEntry("ReadInfo", "cannot read info, because FinishDataXfer failed")}},
        {"device gone", 3, TransferFault::DeviceGone, 0,
         {ReaderEntry("ReadInfo", "cannot read info, because FinishDataXfer failed")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.Clear();
        // A new device for each case drops the faults queued by the case before.
        devices.assign(1, Device(&recorder));
        CReadDevice& r = Reader();
        ASSERT_TRUE(r.Open());
        // Open() has already used up transfers for its own read. Counting again from zero makes
        // the fault numbers refer to the ReadInfo call below.
        devices[0].transfers = 0;
        devices[0].AddFault(c.transfer, c.kind, c.value);
        log.Clear();
        DeviceInfoRecord record;
        EXPECT_FALSE(r.ReadInfo(record, true));
        EXPECT_EQ(log.Entries(), c.lines);
    }
}

// Nothing resets the transfer count here, so transfer 4 falls within the read that Open() makes.
// The packet has to be refused, or the bytes it lacks would be taken from whatever the buffer held
// before.
TEST_F(ReadDeviceTest, ShortPacketDoesNotKeepThePreviousPacketsTail) {
    devices[0].AddFault(4, TransferFault::ShortPacket, 2047);
    EXPECT_FALSE(Reader().Open());
    EXPECT_EQ(log.Entries(),
              (std::vector<std::string>{
                  ReaderEntry("ReadInfo", "cannot read info, because FinishDataXfer failed"),
                  ReaderEntry("Open", "ReadInfo failed by device index(0)")}));
}

// The reader is never opened. Each call is refused in WriteCommand, which logs first, and then the
// calling command logs its own line.
TEST_F(ReadDeviceTest, ClosedReaderRefusesCommands) {
    CReadDevice& r = Reader();
    DeviceInfoRecord record;
    PatientBlock block{};
    pexolin::StreamTransfer transfer;
    EXPECT_FALSE(r.ReadInfo(record, true));
    EXPECT_FALSE(r.WriteInfo(&block, 500));
    EXPECT_FALSE(r.WriteReadDataCommand(transfer));
    EXPECT_FALSE(transfer.started);
    EXPECT_EQ(log.Entries(),
              (std::vector<std::string>{
                  ReaderEntry("WriteCommand", "not open device"),
                  ReaderEntry("ReadInfo", "cannot read info, because WriteCommand failed"),
                  ReaderEntry("WriteCommand", "not open device"),
                  ReaderEntry("WriteInfo", "cannot write info, because WriteCommand failed"),
                  ReaderEntry("WriteCommand", "not open device"),
                  ReaderEntry("WriteReadDataCommand", "WriteReadDataCommand failed")}));
    // The refusal comes before anything is sent, so the recorder has seen no command.
    EXPECT_TRUE(recorder.commands.empty());
}

TEST_F(ReadDeviceTest, DecodingStreamBlocksTheInformationCommands) {
    CReadDevice& r = Reader();
    ASSERT_TRUE(r.Open());
    // Sets the reading state directly, without starting a stream.
    CReadDevice::TestHooks::SetReading(r);
    DeviceInfoRecord record;
    PatientBlock block{};
    pexolin::StreamTransfer transfer;
    EXPECT_FALSE(r.ReadInfo(record, true));
    EXPECT_FALSE(r.WriteInfo(&block, 500));
    // This one is refused without a log line, so only two lines are expected below.
    EXPECT_FALSE(r.WriteReadDataCommand(transfer));
    EXPECT_EQ(log.Entries(),
              (std::vector<std::string>{
                  ReaderEntry("ReadInfo", "cannot read info, because reading data"),
                  ReaderEntry("WriteInfo", "cannot write info, because reading data")}));
    r.Close();
    // Close() also ends the reading state, which would otherwise go on blocking the commands.
    EXPECT_FALSE(r.IsReading());
    EXPECT_FALSE(r.IsOpened());
}

// Each refusal writes exactly one line and none from WriteCommand, so the arguments are checked
// before any command goes out. The pace setting 3 lies just above the highest accepted value, 2.
TEST_F(ReadDeviceTest, WriteInfoRefusals) {
    CReadDevice& r = Reader();
    ASSERT_TRUE(r.Open());
    PatientBlock block{};
    const struct {
        const PatientBlock* block;
        int rate;
        int pace;
        const char* message;
    } cases[] = {
        {nullptr, 500, 0, "cannot write info, because patienInfo is null"},
        {&block, 300, 0, "cannot write info, because invalid SampleRate"},
        {&block, 0, 0, "cannot write info, because invalid SampleRate"},
        {&block, 500, 3, "cannot write info, because invalid m_nDetectPace"},
        {&block, 500, 0xFF, "cannot write info, because invalid m_nDetectPace"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        log.Clear();
        block.detectPace = static_cast<uint8_t>(c.pace);
        EXPECT_FALSE(r.WriteInfo(c.block, c.rate));
        EXPECT_EQ(log.Entries(), std::vector<std::string>{ReaderEntry("WriteInfo", c.message)});
    }
}

// Checks the whole 512-byte command. The rate travels as its low byte only: 500 is 0x1F4 and gives
// 0xF4, while 512 and 256 both give 0x00. Pace settings 0 and 1 go out unchanged, and 2 becomes
// 0xAF.
TEST_F(ReadDeviceTest, WriteInfoCommandLayout) {
    // Fixes the clock, since the command carries the current time. The year goes out as two
    // digits, 2026 as 26.
    log.now = {2026, 12, 26, 21, 7, 9};
    CReadDevice& r = Reader();
    ASSERT_TRUE(r.Open());
    const struct {
        int rate;
        int pace;
        uint8_t rateByte;
        uint8_t paceCode;
    } cases[] = {
        {500, 0, 0xF4, 0}, {250, 1, 0xFA, 1}, {125, 2, 0x7D, 0xAF},
        {512, 0, 0x00, 0}, {256, 0, 0x00, 0}, {128, 0, 0x80, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        PatientBlock block;
        // A fill other than zero makes a block byte that is missing or copied to the wrong place
        // show in the comparison.
        std::memset(&block, 0x5A, sizeof block);
        block.detectPace = static_cast<uint8_t>(c.pace);
        ASSERT_TRUE(r.WriteInfo(&block, c.rate));
        const holtersim::Bytes& cmd = recorder.lastWriteInfo;
        ASSERT_EQ(cmd.size(), 512u);
        // Bytes not set below must be zero, so a stray write into the gaps fails the test too.
        std::vector<uint8_t> expected(512, 0);
        expected[0] = 0xF8, expected[1] = 0xBB;
        expected[2] = 0xAA, expected[3] = 0xBB, expected[4] = 0xCC, expected[5] = 0xDD;
        std::memcpy(&expected[6], &block, sizeof block);
        expected[498] = c.paceCode;
        expected[503] = 26, expected[504] = 12, expected[505] = 26;
        expected[506] = 21, expected[507] = 7, expected[508] = 9;
        expected[510] = c.rateByte;
        EXPECT_EQ(cmd, expected);
    }
    EXPECT_TRUE(log.Lines().empty());
}

// WritePatienInfo writes the block, then reads the information back and compares the time text. A
// difference makes it return false but logs nothing.
TEST_F(ReadDeviceTest, WritePatienInfoChecksTheTimeTextReadBack) {
    PatientBlock block{};
    const char time[] = "20240305070809_V001";
    std::memcpy(block.recordTime, time, sizeof time);
    const struct {
        const char* name;
        bool garble;
        bool result;
    } cases[] = {{"read back equal", false, true}, {"read back differs", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.Clear();
        recorder.garbleWrittenTime = c.garble;
        CReadDevice& r = Reader();
        ASSERT_TRUE(r.Open());
        // Cleared after Open(), so that the 100 ms checked below belong to this WritePatienInfo
        // call alone.
        slept = 0;
        EXPECT_EQ(pexolin::WritePatienInfo(r, block, 250), c.result);
        EXPECT_EQ(slept, 100);
        EXPECT_TRUE(log.Lines().empty());
        // The last command is the information read, not the write, which begins with F8 BB. This
        // shows that the read back took place.
        EXPECT_EQ(recorder.commands.back(), (holtersim::Bytes{0xF8, 0xCC}));
    }
}

TEST_F(ReadDeviceTest, StartStreamSendsTheCommand) {
    CReadDevice& r = Reader();
    ASSERT_TRUE(r.Open());
    pexolin::StreamTransfer transfer;
    EXPECT_TRUE(r.WriteReadDataCommand(transfer));
    EXPECT_TRUE(transfer.started);
    EXPECT_EQ(recorder.commands.back(), (holtersim::Bytes{0xF8, 0xAA}));
    pexolin::DevicePacket packet;
    ASSERT_EQ(r.ReadPacket(packet), pexolin::TransferResult::Ok);
    EXPECT_EQ(packet[0], 10);  // the head starts with information packet 0
}

TEST_F(ReadDeviceTest, OpenClosesTheOpenRecorderFirst) {
    CReadDevice& r = Reader();
    ASSERT_TRUE(r.Open());
    // Gives the counter a value other than zero, so that the check for 0 after the second Open()
    // proves a reset.
    CReadDevice::TestHooks::SetEmptyPackets(r, 7);
    ASSERT_TRUE(r.Open());
    EXPECT_EQ(devices[0].opens, 2);
    EXPECT_EQ(CReadDevice::TestHooks::EmptyPackets(r), 0);
}

// The simulated bridge has to be installed before the reader is built, as the default constructor
// takes no bridge argument. Declared first, it also outlives the reader. A default SimDevice
// already has matching ids and needs only a recorder.
TEST(ReadDeviceFactoryTest, TheDefaultReaderUsesTheInstalledBridge) {
    HolterRecorder recorder;
    std::vector<SimDevice> devices(1);
    devices[0].recorder = &recorder;
    holtersim::ScopedSimUsbBridge scoped(devices);
    CReadDevice reader;
    EXPECT_TRUE(reader.Open());
}

// A null bridge must give a plain false from Open() and ReadInfo(), and Close() must also cope
// with a reader that never opened.
TEST(ReadDeviceFactoryTest, WithoutABridgeEveryOperationFails) {
    LogCapture log;
    CReadDevice reader(nullptr);
    DeviceInfoRecord record;
    EXPECT_FALSE(reader.Open());
    EXPECT_FALSE(reader.ReadInfo(record, false));
    reader.Close();
}

}  // namespace
