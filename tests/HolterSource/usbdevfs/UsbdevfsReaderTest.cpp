// The reader through the unmodified libusb backend against simulated
// recorders behind umockdev's usbfs emulation (Linux only).
#include <gtest/gtest.h>

#if !defined(_WIN32)

#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "HolterSource/ReadDevice.h"
#include "HolterSource/support/ReaderSupport.h"
#include "holtersim/UsbdevfsServer.h"
#include "pexolin/LogCapture.h"

using holtersim::HolterRecorder;
using holtersim::SimDevice;
using holtersim::TransferFault;
using holtersim::UsbdevfsServer;
using pexolin::CReadDevice;
using pexolin::DeviceInfoRecord;
using pexolintest::LogCapture;
using readertest::Device;
using readertest::ReaderEntry;
using readertest::TransferFaultCase;

namespace {

// Runs CReadDevice against simulated recorders that a local server presents as USB devices, and
// checks both sides: what the reader returns and logs, and which requests and commands reached the
// device. A test fills the device list and sets up its recorder, calls Serve, which starts the
// server and makes the reader, and then opens the reader. The list must not grow or shrink after
// Serve, because the server holds pointers to its elements. Teardown fails a test during which the
// server recorded a request it did not know.
class UsbdevfsReaderTest : public ::testing::Test {
protected:
    // Serves the devices and makes a reader on the system's USB stack.
    void Serve() {
        for (SimDevice& d : devices) server.AddDevice(&d);
        std::string error;
        ASSERT_TRUE(server.Start(&error)) << error;
        reader.reset(new CReadDevice());
        // Waits that go through this hook then cost the tests no time.
        reader->SetSleep([](int) {});
        ASSERT_NE(reader->Bridge(), nullptr);
    }
    void TearDown() override {
        // The reader goes first, so that it closes its device while the server is still running.
        reader.reset();
        server.Stop();
        EXPECT_TRUE(server.UnknownRequests().empty());
    }

