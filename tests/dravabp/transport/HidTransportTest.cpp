// The USB HID transport on a scripted HID device: report layout, waits,
// kept payload bytes, short and empty reports, write failures, opening.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <vector>

#include "dravabp/platform/HidPort.h"
#include "dravabp/transport/CDravHIDDevice.h"
#include "support/ManualClock.h"

namespace {

using Bytes = std::vector<uint8_t>;

// What the scripted device does and saw; shared with the test.
struct HidScript {
    std::deque<Bytes> input;      // input reports as the device delivers them
    std::vector<Bytes> written;   // output reports taken
    // Compared with the number of reports taken so far, so -1 matches no write and 0 fails the
    // first one.
    int failWriteAt = -1;         // index of the write that fails
    int failResult = -1;          // what the failing write returns
    int reads = 0;
    std::vector<int> readWaits;   // timeout of each ReadReport call
    int alive = 0;                // open devices
};

// The transport owns and destroys this port, but its state lives in the script it refers to. A
// test can therefore still look at the reports after Close, and the script must outlive the port.
class ScriptedHidPort : public drav::platform::HidPort {
public:
    explicit ScriptedHidPort(HidScript& script) : m_script(script) { ++m_script.alive; }
    ~ScriptedHidPort() override { --m_script.alive; }

    int ReadReport(uint8_t* buffer, int size, int timeoutMs) override {
        ++m_script.reads;
        m_script.readWaits.push_back(timeoutMs);
        if (m_script.input.empty()) {
            // An empty queue costs the whole timeout on the manual clock. Tests read the waiting
            // time from there, and a read with timeout 0 leaves no trace.
            drav::platform::SleepMs(timeoutMs);
            return 0;
        }
        Bytes report = m_script.input.front();
        m_script.input.pop_front();
        // The report has already left the queue, so bytes that do not fit the buffer are lost and
        // not delivered by the next call.
        int n = std::min<int>(size, static_cast<int>(report.size()));
        std::copy(report.begin(), report.begin() + n, buffer);
        return n;
    }
    int WriteReport(const uint8_t* report, int size, int) override {
        if (static_cast<int>(m_script.written.size()) == m_script.failWriteAt) {
            // The failed attempt is recorded as an empty report. This moves the index on, so any
            // further write would succeed and show up in the count.
            m_script.written.push_back(Bytes());
            return m_script.failResult;
        }
        m_script.written.emplace_back(report, report + size);
        return size;
    }

private:
    HidScript& m_script;
};

// An input report of the recorder: id, length byte, payload, zero padding.
Bytes Report(const Bytes& payload, int lengthByte = -1, size_t size = 64) {
    // At least two bytes are allocated because the id and length byte are set unconditionally. The
    // final resize cuts the report down again when a test asks for a single byte.
    Bytes r(std::max<size_t>(size, 2), 0);
    r[0] = 0x3F;
    // A negative argument means the true payload size; other values let a test announce more or
    // fewer bytes than are there.
    r[1] = static_cast<uint8_t>(lengthByte >= 0 ? lengthByte : static_cast<int>(payload.size()));
    for (size_t i = 0; i < payload.size() && i + 2 < size; ++i) r[i + 2] = payload[i];
    r.resize(size);  // a report cut short by the device
    return r;
}

Bytes Sequence(int count, int start = 0) {
    Bytes b(static_cast<size_t>(count));
    // Values wrap after 255, so longer sequences repeat with a period of 256.
    for (int i = 0; i < count; ++i) b[static_cast<size_t>(i)] = static_cast<uint8_t>(start + i);
    return b;
}

class HidTransportTest : public ::testing::Test {
protected:
    void SetUp() override { UseDevice(64, 64); }
    // The finder is global and its closure points to this fixture, so it must be removed before
    // the fixture is destroyed.
    void TearDown() override { drav::platform::SetHidDeviceFinder(nullptr); }

