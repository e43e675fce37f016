#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "JsonCheck.h"
#include "JsonRecorderFixture.h"
#include "dravabp/api/JsonReadData.h"
#include "dravabp/device/CDravABPDevice.h"

namespace {

// What the writer was handed: one line per record and the other arguments.
struct WriterCall {
    // The vectors below run in parallel: index i means the i-th record handed over, which after a
    // gap is no longer the record numbered i + 1.
    int calls = 0;
    std::vector<int> recordIds;
    std::vector<int> sbp;
    std::vector<bool> hasPageInfo;
    std::vector<int> pageRecordNumber;
    std::wstring folder;
    std::wstring uid;
    bool utf8 = false;
    std::string name;
};

// The read-out against the simulated recorder, with a writer that records
// what it was handed.
class ReadData : public JsonRecorderTest {
protected:
    // Twelve records, more than the three failures in a row that end a read, with the system
    // information already read.
    void SetUp() override { Start(12, true); }

    // Runs the read-out with a writer that records its arguments and answers code.
    std::string Run(const std::string& request, int code = 0, unsigned length = 4096) {
        drav::json::RecordFileWriter writer = [this, code](drav::SystemInfoBlock&,
                                                           const drav::BpResultList& list, std::string& name,
                                                           const std::wstring& folder,
                                                           const std::wstring& uid, bool utf8) {
            ++call.calls;
            for (const drav::BpResultRecord& r : list) {
                call.recordIds.push_back(r.RecordID);
                call.sbp.push_back(r.SBP);
                call.hasPageInfo.push_back(r.PageInfo != nullptr);
                call.pageRecordNumber.push_back(r.PageInfo ? r.PageInfo[0] | (r.PageInfo[1] << 8) : -1);
            }
            call.folder = folder;
            call.uid = uid;
            call.utf8 = utf8;
            name = "YWJJZA24ABCDE.zpk";
            return code;
        };
        std::string buffer(length, '\0');
        int n = drav::json::ReadDataJson(request.c_str(), &buffer[0], length, writer);
        return buffer.substr(0, static_cast<size_t>(n));
    }

    WriterCall call;
};

// Both ends are included: Range(0, 11) gives twelve numbers, and from above to gives none.
std::vector<int> Range(int from, int to) {
    std::vector<int> v;
    for (int i = from; i <= to; ++i) v.push_back(i);
    return v;
}

}  // namespace

TEST_F(ReadData, ReadsEveryRecordWithItsPageInfo) {
    std::string answer = Run("{\"PatientName\":\"Li\",\"OutDir\":\"/tmp/x\",\"StudyInstanceUID\":\"1.2.3\"}");
    const Json::Value a = jsoncheck::Parse(answer);
    EXPECT_EQ(jsoncheck::Line({a["RetCode"], a["RetMsg"], jsoncheck::Names(a["RetParam"]), a["RetParam"]["FileName"]}),
              "0 ReadData Ok ['FileName'] YWJJZA24ABCDE.zpk");
    // Stops here if the writer was not called, as the vectors indexed below would be empty.
    ASSERT_EQ(call.calls, 1);
    EXPECT_EQ(call.recordIds, Range(0, 11));
    // Index, RecordID and page number differ by one: the first entry has RecordID 0 and carries
    // the page information of the recorder's record 1.
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(call.sbp[i], StoredSbp(i + 1)) << i;
        EXPECT_TRUE(call.hasPageInfo[i]) << i;
        EXPECT_EQ(call.pageRecordNumber[i], i + 1) << i;
    }
    EXPECT_EQ(call.folder, L"/tmp/x");
    EXPECT_EQ(call.uid, L"1.2.3");
    // One request per record for each command shows that nothing was retried.
    EXPECT_EQ(CountRequests(drav::CmdGetStoredResult), 12);
    EXPECT_EQ(CountRequests(drav::CmdGetPageInfo), 12);
}

