/*
 * Checks the JSON exports that program and read a recorder's system information, against a
 * simulated recorder that logs the requests it gets and can be told to fail. Requests go in as
 * JSON text, answers come back in the caller's buffer and are parsed or compared byte for byte.
 * The request log then shows whether the device was reached at all, so a refusal has to leave it
 * empty.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "JsonCheck.h"
#include "JsonRecorderFixture.h"
#include "dravabp/device/FrameProtocol.h"

namespace {

class JsonSystemInfo : public JsonRecorderTest {
protected:
    // Five records, with the system information already read; the last part of InitFailures starts
    // again without it.
    void SetUp() override { Start(5, true); }

    // Init_json with a 77 as its never-read argument; checks it comes back.
    std::string Init(const char* request, unsigned length = 1024) {
        // The buffer starts as zeros, so the first zero ends the answer. When the answer fills the
        // buffer, find gives npos and substr keeps all of it.
        std::string buffer(length, '\0');
        EXPECT_EQ(DravABP_Init_json(request, 77, &buffer[0], length), 77);
        return buffer.substr(0, buffer.find('\0'));
    }

    // Relies on the returned byte count instead of a terminator, which lets the tests compare
    // cut-off answers exactly.
    std::string GetInfo(unsigned length = 2048, int* copied = nullptr) {
        std::string buffer(length, '\0');
        int n = DravABP_GetSystemInfo_json(&buffer[0], length);
        if (copied) *copied = n;
        return buffer.substr(0, static_cast<size_t>(n));
    }
};

}  // namespace

TEST_F(JsonSystemInfo, AnswersTheRecordersInformation) {
    std::string answer = GetInfo();
    const Json::Value a = jsoncheck::Parse(answer);
    std::string listing = jsoncheck::Line({a["RetCode"], a["RetMsg"]});
    for (const std::string& name : a["RetParam"].getMemberNames())
        listing += "\n" + name + " " + jsoncheck::Repr(a["RetParam"][name]);
    // Member names come out of jsoncpp sorted, so the listing does not depend on the order in
    // which the export adds them.
    EXPECT_EQ(listing,
              "0 GetSystemInfo Ok\n"
              "DayTimeEnd 1320\n"
              "DayTimeStart 420\n"
              "DeviceModel 'RLX-530.32'\n"
              "InitTime '2024-03-01 08:00:00'\n"
              "PatientAge 56\n"
              "PatientID 'P0001234'\n"
              "PatientName 'Li Wei'\n"
              "PatientSex 'F'\n"
              "RecordNum 5\n"
              "SampleConfig '0,0,0,0,0,0,0,0,0,0'\n"
              "SampleInterval 15\n"
              "SampleMode 0\n"
              "SerialNumber 'A2403010017'\n"
              "SoftwareVer 'V2.00.15.b1031'");
}

TEST_F(JsonSystemInfo, SilentRecorderAnswersNull) {
    Fault(drav::CmdGetSystemInfo, 0, abpsim::FaultKind::Silence);
    int copied = 0;
    EXPECT_EQ(GetInfo(2048, &copied), "null\n");
    // Four letters of null plus the line feed; a terminator is not counted.
    EXPECT_EQ(copied, 5);
}

TEST_F(JsonSystemInfo, ClosedRecorder) {
    DravABP_CloseDevice();
    const std::string closed = "{\n   \"RetCode\" : -2,\n   \"RetMsg\" : \"Device is not opened\"\n}\n";
    EXPECT_EQ(GetInfo(), closed);
    EXPECT_EQ(Init("{}"), closed);
    EXPECT_TRUE(recorder.Requests().empty());
}

TEST_F(JsonSystemInfo, InitProgramsTheRecorder) {
    EXPECT_EQ(jsoncheck::Repr(jsoncheck::Parse(Init("{\"PatientName\":\"ABCDEFGHIJKLMNOPQRST\",\"PatientSex\":\"U\","
                                       "\"PatientAge\":61,\"SampleMode\":0,\"SampleInterval\":30,"
                                       "\"DayTimeStart\":480,\"DayTimeEnd\":1380,\"InitFLag\":207}"))),
              "{'RetCode': 0, 'RetMsg': 'Init Ok'}");
    // Stops here if nothing was programmed, because the bytes below would then not come from this
    // request.
    ASSERT_EQ(CountRequests(drav::CmdSetSystemInfo), 1);
    const uint8_t* sent = recorder.systemInfo.bytes;
    // The name field is 16 bytes: of the 20 letters sent, 15 are kept and the last byte stays
    // zero.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sent + 26), 16),
              std::string("ABCDEFGHIJKLMNO") + '\0');
    EXPECT_EQ(sent[88], 2);
    EXPECT_EQ(sent[89], 61);
    EXPECT_EQ(sent[73], 30);
    // Low byte first: 480 is 0x01E0, so byte 74 holds 0xE0 and byte 75 holds 0x01.
    EXPECT_EQ(sent[74] | (sent[75] << 8), 480);
    EXPECT_EQ(sent[76] | (sent[77] << 8), 1380);
}

TEST_F(JsonSystemInfo, InitFailures) {
    struct Case { const char* request; const char* expect; };
    // The last two are valid JSON but not objects, and get the same answer as text that does not
    // parse.
    const Case cases[] = {
        {"{\"PatientName\":", "{'RetCode': -1, 'RetMsg': 'Json parse error'}"},
        {"[{}]", "{'RetCode': -1, 'RetMsg': 'Json parse error'}"},
        {"7", "{'RetCode': -1, 'RetMsg': 'Json parse error'}"},
    };
    for (const Case& c : cases) EXPECT_EQ(jsoncheck::Repr(jsoncheck::Parse(Init(c.request))), c.expect) << c.request;
    // jsoncpp throws on nesting this deep; the export answers instead.
    std::string deep = "{\"a\":" + std::string(3000, '[') + std::string(3000, ']') + "}";
    EXPECT_EQ(jsoncheck::Repr(jsoncheck::Parse(Init(deep.c_str()))), "{'RetCode': -1, 'RetMsg': 'Json parse error'}");
    EXPECT_EQ(CountRequests(drav::CmdSetSystemInfo), 0);

    // Without the system information read since opening, programming fails.
    Start(5, false);
    // An empty object is an acceptable request, so this failure comes from the missing system
    // information and not from parsing.
    EXPECT_EQ(jsoncheck::Repr(jsoncheck::Parse(Init("{}"))), "{'RetCode': -1, 'RetMsg': 'Init failed'}");
    EXPECT_TRUE(recorder.Requests().empty());
}

TEST_F(JsonSystemInfo, BuffersAndNullPointers) {
    const std::string whole = Init("{}");
    // The last length equals the answer's size, which leaves no room for a terminator; the answer
    // must still be complete.
    for (unsigned length : {0u, 3u, static_cast<unsigned>(whole.size())})
        EXPECT_EQ(Init("{}", length), whole.substr(0, length)) << length;
    const std::string info = GetInfo();
    for (unsigned length : {0u, 3u, static_cast<unsigned>(info.size())}) {
        int copied = -1;
        EXPECT_EQ(GetInfo(length, &copied), info.substr(0, length)) << length;
        EXPECT_EQ(copied, static_cast<int>(length));
    }
    // The Init and GetInfo calls above may have sent requests; clearing them lets the log speak
    // for the null request alone.
    recorder.ClearRequests();
    char buffer[8] = "#######";
    EXPECT_EQ(DravABP_Init_json(nullptr, 5, buffer, sizeof buffer), 5);
    EXPECT_STREQ(buffer, "#######");
    EXPECT_TRUE(recorder.Requests().empty());
    // A null buffer with a nonzero length must not be written to; the return values stay the
    // passed number and a count of 0.
    EXPECT_EQ(DravABP_Init_json("{}", -3, nullptr, 100), -3);
    EXPECT_EQ(DravABP_GetSystemInfo_json(nullptr, 100), 0);
}
