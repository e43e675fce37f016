// Results and pressure pages against the simulated recorder: the stream of
// command 22 with its rounds and check words, the single-page fallback, the
// serial page-by-page path, and the state and argument checks.
#include "ControlFixture.h"
#include "ResultsPages.h"
#include "abpsim/PageServer.h"
#include "dravabp/device/CDravABPDevice.h"
#include "dravabp/device/FrameProtocol.h"
#include "support/CodePageGuard.h"
#include "support/ConsoleText.h"

using B = drav::SystemInfoBlock;
using P = drav::PageInfo;
using StreamFault = abpsim::PageServer::StreamFault;
using PageFault = abpsim::PageServer::PageFault;

using namespace resultpages;

// Checks the exported result functions from both ends, the values handed to the caller and the
// requests that reached the simulated recorder. A test stores patterned records, opens the device
// over a chosen link, reads and compares with Expected, while the page server injects faults into
// streams and single-page replies. Records and firmware build are set before Open, and a loop over
// cases closes the device before the next case opens it. Stream faults number pages from 1, while
// single requests and FailPage count from 0, so stream page 2 is single page 1.
class Results : public SimRecorderTest {
protected:
    // The fixture base is constructed before this class's members, so recorder exists by the time
    // the server takes it.
    Results() : server(recorder) {}

    // Three measurements of pages pages each in the given build.
    void AddRecords(uint16_t build, int pages = 4, uint16_t samples = 0, uint16_t skip = 0) {
        // Without the clear, a second call in a case loop would append, and record 2 would still
        // be the previous case's record with that case's page format.
        recorder.records.clear();
        // Must be the build given to MakeRecord, because it selects the page layout: above 1030 a
        // page holds 84 three-byte samples, otherwise 63 four-byte samples.
        recorder.systemInfo.SetU16(B::FirmwareBuild, build);
        for (int n = 1; n <= 3; ++n) recorder.AddRecord(MakeRecord(n, pages, build, samples, skip));
    }

    // Reads record 2 into a buffer of capacity values; the values written.
    std::vector<int16_t> Read(int capacity = 2000, int record = 2) {
        // Eight extra values stand guard behind the capacity passed to the export. The fill 0x5A5A
        // is 23130, outside the pattern's pressures (0 to 249) and oscillations (-500 to 499), so
        // a stray write shows.
        std::vector<int16_t> values(capacity + 8, 0x5A5A);
        const int n = DravABP_GetResultData(values.data(), capacity, record);
        EXPECT_GE(n, 0);
        // With a full buffer n equals capacity and this index falls on the first guard value, so
        // an overrun by one is caught too.
        EXPECT_EQ(values[n], 0x5A5A) << "written past the count returned";
        values.resize(n);
        return values;
    }

    // Page indexes of the single requests (command 5), in order.
    std::vector<int> SinglePages() const {
        std::vector<int> pages;
        for (const abpsim::Request& q : RequestsOf(drav::CmdGetPageData)) {
            // The second parameter carries the record number, so the helper suits reads of record
            // 2. EXPECT is needed here, as ASSERT cannot be used in a function that returns a
            // value.
            EXPECT_EQ(q.header.param2, 2);
            pages.push_back(q.header.param1);
        }
        return pages;
    }

    abpsim::PageServer server;
    CodePageGuard codePage{"UTF-8"};
};

