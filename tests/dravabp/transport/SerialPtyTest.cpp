// The serial transport and the recorder object over real pseudo-terminals.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "abpsim/PtyServer.h"
#include "abpsim/SampleData.h"
#include "dravabp/device/CDravABPDevice.h"
#include "dravabp/platform/SerialPort.h"
#include "dravabp/transport/CComConnectDriver.h"
#include "support/EnvGuard.h"
#include "support/ScratchFolder.h"

namespace {

// The number is only a key: Map writes "41=<device>" into the environment, and opening port 41
// leads to that device.
const int kPort = 41;

// A pseudo-terminal whose tty side is serial port kPort.
class PtyPair {
    // Puts the port map of before back when the pair goes.
    EnvGuard m_ports{"DRAVABP_COMPORTS", nullptr};

public:
    // The guard member is built before this body runs, so it has saved the earlier port map by the
    // time Map overwrites it.
    PtyPair() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
        termios tio{};
        tcgetattr(master, &tio);
        // A new pseudo-terminal echoes input, gathers lines and translates CR and LF, all of which
        // would alter binary data. Raw mode is therefore set before a driver opens the tty.
        cfmakeraw(&tio);
        tcsetattr(master, TCSANOW, &tio);
        tty = ptsname(master);
        Map(tty);
    }
    ~PtyPair() {
        if (master >= 0) close(master);
    }
    // Sets the port map; the guard of whoever calls it puts the old one back.
    static void Map(const std::string& device) {
        setenv("DRAVABP_COMPORTS", (std::to_string(kPort) + "=" + device).c_str(), 1);
    }
    // Reads exactly n bytes from the master side (up to 2 s).
    std::vector<uint8_t> ReadMaster(size_t n) {
        // The 2000 ms limit applies to each wait, so data arriving in pieces may take longer in
        // total. On a timeout or read error the bytes so far are returned, and the caller sees the
        // shortage as a size mismatch.
        std::vector<uint8_t> out;
        while (out.size() < n) {
            pollfd pfd{master, POLLIN, 0};
            if (poll(&pfd, 1, 2000) <= 0) break;
            uint8_t buf[512];
            // Capping the read at the bytes still wanted leaves the rest queued for the next call.
            ssize_t got = read(master, buf, std::min(sizeof buf, n - out.size()));
            if (got <= 0) break;
            out.insert(out.end(), buf, buf + got);
        }
        return out;
    }
    int master = -1;
    std::string tty;
};

std::vector<uint8_t> AllByteValues() {
    std::vector<uint8_t> bytes(256);
    for (int i = 0; i < 256; ++i) bytes[i] = static_cast<uint8_t>(i);
    return bytes;
}

}  // namespace

// Without parity and with it: with parity the line marks errors, and a
// 0xFF byte arrives doubled, which the read undoes.
TEST(SerialPty, EveryByteValuePassesBothWays) {
    for (int parity : {0, 2}) {
        SCOPED_TRACE(parity);
        PtyPair pty;
        ASSERT_GE(pty.master, 0);
        drav::CComConnectDriver driver;
        ASSERT_TRUE(driver.Open(kPort, 9600, parity));
        std::vector<uint8_t> bytes = AllByteValues();

        driver.Write(bytes.data(), 256);
        EXPECT_EQ(pty.ReadMaster(256), bytes);

        std::vector<uint8_t> twice = bytes;
        // With the final 0xFF of the 256 values this makes three 0xFF in a row, then 0x00 and a
        // last 0xFF, 260 bytes in all. When errors are marked, 0xFF 0x00 begins an error mark, so
        // undoing the doubling with the wrong pairing would lose bytes here.
        twice.insert(twice.end(), {0xFF, 0xFF, 0x00, 0xFF});
        ASSERT_EQ(write(pty.master, twice.data(), twice.size()), static_cast<ssize_t>(twice.size()));
        std::vector<uint8_t> got(512);
        int n = 0;
        // One Read may return only part of the data, so the calls add up at offset n. The limit of
        // 20 tries ends the loop if bytes go missing, and the comparison below then fails.
        for (int tries = 0; tries < 20 && n < 260; ++tries) n += driver.Read(got.data() + n, 260 - n);
        got.resize(n);
        EXPECT_EQ(got, twice);
        driver.Close();
    }
}

