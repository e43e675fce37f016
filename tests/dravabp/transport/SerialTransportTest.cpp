/*
 * Drives the serial driver against a simulated line and a manual clock, so that its pauses and
 * timeouts can be checked to the exact millisecond without real waiting. The fixture maps port 3
 * to the line, and the line passes requests to a simulated recorder. Tests either let the recorder
 * answer a written frame or schedule bytes at chosen times. Clock differences then show how long
 * each driver call took.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "abpsim/SimSerialPort.h"
#include "dravabp/transport/CComConnectDriver.h"
#include "support/ManualClock.h"

class SerialDriver : public ::testing::Test {
public:
    ScopedManualClock clock;
    abpsim::Recorder recorder;
    abpsim::SimLine line{recorder};
    abpsim::ScopedSimPorts ports{line, 3};
    drav::CComConnectDriver driver;
};

TEST_F(SerialDriver, ClosedTransportDoesNothing) {
    uint8_t buffer[8] = {0};
    EXPECT_FALSE(driver.IsOpen());
    EXPECT_EQ(driver.PortNumber(), 1);
    EXPECT_EQ(driver.Read(buffer, 8), 0);
    EXPECT_EQ(driver.ReadByte(), 0xFF);
    driver.Write(buffer, 8);
    driver.WriteByte(1);
    // A closed driver must also skip the pause that follows a write on an open port.
    EXPECT_EQ(clock.clock.SleptMs(), 0);
    EXPECT_TRUE(recorder.Requests().empty());
}

TEST_F(SerialDriver, SecondOpenFailsAndKeepsTheFirstPort) {
    ASSERT_TRUE(driver.Open(3, 9600, 0));
    EXPECT_FALSE(driver.Open(4, 9600, 0));
    EXPECT_TRUE(driver.IsOpen());
    EXPECT_EQ(driver.PortNumber(), 3);
    EXPECT_FALSE(driver.Open(3, 9600, 0));
    // Still one open: the refused calls, even the one for the same port, never reached the line.
    EXPECT_EQ(line.opens, 1);
}

TEST_F(SerialDriver, PausesAfterWriteAndBeforeClose) {
    ASSERT_TRUE(driver.Open(3, 9600, 0));
    const uint8_t frame[10] = {0x04, 0xFF, 0x06, 0x00, 0x19, 0, 0, 0, 0, 0};
    int64_t t0 = clock.clock.MonotonicMs();
    driver.Write(frame, 10);
    EXPECT_EQ(clock.clock.MonotonicMs() - t0, 30);
    uint8_t reply[512];
    EXPECT_EQ(driver.Read(reply, 512), 10);
    // A silent read returns after 100 ms with nothing.
    int64_t t1 = clock.clock.MonotonicMs();
    EXPECT_EQ(driver.Read(reply, 512), 0);
    EXPECT_EQ(clock.clock.MonotonicMs() - t1, 100);
    int64_t t2 = clock.clock.MonotonicMs();
    driver.Close();
    EXPECT_EQ(clock.clock.MonotonicMs() - t2, 200);
    EXPECT_FALSE(driver.IsOpen());
    EXPECT_FALSE(line.held);
}

TEST_F(SerialDriver, ReadStopsAtTheCountAndAfterAGap) {
    ASSERT_TRUE(driver.Open(3, 9600, 0));
    int64_t now = clock.clock.MonotonicMs();
    line.Schedule(now + 10, abpsim::Bytes(20, 1));
    line.Schedule(now + 40, abpsim::Bytes(20, 2));   // 30 ms later: same read
    line.Schedule(now + 150, abpsim::Bytes(5, 3));   // after a gap: next read
    uint8_t buffer[64];
    // The first read takes the 20 ones and 10 of the twos. The second returns the 10 twos left
    // over and ends at the gap, so the 5 threes wait for the third.
    EXPECT_EQ(driver.Read(buffer, 30), 30);
    EXPECT_EQ(driver.Read(buffer, 64), 10);
    EXPECT_EQ(driver.Read(buffer, 64), 5);
    EXPECT_EQ(buffer[0], 3);
}