    // Members are destroyed in reverse order: the server goes before the devices it points to, and
    // these before the recorders they point to.
    LogCapture log;
    HolterRecorder recorder;
    HolterRecorder other;
    std::vector<SimDevice> devices;
    UsbdevfsServer server;
    std::unique_ptr<CReadDevice> reader;
};

// Whether a request takes the device from its kernel driver or claims an
// interface (libusb detaches and claims in one request or in several).
bool TakesTheDevice(unsigned long request) {
    // libusb detaches a kernel driver with USBDEVFS_IOCTL, which wraps the disconnect code, so the
    // wrapper counts as well.
    return request == USBDEVFS_CLAIMINTERFACE || request == USBDEVFS_DISCONNECT_CLAIM ||
           request == USBDEVFS_IOCTL || request == USBDEVFS_DISCONNECT;
}

// Another product of the vendor: its ids come from its descriptor; it is
// never opened, so no request reaches its node.
void ExpectUntouched(const holtersim::DeviceUse& use) {
    EXPECT_EQ(use.opens, 0);
    EXPECT_TRUE(use.requests.empty());
}

TEST_F(UsbdevfsReaderTest, OtherProductsOfTheVendorAreRejectedUntouched) {
    devices = {Device(&other, 0x1234)};
    Serve();
    EXPECT_FALSE(reader->Open());
    // The ids are logged in hex without leading zeros: vendor 0x04B4 reads 4b4.
    EXPECT_EQ(log.Entries(), std::vector<std::string>{ReaderEntry(
                                 "Open", "not match vardik holter device. vid = 4b4, pid = 1234")});
    ExpectUntouched(server.Use(0));
    EXPECT_TRUE(other.commands.empty());
}

TEST_F(UsbdevfsReaderTest, OnlyTheRecorderBesideAnotherProductIsTaken) {
    // Other products on both sides: whichever order the system lists them
    // in, the reader meets one before the recorder.
    devices = {Device(&other, 0x1234), Device(&recorder), Device(&other, 0x1234)};
    Serve();
    ASSERT_TRUE(reader->Open());
    // One line for two other products: the search ends at the recorder, so the product listed
    // after it is never examined.
    EXPECT_EQ(log.Entries(), std::vector<std::string>{ReaderEntry(
                                 "Open", "not match vardik holter device. vid = 4b4, pid = 1234")});
    // Closing first lets the use records cover the reader's whole life, from opening to release.
    reader.reset();
    ExpectUntouched(server.Use(0));
    ExpectUntouched(server.Use(2));
    const holtersim::DeviceUse taken = server.Use(1);
    EXPECT_EQ(taken.opens, 1);
    EXPECT_TRUE(std::any_of(taken.requests.begin(), taken.requests.end(), TakesTheDevice));
}

TEST_F(UsbdevfsReaderTest, OpensTheMatchingRecorderAndReadsItsInformation) {
    devices = {Device(&recorder)};
    recorder.channels = 3;
    recorder.sampleRate = 125;
    Serve();
    ASSERT_TRUE(reader->Open());
    EXPECT_TRUE(log.Lines().empty());
    DeviceInfoRecord record;
    // With true the command goes out again although opening has already sent it, hence the two
    // commands counted below.
    ASSERT_TRUE(reader->ReadInfo(record, true));
    EXPECT_EQ(record.ChannelCount(), 3);
    EXPECT_EQ(record.SampleRate(), 125);
    EXPECT_EQ(record.MaxRecordHours(), 168);
    EXPECT_EQ(record.CompanyText(), "VARDIK");
    EXPECT_EQ(std::memcmp(&record.patient, recorder.patientBlock.data(), 491), 0);
    EXPECT_EQ(recorder.commands.size(), 2u);  // F8 CC at opening and now
}

TEST_F(UsbdevfsReaderTest, WritesThePatientBlockAndReadsItBack) {
    devices = {Device(&recorder)};
    Serve();
    ASSERT_TRUE(reader->Open());
    pexolin::PatientBlock block{};
    block.detectPace = 2;
    // 14 digits, an underscore and four characters make 19 bytes. The terminator is not copied;
    // the rest of the block is already zero.
    std::memcpy(block.recordTime, "20240305070809_V001", 19);
    std::memcpy(block.name, "Usb Patient", 11);
    ASSERT_TRUE(pexolin::WritePatienInfo(*reader, block, 250));
    // Fatal, because the checks below index up to byte 510.
    ASSERT_EQ(recorder.lastWriteInfo.size(), 512u);
    EXPECT_EQ(recorder.lastWriteInfo[498], 0xAF);
    EXPECT_EQ(recorder.lastWriteInfo[510], 0xFA);
    EXPECT_EQ(std::memcmp(&recorder.lastWriteInfo[6], &block, sizeof block), 0);
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(UsbdevfsReaderTest, StreamHeadAndPacketsArrive) {
    devices = {Device(&recorder)};
    int served = 0;
    // Packets are filled with 0x10, 0x11 and 0x12 in turn, then false ends the stream.
    recorder.SetStreamSource([&served](uint8_t* packet) {
        if (served == 3) return false;
        std::memset(packet, 0x10 + served++, 2048);
        return true;
    });
    Serve();
    ASSERT_TRUE(reader->Open());
    pexolin::StreamTransfer transfer;
    ASSERT_TRUE(reader->WriteReadDataCommand(transfer));
    pexolin::DevicePacket packet;
    // The stream head takes three packets, so the first data packet is the fourth one read.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(reader->ReadPacket(packet), pexolin::TransferResult::Ok);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(reader->ReadPacket(packet), pexolin::TransferResult::Ok);
        // The first and last bytes together show that a packet arrived whole and in its turn.
        EXPECT_EQ(packet[0], 0x10 + i);
        EXPECT_EQ(packet[2047], 0x10 + i);
    }
}

TEST_F(UsbdevfsReaderTest, TransferFaultsFailTheRead) {
    // Transfer 1 is the command and later ones are packets, which is why only the first case logs
    // WriteCommand.
    const TransferFaultCase cases[] = {
        {"command fails", 1, TransferFault::Failure, 0,
         {ReaderEntry("ReadInfo", "cannot read info, because WriteCommand failed")}},
        {"packet fails", 3, TransferFault::Failure, 0,
         {ReaderEntry("ReadInfo", "cannot read info, because FinishDataXfer failed")}},
        {"short packet", 4, TransferFault::ShortPacket, 100,
         {ReaderEntry("ReadInfo", "cannot read info, because FinishDataXfer failed")}},
        {"device gone", 2, TransferFault::DeviceGone, 0,
         {ReaderEntry("ReadInfo", "cannot read info, because FinishDataXfer failed")}},
        {"time-out", 2, TransferFault::TimeOut, 0,
         {ReaderEntry("ReadInfo", "cannot read info, because FinishDataXfer failed")}},
    };
    devices = {Device(&recorder)};
    Serve();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reader.reset(new CReadDevice());
        ASSERT_TRUE(reader->Open());
        // Drops anything logged so far, so that only the lines of ReadInfo are compared.
        log.Clear();
        {
            // The server works on the same device state, so it changes under the lock. The scope
            // ends before ReadInfo to leave the lock free while the server answers.
            std::lock_guard<std::mutex> lock(server.Lock());
            // Opening has already used transfers; counting from 0 again makes c.transfer relative
            // to ReadInfo.
            devices[0].transfers = 0;
            devices[0].gone = false;
            devices[0].faults.clear();
            devices[0].AddFault(c.transfer, c.kind, c.value);
        }
        DeviceInfoRecord record;
        EXPECT_FALSE(reader->ReadInfo(record, true));
        EXPECT_EQ(log.Entries(), c.lines);
        std::lock_guard<std::mutex> lock(server.Lock());
        // Without this the device would still be missing when the next case opens it.
        devices[0].gone = false;
        devices[0].faults.clear();
    }
}

TEST_F(UsbdevfsReaderTest, UnpluggedRecorderIsGone) {
    devices = {Device(&recorder)};
    Serve();
    ASSERT_TRUE(reader->Open());
    // The reader still holds its opened device, so the loss shows at the first transfer, the
    // command.
    server.Unplug(0);
    DeviceInfoRecord record;
    EXPECT_FALSE(reader->ReadInfo(record, true));
    EXPECT_EQ(log.Entries(),
              std::vector<std::string>{ReaderEntry("ReadInfo", "cannot read info, because WriteCommand failed")});
    log.Clear();
    // With no device listed, Open fails silently, whereas another product would leave a line.
    EXPECT_FALSE(reader->Open());
    EXPECT_TRUE(log.Lines().empty());
}

}  // namespace

#endif