// The line becomes raw 8N1 at the baud rate; hardware flow control is the
// port's own setting and stays.
TEST(SerialPty, OpenSetsTheLineAndKeepsHardwareFlowControl) {
    for (bool rtsCts : {false, true}) {
        SCOPED_TRACE(rtsCts);
        PtyPair pty;
        ASSERT_GE(pty.master, 0);
        // Line settings belong to the tty, not to a descriptor. This second descriptor can
        // therefore prepare what the driver finds and later read what the driver has set.
        int tty = open(pty.tty.c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(tty, 0);
        termios before{};
        tcgetattr(tty, &before);
        // The line starts with parity, two stop bits, line editing, echo and another baud rate, so
        // the checks below pass only if Open really changes them.
        before.c_iflag |= IXON | ICRNL;
        before.c_lflag |= ICANON | ECHO;
        before.c_cflag |= PARENB | CSTOPB;
        // Flow control is tried both off and on, because a single starting value could not tell
        // "kept" from "forced to that value".
        if (rtsCts) before.c_cflag |= CRTSCTS; else before.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
        cfsetspeed(&before, B115200);
        ASSERT_EQ(0, tcsetattr(tty, TCSANOW, &before));
        drav::CComConnectDriver driver;
        ASSERT_TRUE(driver.Open(kPort, 9600, 0));
        termios after{};
        ASSERT_EQ(0, tcgetattr(tty, &after));
        EXPECT_EQ(B9600, cfgetospeed(&after));
        EXPECT_EQ(static_cast<tcflag_t>(CS8), after.c_cflag & CSIZE);
        EXPECT_EQ(0u, after.c_cflag & (PARENB | CSTOPB));
        EXPECT_EQ(0u, after.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR));
        EXPECT_EQ(0u, after.c_lflag & (ICANON | ECHO | ISIG));
        EXPECT_EQ(0u, after.c_oflag & OPOST);
        EXPECT_EQ(rtsCts, (after.c_cflag & CRTSCTS) != 0);
        driver.Close();
        close(tty);
    }
}

// Both the driver and the platform function below it must refuse the held port. The traffic
// afterwards shows that the refused attempts did not disturb the first driver's line.
TEST(SerialPty, HeldPortRefusesASecondOpenAndKeepsWorking) {
    PtyPair pty;
    ASSERT_GE(pty.master, 0);
    drav::CComConnectDriver first;
    ASSERT_TRUE(first.Open(kPort, 9600, 0));
    drav::CComConnectDriver second;
    EXPECT_FALSE(second.Open(kPort, 9600, 0));
    EXPECT_FALSE(second.IsOpen());
    EXPECT_EQ(drav::platform::OpenSerialPort(kPort), nullptr);

    const uint8_t ping[3] = {0x04, 0xFF, 0x11};
    first.Write(ping, 3);
    EXPECT_EQ(pty.ReadMaster(3), std::vector<uint8_t>(ping, ping + 3));
    // CR, LF and XON are bytes that a line not in raw mode could translate or swallow.
    ASSERT_EQ(write(pty.master, "\x0d\x0a\x11", 3), 3);
    uint8_t back[8];
    EXPECT_EQ(first.Read(back, 8), 3);
    EXPECT_EQ(std::memcmp(back, "\x0d\x0a\x11", 3), 0);
    first.Close();
    // Once closed, the port opens again.
    EXPECT_TRUE(second.Open(kPort, 9600, 0));
    second.Close();
}

TEST(SerialPty, OnlyCharacterDevicesOpen) {
    // No PtyPair exists in this test, so it needs its own guard around the static Map calls.
    EnvGuard ports("DRAVABP_COMPORTS", nullptr);
    ScratchFolder folder;
    const std::string path = folder.Write("notatty", "");
    ASSERT_FALSE(path.empty());
    PtyPair::Map(path);
    drav::CComConnectDriver driver;
    EXPECT_FALSE(driver.Open(kPort, 9600, 0));
    PtyPair::Map("/dev/null");  // a character device, but no serial line
    EXPECT_FALSE(driver.Open(kPort, 9600, 0));
    PtyPair::Map("/dev/abpsim-missing");
    EXPECT_FALSE(driver.Open(kPort, 9600, 0));
}