TEST_F(ReadData, PatientFieldsGoIntoTheCachedBlock) {
    drav::SystemInfoBlock& block = drav::TheDevice().GetSystemInfoBlock();
    struct Case {
        const char* request;
        std::string name;   // 16 bytes expected; empty: unchanged
        int sex;
        int age;            // -1: unchanged
        bool utf8;
    };
    const Case cases[] = {
        {"{\"PatientName\":\"ABCDEFGHIJKLMNOPQRS\",\"PatientSex\":\"F\",\"PatientAge\":300}",
         std::string("ABCDEFGHIJKLMNO") + '\0', 1, 44, false},
        {"{\"PatientName\":\"ABCDEFGHIJKLMNO\",\"UTF8\":1}", std::string("ABCDEFGHIJKLMNO") + '\0', 0, -1, true},
        {"{\"PatientName\":\"Wu\",\"PatientSex\":\"U\",\"UTF8\":2}", std::string("Wu") + std::string(14, '\0'), 2, -1, false},
        {"{\"PatientSex\":\"f\",\"UTF8\":true}", "", 0, -1, false},
        {"{\"PatientName\":5,\"PatientAge\":\"9\",\"UTF8\":\"1\"}", "", 0, -1, false},
    };
    for (const Case& c : cases) {
        std::string before(reinterpret_cast<char*>(block.bytes + 26), 16);
        int ageBefore = block.bytes[89];
        call = WriterCall();
        Run(c.request);
        std::string name(reinterpret_cast<char*>(block.bytes + 26), 16);
        EXPECT_EQ(name, c.name.empty() ? before : c.name) << c.request;
        EXPECT_EQ(block.bytes[88], c.sex) << c.request;
        EXPECT_EQ(block.bytes[89], c.age < 0 ? ageBefore : c.age) << c.request;
        EXPECT_EQ(call.utf8, c.utf8) << c.request;
    }
}

TEST_F(ReadData, RefusedRequestsTouchNothing) {
    drav::SystemInfoBlock& block = drav::TheDevice().GetSystemInfoBlock();
    uint8_t before[128];
    std::memcpy(before, block.bytes, sizeof before);
    for (const char* request : {"{\"PatientName\":", "[1,2]", "\"x\"", ""}) {
        std::string buffer(64, '#');
        EXPECT_EQ(drav::json::ReadDataJson(request, &buffer[0], 64, nullptr), 0) << request;
        EXPECT_EQ(buffer, std::string(64, '#')) << request;
    }
    std::string buffer(64, '#');
    EXPECT_EQ(DravABP_ReadData_json(nullptr, 0, &buffer[0], 64), 0);
    EXPECT_EQ(buffer, std::string(64, '#'));
    EXPECT_EQ(std::memcmp(before, block.bytes, sizeof before), 0);
    EXPECT_TRUE(recorder.Requests().empty());
    EXPECT_EQ(call.calls, 0);
}

TEST_F(ReadData, ClosedRecorderAnswersNotOpened) {
    DravABP_CloseDevice();
    std::string answer = Run("{}");
    EXPECT_EQ(jsoncheck::Repr(jsoncheck::Parse(answer)),
              "{'RetCode': -2, 'RetMsg': 'Device is not opened'}");
}

TEST_F(ReadData, WithoutSystemInformationTheDataIsEmpty) {
    Start(12, false);
    std::string answer = Run("{\"PatientName\":\"Zhao\",\"PatientSex\":\"F\"}");
    EXPECT_EQ(jsoncheck::Repr(jsoncheck::Parse(answer)), "{'RetCode': -3, 'RetMsg': 'Empty Data'}");
    const drav::SystemInfoBlock& block = drav::TheDevice().GetSystemInfoBlock();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.bytes + 26)), "Zhao");
    EXPECT_EQ(block.bytes[88], 1);
    EXPECT_TRUE(recorder.Requests().empty());
    EXPECT_EQ(call.calls, 0);
}

TEST_F(ReadData, WriterFailuresBecomeTheirCodes) {
    struct Case { int code; int retCode; };
    for (Case c : {Case{1, -11}, Case{5, -15}, Case{6, -16}, Case{7, -17}}) {
        std::string answer = Run("{}", c.code);
        const Json::Value a = jsoncheck::Parse(answer);
        EXPECT_EQ(jsoncheck::Line({a["RetCode"], a["RetMsg"], Json::Value(a.isMember("RetParam"))}),
                  std::to_string(c.retCode) + " ReadData failed False");
    }
}