    // Installs a present recorder with the given report lengths.
    void UseDevice(uint16_t inputLength, uint16_t outputLength) {
        drav::platform::SetHidDeviceFinder(
            [this, inputLength, outputLength](uint16_t vid, uint16_t pid, uint16_t* in,
                                              uint16_t* out) -> std::unique_ptr<drav::platform::HidPort> {
                ++finds;
                // Other ids find no device, so each successful open in these tests also confirms
                // the ids that the transport asks for.
                if (vid != 0x2047 || pid != 0x0301) return nullptr;
                if (in) *in = inputLength;
                if (out) *out = outputLength;
                return std::unique_ptr<drav::platform::HidPort>(new ScriptedHidPort(script));
            });
    }

    ScopedManualClock clock;
    HidScript script;
    drav::CDravHIDDevice hid;
    int finds = 0;
};

TEST_F(HidTransportTest, WritesAFrameInReportsOf62PayloadBytes) {
    ASSERT_TRUE(hid.Open());
    // Starting at 1 keeps zero out of the 138 bytes, so padding cannot pass for payload.
    Bytes frame = Sequence(138, 1);
    EXPECT_EQ(138, hid.Write(frame.data(), 138));
    ASSERT_EQ(3u, script.written.size());
    // Each report of 64 bytes gives up two for the id and the length byte: 138 = 62 + 62 + 14.
    const int lengths[] = {62, 62, 14};
    size_t offset = 0;
    for (int i = 0; i < 3; ++i) {
        const Bytes& r = script.written[static_cast<size_t>(i)];
        ASSERT_EQ(64u, r.size());
        EXPECT_EQ(0x3F, r[0]);
        EXPECT_EQ(lengths[i], r[1]);
        EXPECT_EQ(Bytes(frame.begin() + offset, frame.begin() + offset + lengths[i]),
                  Bytes(r.begin() + 2, r.begin() + 2 + lengths[i]));
        offset += static_cast<size_t>(lengths[i]);
    }
    // Bytes behind a short payload are not left over from the report before.
    EXPECT_EQ(Bytes(48, 0), Bytes(script.written[2].begin() + 16, script.written[2].end()));
    EXPECT_EQ(0, hid.Write(frame.data(), 0));
    EXPECT_EQ(3u, script.written.size());
}

TEST_F(HidTransportTest, WriteStopsAtTheFirstFailedReport) {
    struct Case {
        int failAt;
        int result;  // what the failing report write returns
    };
    // A report counts as sent only when it was taken whole: 0 and a partial 10 end the write just
    // as -1 does. The 200 bytes need four reports, so each case leaves at least one that must not
    // follow.
    const Case cases[] = {{0, -1}, {1, -1}, {1, 0}, {2, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "fail at " << c.failAt << " result " << c.result);
        script.written.clear();
        script.failWriteAt = c.failAt;
        script.failResult = c.result;
        // Open refuses while a device is held, so each round starts by closing the last one.
        hid.Close();
        ASSERT_TRUE(hid.Open());
        Bytes frame = Sequence(200);
        EXPECT_EQ(-1, hid.Write(frame.data(), 200));
        EXPECT_EQ(static_cast<size_t>(c.failAt + 1), script.written.size());
    }
}

TEST_F(HidTransportTest, ReadsFewerBytesThanAReportHoldsAndKeepsTheRest) {
    ASSERT_TRUE(hid.Open());
    script.input.push_back(Report(Sequence(30)));
    script.input.push_back(Report(Sequence(5, 100)));
    uint8_t buf[512] = {};
    EXPECT_EQ(10, hid.Read(buf, 10));
    EXPECT_EQ(Sequence(10), Bytes(buf, buf + 10));
    EXPECT_EQ(0, clock.clock.SleptMs());
    // The other 20 bytes come first, then the next report, then one wait.
    EXPECT_EQ(25, hid.Read(buf, 512));
    Bytes expected = Sequence(20, 10);
    Bytes next = Sequence(5, 100);
    expected.insert(expected.end(), next.begin(), next.end());
    EXPECT_EQ(expected, Bytes(buf, buf + 25));
    EXPECT_EQ(100, clock.clock.SleptMs());
}

TEST_F(HidTransportTest, KeptBytesAloneCanAnswerARead) {
    ASSERT_TRUE(hid.Open());
    script.input.push_back(Report(Sequence(62)));
    uint8_t buf[62] = {};
    const int counts[] = {1, 7, 20, 34};  // 62 bytes in four reads
    int offset = 0;
    for (int count : counts) {
        EXPECT_EQ(count, hid.Read(buf, count));
        EXPECT_EQ(Sequence(count, offset), Bytes(buf, buf + count));
        offset += count;
    }
    // The single report is fetched once; the other three reads are met from the kept bytes without
    // touching the device.
    EXPECT_EQ(1, script.reads);
    EXPECT_EQ(0, clock.clock.SleptMs());
}

TEST_F(HidTransportTest, SilentDeviceCostsOneWait) {
    ASSERT_TRUE(hid.Open());
    uint8_t buf[512];
    EXPECT_EQ(0, hid.Read(buf, 512));
    EXPECT_EQ(1, script.reads);
    EXPECT_EQ(std::vector<int>{100}, script.readWaits);
    EXPECT_EQ(100, clock.clock.SleptMs());
}

TEST_F(HidTransportTest, ZeroLengthReportAddsNothing) {
    ASSERT_TRUE(hid.Open());
    script.input.push_back(Report(Bytes()));
    script.input.push_back(Report(Sequence(5)));
    uint8_t buf[16];
    // An empty report does not end the read the way a timeout does, so the second report is
    // fetched at once.
    EXPECT_EQ(5, hid.Read(buf, 5));
    EXPECT_EQ(Sequence(5), Bytes(buf, buf + 5));
    EXPECT_EQ(2, script.reads);
    EXPECT_EQ(0, clock.clock.SleptMs());
}

TEST_F(HidTransportTest, LengthByteNeverCopiesMoreThanTheReportCarried) {
    struct Case {
        size_t reportBytes;  // bytes the device delivered, id and length byte included
        int lengthByte;
        int expected;
    };
    // The payload is the smaller of the length byte and the delivered bytes less two. Ten bytes
    // announcing 62 give 8, and a full report announcing 255 gives 62. Reports of one or two bytes
    // carry no payload, whatever they announce.
    const Case cases[] = {
        {64, 62, 62}, {64, 63, 62}, {64, 255, 62}, {10, 62, 8}, {2, 5, 0}, {1, 5, 0}, {64, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.reportBytes << " bytes, length byte " << c.lengthByte);
        hid.Close();
        ASSERT_TRUE(hid.Open());
        script.input.clear();
        script.input.push_back(Report(Sequence(62, 1), c.lengthByte, c.reportBytes));
        uint8_t buf[512] = {};
        EXPECT_EQ(c.expected, hid.Read(buf, 512));
        EXPECT_EQ(Sequence(c.expected, 1), Bytes(buf, buf + c.expected));
    }
}

TEST_F(HidTransportTest, FramesPackedAcrossReportsStayAligned) {
    ASSERT_TRUE(hid.Open());
    // Two 266-byte stream frames cut into 62-byte reports without regard to
    // frame boundaries.
    Bytes stream = Sequence(266, 0);
    Bytes second = Sequence(266, 7);
    stream.insert(stream.end(), second.begin(), second.end());
    // The 532 bytes make eight full reports and one of 36. The first read uses four reports and 18
    // bytes of the fifth, so the second frame starts with the 44 bytes kept from it.
    for (size_t at = 0; at < stream.size(); at += 62) {
        size_t n = std::min<size_t>(62, stream.size() - at);
        script.input.push_back(Report(Bytes(stream.begin() + at, stream.begin() + at + n)));
    }
    uint8_t buf[266];
    ASSERT_EQ(266, hid.Read(buf, 266));
    EXPECT_EQ(Sequence(266, 0), Bytes(buf, buf + 266));
    ASSERT_EQ(266, hid.Read(buf, 266));
    EXPECT_EQ(Sequence(266, 7), Bytes(buf, buf + 266));
    // Only this third read finds the queue empty, so the 100 ms are its own and the two full reads
    // waited for nothing.
    EXPECT_EQ(0, hid.Read(buf, 266));
    EXPECT_EQ(100, clock.clock.SleptMs());
}

TEST_F(HidTransportTest, DiscardInputDropsKeptBytesAndQueuedReports) {
    ASSERT_TRUE(hid.Open());
    script.input.push_back(Report(Sequence(30)));
    script.input.push_back(Report(Sequence(30)));
    uint8_t buf[64];
    EXPECT_EQ(4, hid.Read(buf, 4));
    // At this point 26 bytes are kept and one report is queued; both have to go. The clock stays
    // at 0, so the queue is drained without a timed wait.
    hid.DiscardInput();
    EXPECT_TRUE(script.input.empty());
    EXPECT_EQ(0, clock.clock.SleptMs());
    EXPECT_EQ(0, hid.Read(buf, 64));
}

TEST_F(HidTransportTest, ClosedTransportNeitherReadsNorWrites) {
    uint8_t buf[8] = {1, 2, 3};
    EXPECT_FALSE(hid.IsOpen());
    EXPECT_EQ(0, hid.Read(buf, 8));
    // A closed transport reports 0 for a read, the same as silence, but -1 for a write.
    EXPECT_EQ(-1, hid.Write(buf, 3));
    ASSERT_TRUE(hid.Open());
    hid.Close();
    EXPECT_FALSE(hid.IsOpen());
    EXPECT_EQ(0, script.alive);
    EXPECT_EQ(0, hid.Read(buf, 8));
    EXPECT_EQ(0, script.reads);
}

TEST_F(HidTransportTest, OpenUsesTheRecorderIdsAndKeepsAnOpenDevice) {
    EXPECT_EQ(0x2047, hid.VendorId());
    EXPECT_EQ(0x0301, hid.ProductId());
    ASSERT_TRUE(hid.Open());
    EXPECT_EQ(64, hid.InputReportLength());
    EXPECT_EQ(64, hid.OutputReportLength());
    // The refused second open does not reach the finder either, as the count of 1 shows. False
    // therefore does not mean that the transport is closed.
    EXPECT_FALSE(hid.Open());  // already open: the held device stays
    EXPECT_EQ(1, finds);
    EXPECT_EQ(1, script.alive);
    EXPECT_TRUE(hid.IsOpen());
}

TEST_F(HidTransportTest, AbsentDeviceLeavesTheReportLengths) {
    ASSERT_TRUE(hid.Open());
    hid.Close();
    drav::platform::SetHidDeviceFinder(
        [](uint16_t, uint16_t, uint16_t* in, uint16_t* out) -> std::unique_ptr<drav::platform::HidPort> {
            // The finder fills in lengths although it returns no device. They may be taken over
            // only once a device is there, so the 64 of the earlier open must remain.
            if (in) *in = 9;
            if (out) *out = 9;
            return nullptr;
        });
    EXPECT_FALSE(hid.Open());
    EXPECT_FALSE(hid.IsOpen());
    EXPECT_EQ(64, hid.InputReportLength());
    EXPECT_EQ(64, hid.OutputReportLength());
}

TEST_F(HidTransportTest, UnsupportedReportLengthsFailTheOpen) {
    struct Case {
        uint16_t input;
        uint16_t output;
        bool opens;
    };
    // Both lengths must lie between 3 and 64. A report of 2 bytes has room for the id and length
    // byte but for no payload.
    const Case cases[] = {{64, 64, true}, {65, 64, false}, {64, 65, false}, {1024, 1024, false},
                          {2, 64, false}, {64, 2, false},  {0, 64, false},  {3, 3, true},
                          {32, 32, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "input " << c.input << " output " << c.output);
        UseDevice(c.input, c.output);
        hid.Close();
        EXPECT_EQ(c.opens, hid.Open());
        // The finder did hand out a device in the failing cases, so the count of 0 shows that the
        // refused one is released.
        EXPECT_EQ(c.opens ? 1 : 0, script.alive);
    }
}

TEST_F(HidTransportTest, ShortOutputReportsCarryWhatFits) {
    // The payload per report follows the output length: 32 - 2 = 30, so 70 bytes go out as 30, 30
    // and 10. The third report starts with byte 60 of the frame.
    UseDevice(64, 32);
    ASSERT_TRUE(hid.Open());
    Bytes frame = Sequence(70);
    EXPECT_EQ(70, hid.Write(frame.data(), 70));
    ASSERT_EQ(3u, script.written.size());
    EXPECT_EQ(32u, script.written[0].size());
    EXPECT_EQ(30, script.written[0][1]);
    EXPECT_EQ(30, script.written[1][1]);
    EXPECT_EQ(10, script.written[2][1]);
    EXPECT_EQ(60, script.written[2][2]);
}

}  // namespace