// The recorder object against the simulated recorder on a pseudo-terminal.
class RecorderOverPty : public ::testing::Test {
public:
    // The recorder is filled before the server starts; from then on the tests reach it only inside
    // server.With. The port map needs the tty path, so it follows server.Open.
    void SetUp() override {
        abpsim::SampleOptions options;
        options.count = 3;
        abpsim::FillSystemInfo(recorder, options);
        abpsim::FillOemInfo(recorder, "Drav Medical");
        abpsim::AddSampleRecords(recorder, options);
        ASSERT_TRUE(server.Open());
        PtyPair::Map(server.TtyPath());
        server.Start();
    }
    // The device closes first, while the simulated recorder can still answer it.
    void TearDown() override {
        device.Close();
        server.Stop();
    }
    // Members are destroyed in reverse order: the device goes before the server, the server before
    // the recorder it refers to, and the port map is restored last.
    EnvGuard ports{"DRAVABP_COMPORTS", nullptr};
    abpsim::Recorder recorder;
    abpsim::PtyServer server{recorder};
    drav::CDravABPDevice device;
};

TEST_F(RecorderOverPty, ReadsSystemInformationAndPages) {
    ASSERT_EQ(device.Open(kPort, TransportVirtualCom), 1);
    ASSERT_EQ(device.SendCommand(drav::CmdGetSystemInfo, 0, 0, nullptr, 0, 0), 1);
    server.With([&](abpsim::Recorder& r) {
        EXPECT_EQ(std::memcmp(device.GetSystemInfoBlock().bytes, r.systemInfo.bytes, 128), 0);
    });
    ASSERT_EQ(device.SendCommand(drav::CmdGetPageData, 1, 2, nullptr, 0, 0), 1);
    server.With([&](abpsim::Recorder& r) {
        // The page data follows a 10-byte frame header. The record argument counts from 1, so 2
        // selects records[1], while page argument 1 matches pages[1].
        EXPECT_EQ(std::memcmp(device.GetIoBuffer() + 10, r.records[1].pages[1].data(), 256), 0);
    });
}

TEST_F(RecorderOverPty, BluetoothLinkIsSwitchedOnAgainWhenOff) {
    server.With([](abpsim::Recorder& r) { r.link = abpsim::Link::Bluetooth; });
    ASSERT_EQ(device.Open(kPort, TransportBluetooth), 1);
    // The switch is cleared behind the device object's back, after its Open has already succeeded.
    server.With([](abpsim::Recorder& r) { r.bluetoothOn = false; });
    EXPECT_EQ(device.SendCommand(drav::CmdGetOemInfo, 0, 0, nullptr, 0, 0), 1);
    device.Close();
    server.With([](abpsim::Recorder& r) {
        // The list is compared after Close, so it covers the whole session in order; an extra or
        // missing request fails the test too.
        EXPECT_EQ(r.RequestCommands(), (std::vector<uint8_t>{15, 29, 15, 29, 16}));
    });
}

TEST_F(RecorderOverPty, SilentRecorderTimesOut) {
    ASSERT_EQ(device.Open(kPort, TransportSerial), 1);
    server.With([](abpsim::Recorder& r) {
        abpsim::Fault silence;
        // The fault is tied to this one command, so the device time request further down is not
        // affected.
        silence.command = drav::CmdGetSystemInfo;
        silence.kind = abpsim::FaultKind::Silence;
        r.AddFault(silence);
    });
    EXPECT_EQ(device.SendCommand(drav::CmdGetSystemInfo, 0, 0, nullptr, 0, 0), 0);
    EXPECT_FALSE(device.LastReply().headerFound);
    // The next command is answered normally.
    EXPECT_EQ(device.SendCommand(drav::CmdGetDeviceTime, 0, 0, nullptr, 0, 0), 1);
}