TEST_F(Results, ResultInfo) {
    AddRecords(1031);
    Open();
    ResultRecord r;
    // A non-zero fill makes a byte the export leaves unwritten differ from the stored result,
    // unless that byte happens to be 0xCC.
    std::memset(&r, 0xCC, sizeof r);
    ASSERT_EQ(DravABP_GetResultInfo(&r, 2), 1);
    EXPECT_EQ(0, std::memcmp(&r, recorder.records[1].result.bytes, 20));
    std::vector<abpsim::Request> sent = RequestsOf(drav::CmdGetStoredResult);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].header.param2, 2);

    // Outside the list, or without a structure: nothing is sent.
    recorder.ClearRequests();
    // The list holds records 1 to 3, so 0 and 4 are its nearest invalid neighbours. The null case
    // uses valid record 1, which leaves the pointer as the sole reason to refuse.
    EXPECT_EQ(DravABP_GetResultInfo(&r, 0), 0);
    EXPECT_EQ(DravABP_GetResultInfo(&r, 4), 0);
    EXPECT_EQ(DravABP_GetResultInfo(&r, -1), 0);
    EXPECT_EQ(DravABP_GetResultInfo(nullptr, 1), 0);
    EXPECT_TRUE(recorder.Requests().empty());

    // A reply with a wrong checksum fails.
    AddFault(drav::CmdGetStoredResult, abpsim::FaultKind::WrongChecksum);
    EXPECT_EQ(DravABP_GetResultInfo(&r, 1), 0);
}

TEST_F(Results, NeedSystemInformationAndAnOpenRecorder) {
    AddRecords(1031);
    ResultRecord r;
    int16_t values[16];
    // Two separate preconditions are tested: here no device is open, and after the next Open the
    // device is open but its system information has not been read.
    EXPECT_EQ(DravABP_GetResultInfo(&r, 1), 0);
    EXPECT_EQ(DravABP_GetResultData(values, 16, 1), 0);
    Open(TransportVirtualCom, false);
    EXPECT_EQ(DravABP_GetResultInfo(&r, 1), 0);
    EXPECT_EQ(DravABP_GetResultData(values, 16, 1), 0);
    EXPECT_TRUE(recorder.Requests().empty());
}

TEST_F(Results, BadArgumentsWriteNothing) {
    AddRecords(1031);
    Open();
    std::vector<int16_t> values(16, 0x5A5A);
    struct Case { int16_t* values; int length; int record; };
    // Each case spoils one argument and keeps the other two valid, so a refusal can be traced to
    // that argument.
    const Case cases[] = {
        {nullptr, 16, 1}, {values.data(), 0, 1}, {values.data(), -1, 1}, {values.data(), -100000, 1},
        {values.data(), 16, 0}, {values.data(), 16, 4}, {values.data(), 16, -2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DravABP_GetResultData(c.values, c.length, c.record), 0) << c.length << " " << c.record;
    }
    EXPECT_EQ(values, std::vector<int16_t>(16, 0x5A5A));
    EXPECT_TRUE(recorder.Requests().empty());
}

// One clean stream on each streaming link, in both page formats.
TEST_F(Results, StreamOnEveryLinkAndFormat) {
    struct Case { int type; uint16_t build; };
    const Case cases[] = {
        {TransportVirtualCom, 1031}, {TransportVirtualCom, 1030}, {TransportInfrared, 1031},
        {TransportBluetooth, 1030}, {7, 278},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " build " << c.build);
        AddRecords(c.build);
        Open(c.type);
        EXPECT_EQ(Read(), Expected(4, c.build, 0, 0));
        std::vector<abpsim::Request> streams = RequestsOf(drav::CmdGetRecordData);
        ASSERT_EQ(streams.size(), 1u);
        EXPECT_EQ(streams[0].header.param2, 2);
        EXPECT_EQ(streams[0].raw.size(), 10u);
        EXPECT_TRUE(SinglePages().empty());
        // The calibration went into the cached page information.
        const P& info = drav::TheDevice().GetPageInfo();
        EXPECT_EQ(0, std::memcmp(info.bytes + 248, recorder.systemInfo.bytes + 112, 8));
        DravABP_CloseDevice();
    }
}

TEST_F(Results, SampleAndSkipCountsThroughTheExport) {
    AddRecords(1031, 3, 200, 5);
    Open();
    // Three pages hold 252 samples, but the count of 200 ends the read earlier and the skip of 5
    // starts it at sample 6. Samples 6 to 199 give 194 pairs, 388 values.
    EXPECT_EQ(Read(), Expected(3, 1031, 200, 5));
    // An odd capacity ends on a pressure.
    std::vector<int16_t> odd = Read(7);
    std::vector<int16_t> full = Expected(3, 1031, 200, 5);
    // Seven values are the pairs of samples 6, 7 and 8 followed by the pressure of sample 9,
    // without its oscillation.
    EXPECT_EQ(odd, std::vector<int16_t>(full.begin(), full.begin() + 7));
}