TEST_F(ReadData, AnswerBuffersOfAnyLength) {
    const std::string whole = Run("{}");
    // An empty answer would make the comparisons below pass without testing anything.
    ASSERT_FALSE(whole.empty());
    for (unsigned length : {0u, 3u, static_cast<unsigned>(whole.size())}) {
        std::string part = Run("{}", 0, length);
        EXPECT_EQ(part, whole.substr(0, length)) << length;
    }
}

// A record whose result never arrives is left out and named in the answer,
// never filled with the values of the record before it.
TEST_F(ReadData, LeavesOutRecordsWithoutAResult) {
    // Record 1 uses request 1, so requests 2, 3 and 4 are the three tries for record 2.
    for (int occurrence : {2, 3, 4}) Fault(drav::CmdGetStoredResult, occurrence, abpsim::FaultKind::Silence);
    std::string answer = Run("{}");
    const Json::Value a = jsoncheck::Parse(answer);
    EXPECT_EQ(jsoncheck::Line({a["RetCode"], a["RetParam"]["MissingRecords"]}), "0 [2]");
    std::vector<int> ids = Range(0, 11);
    // Erases RecordID 1, which is the recorder's record 2.
    ids.erase(ids.begin() + 1);
    EXPECT_EQ(call.recordIds, ids);
    // The second entry is now record 3, so the values moved up together with their numbers.
    EXPECT_EQ(call.sbp[1], StoredSbp(3));
    // Eleven records with one request each and three tries for record 2 make 14. Page information
    // is not asked for a record left out, which leaves 11.
    EXPECT_EQ(CountRequests(drav::CmdGetStoredResult), 14);
    EXPECT_EQ(CountRequests(drav::CmdGetPageInfo), 11);
}

TEST_F(ReadData, KeepsARecordWhoseReplyHasAWrongChecksum) {
    // The same three tries fail as in the test above, but here a reply did arrive, so its values
    // are used and the record is not listed as missing.
    for (int occurrence : {2, 3, 4}) Fault(drav::CmdGetStoredResult, occurrence, abpsim::FaultKind::WrongChecksum);
    std::string answer = Run("{}");
    const Json::Value a = jsoncheck::Parse(answer);
    EXPECT_EQ(jsoncheck::Line({a["RetCode"], jsoncheck::Names(a["RetParam"])}), "0 ['FileName']");
    EXPECT_EQ(call.recordIds, Range(0, 11));
    EXPECT_EQ(call.sbp[1], StoredSbp(2));
    EXPECT_FALSE(call.hasPageInfo[1]);  // command 3 is not sent after three failures
    EXPECT_EQ(CountRequests(drav::CmdGetPageInfo), 11);
}

TEST_F(ReadData, RetriesAndRecordNumberChecks) {
    // Record 1 answers on its second try; record 2 keeps answering with
    // another record's number; record 3 answers "no data" three times;
    // record 4's page header fails.
    Fault(drav::CmdGetStoredResult, 1, abpsim::FaultKind::Silence);
    // Record 1 took requests 1 and 2, so record 2 has 3 to 5, record 3 has 6 to 8, and record 4
    // follows with 9.
    for (int occurrence : {3, 4, 5}) Fault(drav::CmdGetStoredResult, occurrence, abpsim::FaultKind::Param2, 7);
    for (int occurrence : {6, 7, 8})
        Fault(drav::CmdGetStoredResult, occurrence, abpsim::FaultKind::Status, drav::StatusNoData);
    // Page information is asked for listed records alone: the first request is for record 1 and
    // the second already for record 4.
    Fault(drav::CmdGetPageInfo, 2, abpsim::FaultKind::Silence);
    std::string answer = Run("{}");
    const Json::Value a = jsoncheck::Parse(answer);
    // Two failed records in a row stay below the limit of three, so the read goes on.
    EXPECT_EQ(jsoncheck::Line({a["RetCode"], a["RetParam"]["MissingRecords"]}), "0 [2, 3]");
    std::vector<int> ids = Range(3, 11);
    // RecordID 0 followed by 3 to 11: the numbers of the records left out are not given to others.
    ids.insert(ids.begin(), 0);
    EXPECT_EQ(call.recordIds, ids);
    EXPECT_EQ(call.sbp[0], StoredSbp(1));
    EXPECT_TRUE(call.hasPageInfo[0]);
    EXPECT_FALSE(call.hasPageInfo[1]);  // record 4
    EXPECT_EQ(call.sbp[1], StoredSbp(4));
}

