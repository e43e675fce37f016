/*
 * Checks the JSON summary that DravABP_ReadZpkInfo_json gives for a record file, without any
 * recorder. WriteSample builds a system block and two measurements and has WriteRecordFile store
 * them, Summary passes the resulting path to the export, and the jsoncheck helpers parse the
 * answer for comparison. Where a test depends on the time zone or the code page, its guard must be
 * created before the file is written, because writing and reading both happen under it. The
 * failure tests look at the return code and at whether RetParam is absent.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "DravABPDevice.h"
#include "JsonCheck.h"
#include "dravabp/common/DateTime.h"
#include "dravabp/recorddb/RecordFile.h"
#include "support/CodePageGuard.h"
#include "support/ToolRun.h"
#include "support/TzGuard.h"

namespace {

// Writes a record file of two measurements for a patient; returns its path.
std::string WriteSample(const jsoncheck::TempDir& dir, const std::string& name, bool utf8,
                        const std::string& uid = "1.2.840.1") {
    // The block is cleared first because name and ID are copied without a terminator. The name
    // must fit its 16-byte field, since its size is not checked here.
    drav::SystemInfoBlock block;
    block.Clear();
    const uint8_t identity[6] = {0x61, 0x62, 0x63, 0x64, 0x0A, 0x05};
    std::memcpy(block.bytes + drav::SystemInfoBlock::Identity, identity, 6);
    // Eight o'clock on 2024-03-01 in the CST-8 zone, eight hours ahead of UTC, is 1709251200, the
    // same moment as the first MeasureTime below.
    const uint8_t initTime[6] = {24, 3, 1, 8, 0, 0};
    std::memcpy(block.bytes + drav::SystemInfoBlock::InitTime, initTime, 6);
    std::memcpy(block.bytes + drav::SystemInfoBlock::PatientName, name.data(), name.size());
    std::memcpy(block.bytes + drav::SystemInfoBlock::PatientID, "P-42", 4);
    drav::BpResultList records(2);
    records[0].MeasureTime = 1709251200;
    records[1].RecordID = 1;
    records[1].MeasureTime = 1709254800;
    std::string fileName;
    // The writer chooses the file name and returns it through fileName, so the path can be put
    // together only after this call.
    EXPECT_EQ(drav::WriteRecordFile(block, records, fileName, drav::NarrowToWide(dir.Path()),
                                    drav::NarrowToWide(uid), utf8), 0);
    return dir.File(fileName);
}

std::string Summary(const std::string& path) {
    // The export returns the number of bytes it wrote, and the string is built from that count.
    // The buffer is not initialised, so reading it up to a zero byte would be wrong.
    char buffer[2048];
    int n = DravABP_ReadZpkInfo_json(path.c_str(), buffer, sizeof buffer);
    return std::string(buffer, static_cast<size_t>(n));
}

}  // namespace

TEST(JsonZpkInfo, AnswersTheSummary) {
    // The expected RecordExtID 65E11A80 is 1709251200 in hexadecimal. The zone is fixed so that
    // InitTime, which carries no zone, stands for that same second.
    TzGuard tz("CST-8");
    jsoncheck::TempDir dir;
    std::string path = WriteSample(dir, "Wang Wu", false);
    std::string answer = Summary(path);
    const Json::Value a = jsoncheck::Parse(answer);
    // Items lists the members in name order, so the comparison does not depend on the order in
    // which the export adds them. It also fails on an extra member.
    EXPECT_EQ(jsoncheck::Line({a["RetCode"], a["RetMsg"], jsoncheck::Items(a["RetParam"])}),
              "0 Read zpk info ok [['PatientID', 'P-42'], ['PatientName', 'Wang Wu'], "
              "['RecordExtID', '65E11A80'], ['RecordID', 'YWJJZA249N6O0'], "
              "['StudyInstanceUID', '1.2.840.1']]");
    // The answer works whether or not a recorder is open (none is here).
    EXPECT_EQ(DravABP_IsDeviceOpened(), 0);
}

TEST(JsonZpkInfo, FilesThatCannotBeRead) {
    jsoncheck::TempDir dir;
    jsoncheck::WriteFile(dir.File("text.zpk"), "this is not a database, only some text\n");
    struct Case { std::string path; const char* expect; };
    // The message is the same for all three, so the code tells them apart: 9 for a path with no
    // file to open, 5 for a file that is no database.
    const Case cases[] = {
        {dir.File("missing.zpk"), "9 File open failed False"},
        {"", "9 File open failed False"},
        {dir.File("text.zpk"), "5 File open failed False"},
    };
    for (const Case& c : cases) {
        const Json::Value a = jsoncheck::Parse(Summary(c.path));
        EXPECT_EQ(jsoncheck::Line({a["RetCode"], a["RetMsg"], Json::Value(a.isMember("RetParam"))}),
                  c.expect) << c.path;
    }
    // Opening a missing path for reading must not leave a new, empty database behind.
    EXPECT_FALSE(std::ifstream(dir.File("missing.zpk")).good());
    char buffer[16] = "untouched";
    // A null path gets no error document either: the result is 0 and the buffer keeps its content.
    EXPECT_EQ(DravABP_ReadZpkInfo_json(nullptr, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "untouched");
}

// A field of the summary that cannot be read (over the 64 MiB length
// limit) answers its own failure, not a summary of blank fields.
TEST(JsonZpkInfo, FieldThatCannotBeReadIsAFailure) {
    jsoncheck::TempDir dir;
    std::string path = WriteSample(dir, "Wang Wu", false);
    // 64 MiB is 67108864 bytes, so this ID is one byte over the limit. It is put in with the
    // sqlite3 tool because the block's ID field could not hold it.
    RunSqliteShell(path, "update DravPatientTable set PatientID = printf('%.*c', 67108865, 'x')");
    // Whatever the call prints is captured and dropped to keep it out of the test output.
    // GetCapturedStdout must follow to end the capture.
    testing::internal::CaptureStdout();
    const Json::Value a = jsoncheck::Parse(Summary(path));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(jsoncheck::Line({a["RetCode"], a["RetMsg"], Json::Value(a.isMember("RetParam"))}),
              "4 File read failed False");
}

TEST(JsonZpkInfo, PathOutsideTheCodePageDoesNotReachTheFile) {
    CodePageGuard page("CP936");
    jsoncheck::TempDir dir;
    std::string path = dir.File("\xF0\x9F\x98\x80.zpk");  // a character GBK lacks
    std::string source = WriteSample(dir, "x", false);
    // The file is written under a normal name and then renamed, so it does exist at this path.
    // Code 9 therefore comes from the conversion of the path and not from a missing file.
    ASSERT_EQ(std::rename(source.c_str(), path.c_str()), 0);
    EXPECT_EQ(jsoncheck::Str(jsoncheck::Parse(Summary(path))["RetCode"]), "9");
}

// The summary's texts reach the answer as they are: a GBK name without the
// UTF-8 mark under CP936 comes back re-encoded as UTF-8, a UTF-8 name with
// the mark comes back unchanged.
TEST(JsonZpkInfo, NamesPassThroughByteForByte) {
    CodePageGuard page("CP936");
    struct Case { const char* label; std::string stored; bool utf8; std::string expect; };
    // The last name is three bytes long. Read as GBK, E5 BC would form one character and A0 would
    // be left alone, so a detour through the code page would damage it.
    const Case cases[] = {
        {"GBK", "\xD5\xC5\xC8\xFD", false, "\xE5\xBC\xA0\xE4\xB8\x89"},
        {"UTF-8", "\xE5\xBC\xA0\xE4\xB8\x89", true, "\xE5\xBC\xA0\xE4\xB8\x89"},
        {"UTF-8 that GBK cannot carry", "\xE5\xBC\xA0", true, "\xE5\xBC\xA0"},
    };
    for (const Case& c : cases) {
        jsoncheck::TempDir dir;
        std::string answer = Summary(WriteSample(dir, c.stored, c.utf8));
        // The names are compared as hexadecimal, so a failure shows the differing bytes whatever
        // the terminal's encoding is.
        EXPECT_EQ(jsoncheck::Str(Json::Value(jsoncheck::Hex(jsoncheck::Parse(answer)["RetParam"]["PatientName"].asString()))),
                  jsoncheck::Hex(c.expect)) << c.label;
    }
}