TEST_F(Results, StreamRoundsAndSinglePageFallback) {
    struct Case {
        const char* name;
        uint16_t build;
        std::function<void(abpsim::PageServer&)> faults;
        int rounds;
        std::vector<int> singlePages;
        bool exhausted;  // the "read error" line
    };
    // A page that fails to arrive costs another stream round, up to three, and is then requested
    // singly. A page that arrives with a bad check word starts no new round and goes straight to a
    // single request. A fault given for round 0 applies to every round.
    const Case cases[] = {
        {"page dropped in round 1", 1031, [](abpsim::PageServer& s) { s.AddStreamFault(1, 2, StreamFault::Drop); },
         2, {}, false},
        {"page dropped in rounds 1 and 2", 1031,
         [](abpsim::PageServer& s) {
             // Between them the first two rounds deliver all four pages, yet a third is expected:
             // a round must be complete by itself, and pages from an earlier one do not fill its
             // gaps.
             s.AddStreamFault(1, 2, StreamFault::Drop);
             s.AddStreamFault(2, 3, StreamFault::Drop);
         },
         3, {}, false},
        {"page dropped in every round", 1031, [](abpsim::PageServer& s) { s.AddStreamFault(0, 2, StreamFault::Drop); },
         3, {1}, true},
        {"bad status in every round", 1031,
         [](abpsim::PageServer& s) { s.AddStreamFault(0, 4, StreamFault::BadStatus); }, 3, {3}, true},
        {"wrong command in every round", 1031,
         [](abpsim::PageServer& s) { s.AddStreamFault(0, 1, StreamFault::WrongCommand); }, 3, {0}, true},
        {"page numbers 0 and 5 ignored", 1031,
         [](abpsim::PageServer& s) {
             // With four pages the valid stream numbers are 1 to 4, so both strays lie just
             // outside and must neither count as a page nor end the round.
             s.AddStrayFrame(0, 0);
             s.AddStrayFrame(0, 5);
         },
         1, {}, false},
        {"corrupt page, build 278", 278, [](abpsim::PageServer& s) { s.AddStreamFault(1, 2, StreamFault::Corrupt); },
         1, {1}, false},
        {"corrupt pages, build 1031", 1031,
         [](abpsim::PageServer& s) {
             s.AddStreamFault(1, 1, StreamFault::Corrupt);
             s.AddStreamFault(1, 3, StreamFault::Corrupt);
         },
         1, {0, 2}, false},
        {"corrupt in every round and dropped", 1031,
         [](abpsim::PageServer& s) {
             // Both paths meet here: page 1 is missing after three rounds and page 3 has a bad
             // check word, so indexes 0 and 2 are requested, in ascending order.
             s.AddStreamFault(0, 3, StreamFault::Corrupt);
             s.AddStreamFault(0, 1, StreamFault::Drop);
         },
         3, {0, 2}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing has to come before the case adds its faults, or it would remove them; without
        // it the previous case's faults would carry over.
        server.Clear();
        c.faults(server);
        AddRecords(c.build);
        Open(TransportInfrared);
        testing::internal::CaptureStdout();
        std::vector<int16_t> values = Read();
        const std::string out = testing::internal::GetCapturedStdout();
        // The values are complete in every case, even after the read error line, because the
        // single requests supply what the stream did not.
        EXPECT_EQ(values, Expected(4, c.build, 0, 0));
        EXPECT_EQ(static_cast<int>(RequestsOf(drav::CmdGetRecordData).size()), c.rounds);
        EXPECT_EQ(server.Rounds(), c.rounds);
        EXPECT_EQ(SinglePages(), c.singlePages);
        EXPECT_EQ(out, c.exhausted ? ConsoleText("记录【2】数据读取错误!\n") : "");
        DravABP_CloseDevice();
    }
}

// Check words count only above build 277, and never on the last page.
TEST_F(Results, CheckWordsByBuild) {
    struct Case { uint16_t build; int page; bool refetched; };
    // In a four-page record page 2 is an inner page and page 4 the last. Builds 277 and 278 lie on
    // either side of the limit, so the same damage to page 2 is accepted by one and fetched again
    // by the other.
    const Case cases[] = {{277, 2, false}, {278, 2, true}, {1031, 4, false}, {278, 4, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "build " << c.build << " page " << c.page);
        server.Clear();
        server.AddStreamFault(0, c.page, StreamFault::Corrupt);
        AddRecords(c.build);
        Open(TransportVirtualCom);
        std::vector<int16_t> values = Read();
        std::vector<int16_t> expected = Expected(4, c.build, 0, 0);
        ASSERT_EQ(values.size(), expected.size());
        // Where no refetch is expected the values must differ from the pattern, which proves that
        // the damage reached the decoder. The count stays the same either way.
        EXPECT_EQ(values == expected, c.refetched);
        EXPECT_EQ(SinglePages(), c.refetched ? std::vector<int>{c.page - 1} : std::vector<int>{});
        DravABP_CloseDevice();
    }
}

// A single page tried four times; only a whole reply to command 5 counts.
TEST_F(Results, SinglePageTries) {
    struct Case { const char* name; PageFault fault; int failures; int requests; bool read; };
    // Each failure uses up one try: three leave the fourth to succeed, four exhaust them, and two
    // silences end with the third request.
    const Case cases[] = {
        {"status, three failures", PageFault::Status, 3, 4, true},
        {"status, four failures", PageFault::Status, 4, 4, false},
        {"half a page", PageFault::Short, 4, 4, false},
        {"reply to another command", PageFault::WrongCommand, 4, 4, false},
        {"no reply, twice", PageFault::Silence, 2, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.Clear();
        // Dropping stream page 2 in every round forces the fallback, which asks for index 1, the
        // page FailPage makes fail.
        server.AddStreamFault(0, 2, StreamFault::Drop);
        server.FailPage(1, c.failures, c.fault);
        AddRecords(1031);
        Open(TransportBluetooth);
        testing::internal::CaptureStdout();
        std::vector<int16_t> values = Read();
        testing::internal::GetCapturedStdout();
        std::vector<int16_t> expected = Expected(4, 1031, 0, 0);
        if (!c.read) {
            // The page stays zero-filled and is decoded all the same.
            for (int j = 84; j < 168; ++j) {
                // Index 1 covers samples 84 to 167, and sample j sits at 2 * (j - 1) because
                // sample 0 is not returned. A raw oscillation of 0 less the 2048 midpoint gives
                // -2048.
                expected[2 * (j - 1)] = 0;
                expected[2 * (j - 1) + 1] = -2048;
            }
        }
        EXPECT_EQ(values, expected);
        EXPECT_EQ(server.PageRequests(1), c.requests);
        EXPECT_EQ(SinglePages(), std::vector<int>(c.requests, 1));
        DravABP_CloseDevice();
    }
}

// The plain serial port reads page by page and stops at the first page it
// cannot read.
TEST_F(Results, SerialPageByPage) {
    AddRecords(1030, 5);
    Open(TransportSerial);
    EXPECT_EQ(Read(), Expected(5, 1030, 0, 0));
    EXPECT_TRUE(RequestsOf(drav::CmdGetRecordData).empty());
    EXPECT_EQ(SinglePages(), (std::vector<int>{0, 1, 2, 3, 4}));

    recorder.ClearRequests();
    // Three failures are absorbed by the four tries, so index 2 appears four times in the log and
    // the read goes on to pages 3 and 4.
    server.FailPage(2, 3);
    EXPECT_EQ(Read(), Expected(5, 1030, 0, 0));
    EXPECT_EQ(SinglePages(), (std::vector<int>{0, 1, 2, 2, 2, 2, 3, 4}));

    recorder.ClearRequests();
    server.FailPage(2, 4);
    testing::internal::CaptureStdout();
    std::vector<int16_t> values = Read();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), ConsoleText("记录【2】数据块【2】读取错误!\n"));
    // After the fourth failure pages 3 and 4 are not requested, unlike the streaming fallback,
    // which tries each page it still needs.
    EXPECT_EQ(SinglePages(), (std::vector<int>{0, 1, 2, 2, 2, 2}));
    // Pages 0 and 1 decoded, the rest zero-filled.
    std::vector<int16_t> expected = Expected(5, 1030, 0, 0);
    // Two good pages of 63 samples end at sample 125, so zeros begin at 126 and run to the end of
    // the fifth page. The number of values returned does not shrink.
    for (int j = 126; j < 5 * 63; ++j) {
        expected[2 * (j - 1)] = 0;
        expected[2 * (j - 1) + 1] = -2048;
    }
    EXPECT_EQ(values, expected);
}