// A recorder that falls silent ends the read after three records; nothing is
// written.
TEST_F(ReadData, StopsWhenTheRecorderFallsSilent) {
    // Records 1 and 2 answer with one request each. The range covers the 30 tries that the other
    // ten records could take, so an early end is the reader's own decision.
    for (int occurrence = 3; occurrence <= 40; ++occurrence)
        Fault(drav::CmdGetStoredResult, occurrence, abpsim::FaultKind::Silence);
    // Time comes from a simulated clock, which lets the test measure the waiting without spending
    // it.
    int64_t before = clock.clock.SleptMs();
    std::string answer = Run("{}");
    EXPECT_EQ(jsoncheck::Repr(jsoncheck::Parse(answer)),
              "{'RetCode': -4, 'RetMsg': 'Device not responding'}");
    EXPECT_EQ(call.calls, 0);
    // Two answered requests, then three tries for each of records 3, 4 and 5.
    EXPECT_EQ(CountRequests(drav::CmdGetStoredResult), 2 + 9);
    // Three records of three tries, each a full reply wait (31 rounds of a
    // 100 ms read and a 50 ms pause) and a 100 ms pause; not ten records.
    EXPECT_LT(clock.clock.SleptMs() - before, 9 * 5000);
}

// A recorder that keeps answering with the wrong record or an error status
// ends the read after three records too, and the answer says so.
TEST_F(ReadData, StopsWhenTheRecorderNeverAnswersTheRecordAskedFor) {
    struct Case { const char* what; abpsim::FaultKind kind; int value; };
    const Case cases[] = {
        {"another record", abpsim::FaultKind::Param2, 7},
        {"error status", abpsim::FaultKind::Status, drav::StatusNoData},
        {"mixed with silence", abpsim::FaultKind::Silence, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the faults of the case before, while the request count runs on; new faults are
        // therefore numbered from the count taken next.
        recorder.ClearFaults();
        const int before = CountRequests(drav::CmdGetStoredResult);
        // Each record's three tries include one with k divisible by 3, which answers with record
        // 7's number. Even the silence case thus gets some replies, and its message differs from
        // that of a recorder that is wholly silent.
        for (int k = 3; k <= 40; ++k)
            Fault(drav::CmdGetStoredResult, before + k, k % 3 == 0 ? abpsim::FaultKind::Param2 : c.kind,
                  k % 3 == 0 ? 7 : c.value);
        EXPECT_EQ(jsoncheck::Repr(jsoncheck::Parse(Run("{}"))),
                  "{'RetCode': -4, 'RetMsg': 'Device not responding with the records asked for'}");
        EXPECT_EQ(call.calls, 0);
        // The count is taken as a difference, since requests of the earlier cases are still in the
        // log.
        EXPECT_EQ(CountRequests(drav::CmdGetStoredResult) - before, 2 + 9);
    }
}

// Record 1 takes request 1, records 2 and 3 take 2 to 7, record 4 takes 8, and records 5 and 6
// take 9 to 14. Request 8 is left without a fault, and its answer starts the count of failures in
// a row afresh.
TEST_F(ReadData, SilentRecordsApartDoNotStopTheRead) {
    // Records 2, 3, 5 and 6 are silent, 4 answers: never three in a row.
    for (int occurrence : {2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14})
        Fault(drav::CmdGetStoredResult, occurrence, abpsim::FaultKind::Silence);
    std::string answer = Run("{}");
    const Json::Value a = jsoncheck::Parse(answer);
    EXPECT_EQ(jsoncheck::Line({a["RetCode"], a["RetParam"]["MissingRecords"]}),
              "0 [2, 3, 5, 6]");
    EXPECT_EQ(call.calls, 1);
}

TEST_F(ReadData, ASilentRecorderWithFewRecords) {
    // With two records the limit of three failures in a row cannot be reached, so the outcome is
    // decided after the last record.
    Start(2, true);
    Fault(drav::CmdGetStoredResult, 0, abpsim::FaultKind::Silence);
    EXPECT_EQ(jsoncheck::Str(jsoncheck::Parse(Run("{}"))["RetCode"]), "-4");
    // The silence has to go first, or it would still cover the requests meant to get a status.
    recorder.ClearFaults();
    Fault(drav::CmdGetStoredResult, 0, abpsim::FaultKind::Status, drav::StatusNoData);
    // A recorder that replies, though without data, counts as empty (-3); one that gives no reply
    // at all counts as not responding (-4).
    EXPECT_EQ(jsoncheck::Repr(jsoncheck::Parse(Run("{}"))), "{'RetCode': -3, 'RetMsg': 'Empty Data'}");
    EXPECT_EQ(call.calls, 0);
}

// Page information that names another record is not kept with this one; the
// record itself is still listed with its own result.
TEST_F(ReadData, KeepsOnlyPageInfoOfItsOwnRecord) {
    // The simulated records are indexed from 0: index 3 is record 4, whose page now claims 3, and
    // index 6 is record 7, whose page claims 0.
    recorder.records[3].pageInfo.SetU16(drav::PageInfo::RecordNumber, 3);
    recorder.records[6].pageInfo.SetU16(drav::PageInfo::RecordNumber, 0);
    std::string answer = Run("{}");
    const Json::Value a = jsoncheck::Parse(answer);
    EXPECT_EQ(jsoncheck::Line({a["RetCode"], jsoncheck::Names(a["RetParam"])}), "0 ['FileName']");
    EXPECT_EQ(call.recordIds, Range(0, 11));
    for (int i = 0; i < 12; ++i) {
        // A mismatched page is dropped and not passed on, so the writer gets a null pointer for
        // these two records.
        EXPECT_EQ(call.hasPageInfo[i], i != 3 && i != 6) << i;
        EXPECT_EQ(call.sbp[i], StoredSbp(i + 1)) << i;
    }
}

// The fields of a record built from a result, with its time repaired from
// the host clock (2024-03-03 08:00:00 in CST-8).
TEST(ReadDataRecord, FromTheCachedResult) {
    TzGuard tz("CST-8");
    ScopedManualClock clock(1709424000);
    drav::ResultBlock result;
    const uint8_t bytes[20] = {24, 2, 29, 23, 75, 10, 0x2C, 0x01, 0x50, 0x00, 0x5D, 0x00,
                               0xFF, 0xFF, 45, 34, 0x83, 9, 0xEE, 0xEE};
    std::memcpy(result.bytes, bytes, 20);
    drav::BpResultRecord r = drav::json::RecordFromResult(result, 7);
    EXPECT_EQ(r.RecordID, 7);
    EXPECT_EQ(r.MeasureID, 0);
    EXPECT_EQ(r.SBP, 300);
    EXPECT_EQ(r.DBP, 80);
    EXPECT_EQ(r.MBP, 93);
    EXPECT_EQ(r.PR, -1);
    EXPECT_EQ(r.Voltage, 45);
    EXPECT_EQ(r.Quality, 34);
    EXPECT_EQ(r.Code, 0x83);  // bit 7 kept
    EXPECT_EQ(r.PageCnt, 0);
    EXPECT_EQ(r.Reserved[0], 9);
    EXPECT_EQ(r.Reserved[1], 0);
    EXPECT_EQ(r.Reserved[2], 1);  // minute 75 became the host's minute 0
    EXPECT_EQ(result.bytes[4], 0);
    EXPECT_EQ(result.bytes[5], 10);
    EXPECT_EQ(r.MeasureTime, 1709218810);  // 2024-02-29 23:00:10 in CST-8
    EXPECT_EQ(r.PageInfo, nullptr);
    EXPECT_EQ(r.Data, nullptr);

    // A plausible time is kept and not marked.
    result.bytes[4] = 59;
    r = drav::json::RecordFromResult(result, 0);
    EXPECT_EQ(r.Reserved[2], 0);
    EXPECT_EQ(r.MeasureTime, 1709218810 + 59 * 60);
}
