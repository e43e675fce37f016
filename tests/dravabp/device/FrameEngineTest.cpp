/*
 * Drives the recorder object's SendCommand against a simulated recorder and checks the bytes that
 * go out, how long a call waits and what a reply does to the cached blocks. A test opens the
 * device on a transport, which also empties the request log, then usually places a fault on the
 * next request of a command and sends that command. Outcomes are read from the return value, from
 * LastReply, from the caches and from the simulator's request log. Time comes from the fixture's
 * manual clock, so waits are compared as exact millisecond sums.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "SimFixture.h"
#include "support/CodePageGuard.h"
#include "support/ConsoleText.h"
#include "support/TzGuard.h"

using abpsim::Bytes;
using abpsim::FaultKind;
using namespace drav;

namespace {

// Copies the bytes into a vector so that EXPECT_EQ compares contents rather than pointers and
// prints both sides when they differ.
Bytes Block(const uint8_t* p, size_t n) { return Bytes(p, p + n); }

}  // namespace

class FrameEngine : public SimFixture {};

// A frame is 04 FF, a low-byte-first length, the command, parameter 1, two bytes of parameter 2,
// status and payload checksum. The length counts what follows it, so a request without payload has
// 6.
TEST_F(FrameEngine, ExampleRequestsAreSentByteForByte) {
    // The time payload holds calendar fields, so the zone is pinned to keep the expected hour at
    // 08 on every machine.
    TzGuard tz("UTC0");
    OpenAs(TransportSerial);
    Send(CmdGetSystemInfo);
    Send(CmdGetPageData, 2, 5);
    clock.clock.SetWallSeconds(1709281815);  // 2024-03-01 08:30:15 UTC
    device.SendCommand(CmdSyncTime, 0, 0, nullptr, 0, 1);

    const auto& q = recorder.Requests();
    ASSERT_EQ(q.size(), 3u);
    EXPECT_EQ(abpsim::Hex(q[0].raw), "04 FF 06 00 01 00 00 00 00 00");
    EXPECT_EQ(abpsim::Hex(q[1].raw), "04 FF 06 00 05 02 05 00 00 00");
    // Six time bytes raise the length to 6 + 6 = 0x0C. The checksum is their sum: 0x18 + 0x03 +
    // 0x01 + 0x08 + 0x1E + 0x0F = 0x51. The year goes out as 2024 - 2000 = 0x18.
    EXPECT_EQ(abpsim::Hex(q[2].raw), "04 FF 0C 00 0A 00 00 00 00 51 18 03 01 08 1E 0F");
    // The time sent stays in the cached block's initialisation-time bytes.
    const uint8_t sent[6] = {0x18, 0x03, 0x01, 0x08, 0x1E, 0x0F};
    EXPECT_EQ(Block(device.GetSystemInfoBlock().bytes + 58, 6), Block(sent, 6));
}

// The block goes out as 10 header bytes and 128 payload bytes, 138 in all, with the length field
// at 6 + 128 = 0x86.
TEST_F(FrameEngine, SetSystemInfoSendsOnlyAWholeBlock) {
    OpenAs(TransportSerial);
    uint8_t block[128];
    for (int i = 0; i < 128; ++i) block[i] = static_cast<uint8_t>(i * 3);
    EXPECT_EQ(device.SendCommand(CmdSetSystemInfo, 0, 0, block, 128, 1), 1);
    ASSERT_EQ(recorder.Requests().size(), 1u);
    const Bytes& raw = recorder.Requests()[0].raw;
    ASSERT_EQ(raw.size(), 138u);
    EXPECT_EQ(abpsim::Hex(Bytes(raw.begin(), raw.begin() + 10)),
              "04 FF 86 00 02 00 00 00 00 " + abpsim::Hex(Bytes{Sum8(block, 128)}));
    EXPECT_EQ(Block(recorder.systemInfo.bytes, 128), Block(block, 128));

    // Without a 128-byte block nothing is written and the wait runs out.
    uint8_t big[600] = {};
    const uint8_t* payloads[] = {block, big, nullptr};
    // Paired by index with the payloads: a block that is too short, one that is too long, and the
    // right length with a null pointer.
    const int lengths[] = {64, 600, 128};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(lengths[i]);
        int64_t before = clock.clock.MonotonicMs();
        EXPECT_EQ(device.SendCommand(CmdSetSystemInfo, 0, 0, payloads[i], lengths[i], 1), 0);
        EXPECT_EQ(recorder.Requests().size(), 1u);
        // The 30 ms write pause is absent from this sum because no write took place; only the 31
        // rounds of read and pause remain, 4650 ms.
        EXPECT_EQ(clock.clock.MonotonicMs() - before, 31 * 150);
    }
}

// The buffer holds 512 bytes including the 10-byte header, so 502 payload bytes fit and 503 do
// not. Unlike a system information block of the wrong size, an oversized payload fails at once
// without running through the wait.
TEST_F(FrameEngine, PayloadBeyondTheIoBufferIsNotSent) {
    OpenAs(TransportSerial);
    uint8_t payload[503] = {};
    int64_t before = clock.clock.MonotonicMs();
    EXPECT_EQ(device.SendCommand(CmdSetDeflateConfig, 0, 0, payload, 503, 0), 0);
    EXPECT_TRUE(recorder.Requests().empty());
    EXPECT_EQ(clock.clock.MonotonicMs() - before, 0);
    // The longest payload that fits is sent whole.
    EXPECT_EQ(device.SendCommand(CmdSetDeflateConfig, 0, 0, payload, 502, 1), 1);
    ASSERT_EQ(recorder.Requests().size(), 1u);
    EXPECT_EQ(recorder.Requests()[0].raw.size(), 512u);
}

TEST_F(FrameEngine, SilentRecorderEndsAfterThirtyOneRounds) {
    OpenAs(TransportSerial);
    Fault(CmdReboot, FaultKind::Silence);
    int64_t before = clock.clock.MonotonicMs();
    EXPECT_EQ(Send(CmdReboot), 0);
    // 30 ms write pause, then 31 rounds of a 100 ms silent read and a 50 ms pause.
    EXPECT_EQ(clock.clock.MonotonicMs() - before, 30 + 31 * 150);
    // Tells a silent recorder apart from one that answered with a failure, since SendCommand
    // returns 0 for both.
    EXPECT_FALSE(device.LastReply().headerFound);
}

// One reply shape per row: the result and whether the block reached its cache.
struct ReplyCase {
    // Goes into the failure trace, because all rows run inside one test.
    const char* name;
    uint8_t command;
    uint8_t param1;
    uint16_t param2;
    // Places the faults for this row; null leaves the simulator's normal reply undisturbed.
    std::function<void(SimFixture&)> arrange;
    int result;
    // Separate from the result: a page data reply succeeds with this false, because its payload
    // stays in the I/O buffer.
    bool stored;
};

class FrameEngineReplies : public SimFixture {
public:
    // Runs one row on the connection that is already open, so everything a previous row could
    // leave behind is reset first.
    void Run(const ReplyCase& c) {
        SCOPED_TRACE(c.name);
        recorder.ClearFaults();
        // The caches still hold blocks from earlier rows. Overwriting them with 0xEE keeps an old
        // copy from passing as a newly stored one.
        std::memset(device.GetSystemInfoBlock().bytes, 0xEE, 128);
        std::memset(device.GetPageInfo().bytes, 0xEE, 256);
        std::memset(device.GetOemInfo().bytes, 0xEE, 32);
        std::memset(device.GetResultRecord().bytes, 0xEE, 20);
        if (c.arrange) c.arrange(*this);
        EXPECT_EQ(Send(c.command, c.param1, c.param2), c.result);
        EXPECT_EQ(device.LastReply().stored, c.stored);
        if (c.command == CmdGetSystemInfo) {
            bool same = std::memcmp(device.GetSystemInfoBlock().bytes, recorder.systemInfo.bytes, 128) == 0;
            // Checked in both directions: a stored reply must match the recorder's block, and a
            // rejected one must not have reached the cache. Rows with other commands rely on the
            // result and the stored flag alone.
            EXPECT_EQ(same, c.stored);
        }
    }
};

// Block replies need the right command, status 0, the expected parameter 2 and a complete payload,
// while status-only commands accept a reply that names another command.
TEST_F(FrameEngineReplies, BlockRepliesSucceedOnlyWhenWholeAndStored) {
    OpenAs(TransportSerial);
    // Parameter 2 announces the correct 32 bytes but the payload has 33, so the row fails on the
    // real length alone.
    Bytes oem33 = abpsim::BuildFrame(CmdGetOemInfo, 0, 32, 0, Bytes(33, 'x'));
    Bytes noise(12, 0x55);
    // The two delay rows sit on either side of the full wait of 30 + 31 * 150 = 4680 ms: a reply
    // after 4600 ms is still taken, one after 4700 ms is not.
    const ReplyCase cases[] = {
        {"plain system information", CmdGetSystemInfo, 0, 0, nullptr, 1, true},
        {"stray bytes ahead", CmdGetSystemInfo, 0, 0,
         [&](SimFixture& f) { f.Fault(CmdGetSystemInfo, FaultKind::StrayBytes, 0, {0x00, 0x04, 0x13, 0xFF}); }, 1, true},
        {"noise first read, frame later", CmdGetSystemInfo, 0, 0,
         [&](SimFixture& f) {
             f.Fault(CmdGetSystemInfo, FaultKind::StrayBytes, 0, noise);
             // The chunk size equals the 12 noise bytes, so the first chunk holds no part of the
             // frame, which follows only after a 200 ms gap.
             f.Fault(CmdGetSystemInfo, FaultKind::Chunks, 12, {}, 200);
         }, 1, true},
        {"noise beyond the buffer", CmdGetSystemInfo, 0, 0,
         [&](SimFixture& f) { f.Fault(CmdGetSystemInfo, FaultKind::StrayBytes, 0, Bytes(700, 0x55)); }, 1, true},
        {"chunks with short gaps", CmdGetSystemInfo, 0, 0,
         [&](SimFixture& f) { f.Fault(CmdGetSystemInfo, FaultKind::Chunks, 7, {}, 30); }, 1, true},
        {"chunks slower than a read", CmdGetSystemInfo, 0, 0,
         [&](SimFixture& f) { f.Fault(CmdGetSystemInfo, FaultKind::Chunks, 40, {}, 160); }, 1, true},
        {"late but within the wait", CmdGetSystemInfo, 0, 0,
         [&](SimFixture& f) { f.Fault(CmdGetSystemInfo, FaultKind::Delay, 4600); }, 1, true},
        {"later than the wait", CmdGetSystemInfo, 0, 0,
         [&](SimFixture& f) { f.Fault(CmdGetSystemInfo, FaultKind::Delay, 4700); }, 0, false},
        {"parameter 2 not 128", CmdGetSystemInfo, 0, 0,
         [&](SimFixture& f) { f.Fault(CmdGetSystemInfo, FaultKind::Param2, 127); }, 0, false},
        {"payload cut short", CmdGetSystemInfo, 0, 0,
         [&](SimFixture& f) { f.Fault(CmdGetSystemInfo, FaultKind::CutPayload, 100); }, 0, false},
        {"answer to another command", CmdGetSystemInfo, 0, 0,
         [&](SimFixture& f) { f.Fault(CmdGetSystemInfo, FaultKind::WrongCommand, CmdGetPageInfo); }, 0, false},
        {"status not 0", CmdGetSystemInfo, 0, 0,
         [&](SimFixture& f) { f.Fault(CmdGetSystemInfo, FaultKind::Status, StatusNoData, {}, 0); }, 0, false},
        {"wrong checksum is not tested", CmdGetSystemInfo, 0, 0,
         [&](SimFixture& f) { f.Fault(CmdGetSystemInfo, FaultKind::WrongChecksum); }, 1, true},
        {"length beyond the buffer", CmdGetSystemInfo, 0, 0,
         [&](SimFixture& f) {
             // With its header this frame has 610 bytes, more than the 512-byte buffer, although
             // parameter 2 looks correct.
             Bytes big = abpsim::BuildFrame(CmdGetSystemInfo, 0, 128, 0, Bytes(600, 1));
             f.Fault(CmdGetSystemInfo, FaultKind::Raw, 0, big);
         }, 0, false},
        {"length below the header", CmdGetSystemInfo, 0, 0,
         [&](SimFixture& f) {
             // A length of 2 cannot cover even the 6 header bytes that follow the length field.
             f.Fault(CmdGetSystemInfo, FaultKind::Raw, 0, {0x04, 0xFF, 0x02, 0x00, 0x01, 0, 0x80, 0, 0, 0});
         }, 0, false},
        {"page information", CmdGetPageInfo, 0, 2, nullptr, 1, true},
        {"page information of a missing record", CmdGetPageInfo, 0, 9, nullptr, 0, false},
        {"flash data stored like page information", CmdReadFlash, 0, 0,
         [&](SimFixture& f) {
             f.Fault(CmdReadFlash, FaultKind::Raw, 0, abpsim::BuildFrame(CmdReadFlash, 0, 256, 0, Bytes(256, 7)));
         }, 1, true},
        {"OEM block", CmdGetOemInfo, 0, 0, nullptr, 1, true},
        {"OEM reply one byte too long", CmdGetOemInfo, 0, 0,
         [&](SimFixture& f) { f.Fault(CmdGetOemInfo, FaultKind::Raw, 0, oem33); }, 0, false},
        {"recorder clock", CmdGetDeviceTime, 0, 0, nullptr, 1, true},
        {"page data", CmdGetPageData, 1, 3, nullptr, 1, false},
        {"page data cut short", CmdGetPageData, 1, 3,
         [&](SimFixture& f) { f.Fault(CmdGetPageData, FaultKind::CutPayload, 200); }, 0, false},
        {"page data with a short page", CmdGetPageData, 1, 3,
         [&](SimFixture& f) {
             // The frame is consistent in itself, 100 announced and 100 sent, but a page must have
             // 256 bytes.
             f.Fault(CmdGetPageData, FaultKind::Raw, 0, abpsim::BuildFrame(CmdGetPageData, 1, 100, 0, Bytes(100, 7)));
         }, 0, false},
        {"status-only reply to another command", CmdReboot, 0, 0,
         [&](SimFixture& f) { f.Fault(CmdReboot, FaultKind::WrongCommand, CmdStartRecord); }, 1, false},
        {"status-only failure", CmdReboot, 0, 0,
         [&](SimFixture& f) { f.Fault(CmdReboot, FaultKind::Status, StatusCommandError); }, 0, false},
        {"status-only reply cut short", CmdReboot, 0, 0,
         [&](SimFixture& f) {
             // The length of 8 promises two payload bytes after the header, and the frame ends
             // without them.
             f.Fault(CmdReboot, FaultKind::Raw, 0, {0x04, 0xFF, 0x08, 0x00, 0x19, 0, 0, 0, 0, 0});
         }, 0, false},
    };
    for (const ReplyCase& c : cases) Run(c);
}

// Parameter 1 is the page, counted from 0, and parameter 2 the record, counted from 1, so (1, 3)
// is pages[1] of records[2]. The payload starts after the 10-byte header.
TEST_F(FrameEngine, PageDataReplyStaysInTheIoBuffer) {
    OpenAs(TransportSerial);
    ASSERT_EQ(Send(CmdGetPageData, 1, 3), 1);
    const abpsim::Page& page = recorder.records[2].pages[1];
    EXPECT_EQ(std::memcmp(device.GetIoBuffer() + 10, page.data(), 256), 0);
}

// A result reply fills two caches: the result record byte for byte, and the page information with
// fields taken from it, without a separate page information request.
TEST_F(FrameEngine, ResultReplyFillsResultAndPageInfo) {
    OpenAs(TransportSerial);
    abpsim::StoredRecord& rec = recorder.records[3];
    rec.result.bytes[16] = 0x85;  // code with its flag bit
    ASSERT_EQ(Send(CmdGetStoredResult, 0, 4), 1);
    EXPECT_EQ(std::memcmp(device.GetResultRecord().bytes, rec.result.bytes, 20), 0);
    const PageInfo& info = device.GetPageInfo();
    EXPECT_EQ(info.U16(PageInfo::RecordNumber), 4);
    EXPECT_EQ(std::memcmp(info.bytes + 2, rec.result.bytes, 6), 0);
    // The result record keeps 0x85, while the page information gets the code with the top bit
    // removed.
    EXPECT_EQ(info.bytes[12], 0x05);
    EXPECT_EQ(std::memcmp(info.bytes + 24, rec.result.bytes + 6, 8), 0);
}

// Result replies have their checksum tested, unlike system information. The caches are filled even
// so, so a caller must go by the return value and not by what the caches hold.
TEST_F(FrameEngine, ResultWithBadChecksumIsStoredButFails) {
    OpenAs(TransportSerial);
    Fault(CmdGetStoredResult, FaultKind::WrongChecksum);
    EXPECT_EQ(Send(CmdGetStoredResult, 0, 2), 0);
    EXPECT_EQ(device.LastReply().status, StatusChecksumError);
    EXPECT_EQ(std::memcmp(device.GetResultRecord().bytes, recorder.records[1].result.bytes, 20), 0);
    EXPECT_EQ(device.GetPageInfo().U16(PageInfo::RecordNumber), 2);
    // Command 4 is tested the same way.
    Fault(CmdGetResult, FaultKind::WrongChecksum);
    EXPECT_EQ(Send(CmdGetResult, 0, 1), 0);
    EXPECT_EQ(device.GetPageInfo().U16(PageInfo::RecordNumber), 1);
}

// Byte 1 is the month and byte 2 the day. If either is 0, both become 1: month 6 with day 0 gives
// 1 January, not 1 June.
TEST_F(FrameEngine, ResultDateWithZeroMonthOrDayBecomesFirstOfJanuary) {
    OpenAs(TransportSerial);
    const uint8_t dates[][2] = {{0, 15}, {6, 0}, {0, 0}};
    for (const auto& d : dates) {
        recorder.records[0].result.bytes[1] = d[0];
        recorder.records[0].result.bytes[2] = d[1];
        ASSERT_EQ(Send(CmdGetStoredResult, 0, 1), 1);
        EXPECT_EQ(device.GetResultRecord().bytes[1], 1);
        EXPECT_EQ(device.GetResultRecord().bytes[2], 1);
        // Byte 3 here is the copy of result byte 1, which shows that the corrected date reaches
        // the page information too.
        EXPECT_EQ(device.GetPageInfo().bytes[3], 1);
    }
    // A valid date has to pass through unchanged.
    recorder.records[0].result.bytes[1] = 7;
    recorder.records[0].result.bytes[2] = 9;
    ASSERT_EQ(Send(CmdGetStoredResult, 0, 1), 1);
    EXPECT_EQ(device.GetResultRecord().bytes[1], 7);
    EXPECT_EQ(device.GetResultRecord().bytes[2], 9);
}

TEST_F(FrameEngine, StaleReplyIsDiscardedBeforeTheNextRequest) {
    OpenAs(TransportSerial);
    // The request gives up after 4680 ms, and the 2000 ms sleep below brings the clock to 6680 ms,
    // past the arrival of this reply.
    Fault(CmdGetSystemInfo, FaultKind::Delay, 6000);
    EXPECT_EQ(Send(CmdGetSystemInfo), 0);
    clock.clock.SleepMs(2000);  // the late reply has arrived meanwhile
    // A status-only command accepts a reply to another command, so the stale success would make
    // the reboot return 1. The error status makes the fresh reply distinguishable.
    Fault(CmdReboot, FaultKind::Status, StatusCommandError);
    EXPECT_EQ(Send(CmdReboot), 0);
    EXPECT_EQ(device.GetReplyHeader().command, CmdReboot);
    EXPECT_EQ(device.LastReply().status, StatusCommandError);
}

// Here the old reply arrives after the new request has gone out, so discarding input before
// sending cannot catch it; the command code in the header has to.
TEST_F(FrameEngine, LateReplyToThePreviousCommandIsNotTakenAsTheAnswer) {
    OpenAs(TransportSerial);
    ASSERT_EQ(Send(CmdGetSystemInfo), 1);
    std::memset(device.GetSystemInfoBlock().bytes, 0, 128);
    Fault(CmdGetPageInfo, FaultKind::LatePrevious);
    EXPECT_EQ(Send(CmdGetPageInfo, 0, 1), 0);
    EXPECT_FALSE(device.LastReply().answersCommand);
    // The stray system information went into no cache.
    EXPECT_EQ(device.GetSystemInfoBlock().bytes[0], 0);
}

TEST_F(FrameEngine, InvalidHeaderPrintsTheUnknownReplyLine) {
    OpenAs(TransportSerial);
    struct Case { const char* codepage; std::string prefix; };
    // Both rows spell the same six characters, three bytes each in UTF-8 and two in GBK.
    const Case cases[] = {
        {"UTF-8", "\xE6\x9C\xAA\xE7\x9F\xA5\xE8\xBF\x94\xE5\x9B\x9E\xE6\x95\xB0\xE6\x8D\xAE: "},
        {"GBK", "\xCE\xB4\xD6\xAA\xB7\xB5\xBB\xD8\xCA\xFD\xBE\xDD: "},
    };
    for (const Case& c : cases) {
        CodePageGuard codePage(c.codepage);
        // The leading 01 is a stray byte that must not appear in the printed header. Status 21
        // shows up there as 15 in hex.
        Fault(CmdGetSystemInfo, FaultKind::Raw, 0, {0x01, 0x04, 0xFF, 0x06, 0x00, 0x01, 0, 0, 0, 21, 0});
        testing::internal::CaptureStdout();
        EXPECT_EQ(Send(CmdGetSystemInfo), 0);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, ConsoleText(c.prefix, c.codepage) + "04 FF 06 00 01 00 00 00 15 00 \n") << c.codepage;
        recorder.ClearFaults();
    }
}

// The row with CmdStartRecord shows that a reboot accepts a reply to another command; code 32
// (0x20) is refused all the same and its header is printed.
TEST_F(FrameEngine, CommandCodeOf32IsAnInvalidHeader) {
    OpenAs(TransportSerial);
    Fault(CmdReboot, FaultKind::WrongCommand, 32);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Send(CmdReboot), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("04 FF 06 00 20"), std::string::npos);
}

TEST_F(FrameEngine, NoWaitReturnsAtOnceAndLeavesTheReply) {
    OpenAs(TransportSerial);
    // Send passes 0 as the last argument and waits for a reply. With 1 the call returns while the
    // page frames are still unread, so the test reads them itself.
    EXPECT_EQ(device.SendCommand(CmdGetRecordData, 0, 2, nullptr, 0, 1), 1);
    uint8_t frame[266];
    int pages = 0;
    // A frame is 10 header bytes and a 256-byte page. The first read that comes back short ends
    // the loop.
    while (device.Read(frame, 266) == 266) {
        EXPECT_EQ(frame[4], CmdGetRecordData);
        // These replies number their pages from 1, whereas a page data request counts from 0.
        EXPECT_EQ(frame[5], pages + 1);
        EXPECT_EQ(std::memcmp(frame + 10, recorder.records[1].pages[pages].data(), 256), 0);
        ++pages;
    }
    // Without this count the test would also pass if no frame arrived at all.
    EXPECT_EQ(pages, static_cast<int>(recorder.records[1].pages.size()));
}

// Link retry: which requests a link-off reply leads to on each transport.
TEST_F(FrameEngine, LinkOffRepliesSwitchTheLinkOnOnce) {
    struct Case {
        const char* name;
        int type;
        abpsim::Link link;
        uint8_t status;       // status of the reply to command 1
        bool keepsRefusing;   // every reply to command 1 has that status
        bool switchOnFails;
        int result;
        // Commands expected after opening: 13 switches infrared on, 15 switches Bluetooth on, and
        // a second 1 is the repeated request.
        std::vector<uint8_t> requests;
    };
    const Case cases[] = {
        {"infrared off", TransportInfrared, abpsim::Link::Infrared, StatusInfraredOff, false, false, 1, {1, 13, 1}},
        {"bluetooth off", TransportBluetooth, abpsim::Link::Bluetooth, StatusBluetoothOff, false, false, 1, {1, 15, 1}},
        {"infrared status on a cable", TransportSerial, abpsim::Link::Cable, StatusInfraredOff, false, false, 0, {1}},
        {"infrared status on a virtual COM port", TransportVirtualCom, abpsim::Link::Cable, StatusInfraredOff, false, false, 0, {1}},
        {"bluetooth status on infrared", TransportInfrared, abpsim::Link::Infrared, StatusBluetoothOff, false, false, 0, {1}},
        {"infrared status on bluetooth", TransportBluetooth, abpsim::Link::Bluetooth, StatusInfraredOff, false, false, 0, {1}},
        {"keeps refusing: one repeat only", TransportInfrared, abpsim::Link::Infrared, StatusInfraredOff, true, false, 0, {1, 13, 1}},
        {"switch-on fails", TransportBluetooth, abpsim::Link::Bluetooth, StatusBluetoothOff, false, true, 0, {1, 15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.ClearFaults();
        recorder.link = c.link;
        // Opening a wireless link sends its own switch-on command. The faults are added after
        // this, so that a failing switch-on hits the retry and not the opening.
        OpenAs(c.type);
        abpsim::Fault refuse;
        refuse.command = CmdGetSystemInfo;
        // Occurrence 0 matches every request; otherwise the count so far plus one picks the next
        // one, leaving the repeat to succeed.
        refuse.occurrence = c.keepsRefusing ? 0 : recorder.CountOf(CmdGetSystemInfo) + 1;
        refuse.kind = FaultKind::Status;
        refuse.value = c.status;
        recorder.AddFault(refuse);
        if (c.switchOnFails) {
            abpsim::Fault fail;
            fail.command = c.type == TransportInfrared ? CmdInfraredOn : CmdBluetoothOn;
            fail.occurrence = recorder.CountOf(fail.command) + 1;
            fail.kind = FaultKind::Status;
            fail.value = StatusCommandError;
            recorder.AddFault(fail);
        }
        EXPECT_EQ(Send(CmdGetSystemInfo), c.result);
        EXPECT_EQ(recorder.RequestCommands(), c.requests);
        recorder.ClearFaults();
        // The next row may use another link, so the connection is shut before the simulator's link
        // changes.
        device.Close();
    }
}