// Only page information from this call's reply, for the record asked for.
TEST_F(Results, PagesOfTheRightRecord) {
    AddRecords(1031);
    Open();
    ASSERT_FALSE(Read(2000, 1).empty());  // record 1's page information is now cached

    struct Case { const char* name; abpsim::FaultKind kind; int value; };
    const Case cases[] = {
        {"status 5", abpsim::FaultKind::Status, drav::StatusNoData},
        {"no reply", abpsim::FaultKind::Silence, 0},
        {"payload cut short", abpsim::FaultKind::CutPayload, 100},
        {"wrong length parameter", abpsim::FaultKind::Param2, 128},
        {"reply to another command", abpsim::FaultKind::WrongCommand, drav::CmdGetPageData},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.ClearFaults();
        AddFault(drav::CmdGetPageInfo, c.kind, c.value);
        recorder.ClearRequests();
        // Record 1's page information is still cached, so falling back on it would return values
        // here. An empty result shows that a failed reply ends the read.
        EXPECT_TRUE(Read(2000, 2).empty());
        EXPECT_TRUE(RequestsOf(drav::CmdGetRecordData).empty());
        EXPECT_TRUE(SinglePages().empty());
    }
    recorder.ClearFaults();

    // Page information naming another record, or none in the list.
    struct Named { int number; const char* line; };
    // Record 3 exists but was not asked for, while 0 and 9 lie outside the list. All three are
    // refused with a line naming the number found in the reply.
    for (const Named& n : {Named{3, "记录ID【3】错误!\n"}, Named{0, "记录ID【0】错误!\n"}, Named{9, "记录ID【9】错误!\n"}}) {
        recorder.records[1].pageInfo.SetU16(P::RecordNumber, static_cast<uint16_t>(n.number));
        recorder.ClearRequests();
        testing::internal::CaptureStdout();
        EXPECT_TRUE(Read(2000, 2).empty());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), ConsoleText(n.line));
        EXPECT_TRUE(RequestsOf(drav::CmdGetRecordData).empty());
    }
}

TEST_F(Results, NoPagesNoValues) {
    AddRecords(1031, 0);
    Open();
    EXPECT_TRUE(Read().empty());
    // The page count comes from the page information, so that request is still sent once; a count
    // of 0 then ends the read before any stream.
    EXPECT_EQ(RequestsOf(drav::CmdGetPageInfo).size(), 1u);
    EXPECT_TRUE(RequestsOf(drav::CmdGetRecordData).empty());
}

TEST_F(Results, DiagnosticLinesInGbk) {
    // Overrides the fixture's UTF-8 guard for the rest of this test, so the line is expected in
    // GBK bytes.
    CodePageGuard gbk("CP936");
    AddRecords(1031);
    recorder.records[1].pageInfo.SetU16(P::RecordNumber, 7);
    Open();
    testing::internal::CaptureStdout();
    EXPECT_TRUE(Read().empty());
    // The literal is split before the 7 because a hex escape takes in every hex digit that follows
    // it.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\xbc\xc7\xc2\xbc" "ID\xa1\xbe" "7\xa1\xbf\xb4\xed\xce\xf3!\n");
}
