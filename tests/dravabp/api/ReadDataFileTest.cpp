/*
 * Runs the whole read-out, from a simulated recorder through the JSON export to a record file on
 * disk, and inspects that file with SQL. The answer gives the file's name without its folder, so
 * tests join it to the folder they asked for. Faults are set on numbered requests before the
 * read-out starts, which decides which records drop out. The failure cases look at the folder or
 * at the file's bytes afterwards, to show that nothing was written.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "JsonCheck.h"
#include "JsonRecorderFixture.h"
#include "dravabp/device/FrameProtocol.h"
#include "dravabp/platform/CodePage.h"
#include "support/CodePageGuard.h"

namespace {

// The read-out through the export into a record file in a fresh folder.
class ReadDataFile : public JsonRecorderTest {
protected:
    void SetUp() override { Start(20, true); }

    // The members are spliced in straight after OutDir, so they must be empty or begin with a
    // comma.
    std::string ReadOut(const std::string& members) { return ReadOutTo(dir.Path(), members); }

    // The folder goes into the JSON text unescaped and so must hold no quote or backslash.
    std::string ReadOutTo(const std::string& folder, const std::string& members) {
        std::string request = "{\"OutDir\":\"" + folder + "\"" + members + "}";
        std::string buffer(4096, '\0');
        int n = DravABP_ReadData_json(request.c_str(), 0, &buffer[0], 4096);
        return buffer.substr(0, static_cast<size_t>(n));
    }

    std::string FileName(const std::string& answer) {
        return jsoncheck::Str(jsoncheck::Parse(answer)["RetParam"]["FileName"]);
    }

    // gtest builds a new fixture object for each test, so a test's entry counts and file names are
    // not disturbed by another's files.
    jsoncheck::TempDir dir;
};

}  // namespace

TEST_F(ReadDataFile, WritesEveryMeasurement) {
    std::string answer = ReadOut(",\"PatientName\":\"Zhang San\",\"PatientID\":\"ID-77\",\"PatientSex\":\"F\","
                                 "\"StudyInstanceUID\":\"1.2.840.10008.7\"");
    const Json::Value a = jsoncheck::Parse(answer);
    // 17 characters: the 13 of the record's ID, compared further down, and the extension .zpk.
    ASSERT_EQ(jsoncheck::Line({a["RetCode"], a["RetMsg"], Json::Value(static_cast<Json::UInt>(a["RetParam"]["FileName"].asString().size()))}),
              "0 ReadData Ok 17");
    std::string file = dir.File(FileName(answer));
    // Twenty rows numbered 0 to 19, each with page information; 5120 bytes are 20 times 256.
    EXPECT_EQ(jsoncheck::Sql(file, "select count(*), min(RecordID), max(RecordID), count(PageInfo), "
                                   "sum(length(PageInfo)) from DravABPResult"),
              "20|0|19|20|5120");
    // RecordID counts from 0 while the recorder counts from 1, so row 0 holds the recorder's
    // record 1.
    EXPECT_EQ(jsoncheck::Sql(file, "select SBP from DravABPResult where RecordID=0"), std::to_string(StoredSbp(1)));
    EXPECT_EQ(jsoncheck::Sql(file, "select PatientName, PatientID, Sex from DravPatientTable"), "Zhang San|ID-77|1");
    EXPECT_EQ(jsoncheck::Sql(file, "select CustomField11 from DravPatientTableEx"), "1.2.840.10008.7");
    // The summary of the new file names the patient.
    char summary[2048];
    int n = DravABP_ReadZpkInfo_json(file.c_str(), summary, sizeof summary);
    const Json::Value info = jsoncheck::Parse(std::string(summary, static_cast<size_t>(n)));
    EXPECT_EQ(jsoncheck::Line({info["RetCode"], info["RetParam"]["PatientName"], info["RetParam"]["RecordID"]}),
              "0 Zhang San " + FileName(answer).substr(0, 13));
}

// A folder named in Chinese: the request names it in the ANSI code page, the
// record file is made in it, and the summary finds it by its UTF-8 path.
TEST_F(ReadDataFile, FolderNamedInChinese) {
    // Set before the request is made, as the export reads OutDir in the code page in force.
    CodePageGuard page("CP936");
    const std::string folder = dir.File("\xE8\xA1\x80\xE5\x8E\x8B\xE8\xAE\xB0\xE5\xBD\x95");  // 血压记录
    ASSERT_TRUE(std::filesystem::create_directory(std::filesystem::u8path(folder)));
    // On disk the folder has its UTF-8 name; the request carries the same name as CP936 bytes.
    std::string answer = ReadOutTo(drav::platform::ConvertText(folder, "UTF-8", "CP936"), "");
    ASSERT_EQ(jsoncheck::Str(jsoncheck::Parse(answer)["RetCode"]), "0") << answer;
    const std::string file = folder + "/" + FileName(answer);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::u8path(file)));
    // The folder itself is the one entry: nothing was made beside it under a wrongly converted
    // name.
    EXPECT_EQ(jsoncheck::EntryCount(dir.Path()), 1u);
    EXPECT_EQ(jsoncheck::Sql(file, "select count(*) from DravABPResult"), "20");
    char summary[2048];
    int n = DravABP_ReadZpkInfo_json(file.c_str(), summary, sizeof summary);
    EXPECT_EQ(jsoncheck::Str(jsoncheck::Parse(std::string(summary, static_cast<size_t>(n)))["RetCode"]), "0");
}

TEST_F(ReadDataFile, LeftOutRecordsAreNotInTheFile) {
    // Records 1 to 4 take one request each, so request 5 is the first try for record 5, and 6 and
    // 7 are its two retries.
    for (int occurrence : {5, 6, 7}) Fault(drav::CmdGetStoredResult, occurrence, abpsim::FaultKind::Silence);
    std::string answer = ReadOut("");
    const Json::Value a = jsoncheck::Parse(answer);
    // The answer names the record by the recorder's number, 5; in the file the same record would
    // have been RecordID 4.
    EXPECT_EQ(jsoncheck::Line({a["RetCode"], a["RetParam"]["MissingRecords"]}), "0 [5]");
    std::string file = dir.File(FileName(answer));
    EXPECT_EQ(jsoncheck::Sql(file, "select count(*), sum(RecordID=4) from DravABPResult"), "19|0");
    // No row carries the values of the record before the gap twice.
    EXPECT_EQ(jsoncheck::Sql(file, "select count(*) from (select SBP, DBP, PR, MeasureTime from DravABPResult "
                                   "group by 1, 2, 3, 4 having count(*) > 1)"),
              "0");
}

TEST_F(ReadDataFile, Utf8MarkAndLongNames) {
    struct Case { const char* members; const char* name; const char* mark; };
    // The first name is four characters of three bytes, 12 in all, and fits whole. The second has
    // 21 letters and is cut to 15. UTF8 set to 2 does not count as the mark.
    const Case cases[] = {
        {",\"PatientName\":\"\xE5\xBC\xA0\xE4\xB8\x89\xE4\xB8\x89\xE4\xB8\x89\",\"UTF8\":1",
         "\xE5\xBC\xA0\xE4\xB8\x89\xE4\xB8\x89\xE4\xB8\x89", "06"},
        {",\"PatientName\":\"ABCDEFGHIJKLMNOPQRSTU\",\"UTF8\":2", "ABCDEFGHIJKLMNO", "01"},
    };
    for (const Case& c : cases) {
        std::string answer = ReadOut(c.members);
        std::string file = dir.File(FileName(answer));
        EXPECT_EQ(jsoncheck::Sql(file, "select hex(PatientName) from DravPatientTable"),
                  jsoncheck::Hex(c.name))
            << c.members;
        // The mark is the seventh byte of Reserve3, since substr counts from 1.
        EXPECT_EQ(jsoncheck::Sql(file, "select hex(substr(Reserve3, 7, 1)) from DravMeasureTable"), c.mark) << c.members;
    }
}

TEST_F(ReadDataFile, SilentRecorderWritesNothing) {
    // Request 1 is answered, so one record has been read when the silence begins. The range
    // reaches beyond the 1 + 19 * 3 = 58 requests that a read without an early stop would send.
    for (int occurrence = 2; occurrence <= 80; ++occurrence)
        Fault(drav::CmdGetStoredResult, occurrence, abpsim::FaultKind::Silence);
    EXPECT_EQ(jsoncheck::Repr(jsoncheck::Parse(ReadOut(""))),
              "{'RetCode': -4, 'RetMsg': 'Device not responding'}");
    // Not even an empty or partial file is left for the record that was read.
    EXPECT_EQ(jsoncheck::EntryCount(dir.Path()), 0u);
}

TEST_F(ReadDataFile, MissingFolderFailsTheWrite) {
    std::string request = "{\"OutDir\":\"" + dir.File("no/such/folder") + "\"}";
    char buffer[512];
    int n = DravABP_ReadData_json(request.c_str(), 0, buffer, sizeof buffer);
    const Json::Value a = jsoncheck::Parse(std::string(buffer, static_cast<size_t>(n)));
    // The writer's failure code 1 turned into an answer code, -10 - 1 = -11, without a file name.
    EXPECT_EQ(jsoncheck::Line({a["RetCode"], a["RetMsg"], Json::Value(a.isMember("RetParam"))}),
              "-11 ReadData failed False");
}

// A file under the read-out's own name that the library did not write (here
// with a trigger that would run forever) is refused and left as it was.
TEST_F(ReadDataFile, ForeignFileUnderTheSameNameIsLeftUntouched) {
    // Repeating the same request yields the same file name, so this first read-out makes the file
    // that the second one meets.
    std::string file = dir.File(FileName(ReadOut("")));
    // The recursive select has no end, so a single insert into DravABPResult would never return.
    // The refusal has to come before any row is written.
    jsoncheck::Sql(file, "create trigger Endless after insert on DravABPResult begin select count(*) from "
                         "(with recursive c(x) as (select 1 union all select x + 1 from c) select x from c); end");
    // Taken after the trigger was added, so the comparison covers the altered file.
    std::string before = jsoncheck::FileBytes(file);
    EXPECT_EQ(jsoncheck::Repr(jsoncheck::Parse(ReadOut(""))), "{'RetCode': -16, 'RetMsg': 'ReadData failed'}");
    EXPECT_EQ(jsoncheck::FileBytes(file), before);
}
