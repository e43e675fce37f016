// Reading record files back: the readers' repairs and the summary, also of
// read-only and foreign files.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <optional>
#include <string>

#include "RecordFixture.h"
#include "dravabp/common/DateTime.h"
#include "dravabp/recorddb/RecordFile.h"
#include "dravabp/recorddb/RecordReaders.h"
#include "dravabp/recorddb/RecordSchema.h"
#include "support/CodePageGuard.h"
#include "support/FaultVfs.h"
#include "support/ScratchFolder.h"
#include "support/TzGuard.h"

namespace {

using namespace drav;

// The summary's values as the JSON answer carries them (narrowed again).
std::map<std::string, std::string> Narrowed(const RecordInfoMap& info) {
    std::map<std::string, std::string> out;
    for (const auto& entry : info) out[WideToNarrow(entry.first)] = WideToNarrow(entry.second);
    return out;
}

// The five fields of the summary of the fixture's recording (its extension
// id is always the same) with the given texts in UTF-8.
std::map<std::string, std::string> SummaryFields(const char* patientId, const char* patientName, const char* recordId,
                                                 const char* studyUid) {
    return {{"PatientID", patientId},
            {"PatientName", patientName},
            {"RecordExtID", "6455FCD9"},
            {"RecordID", recordId},
            {"StudyInstanceUID", studyUid}};
}

// Each test gets a scratch folder of its own and runs in UTC, so that results do not depend on the
// machine's time zone.
class RecordInfoTest : public ::testing::Test {
protected:
    // Writes a recording with the patient name given (bytes) and the mark.
    std::string WriteFile(const std::string& name = "Zhang San", bool utf8 = false,
                          const std::wstring& uid = L"1.2.3") {
        SystemInfoBlock block = recordtest::MakeBlock();
        // The sample block already holds a name, so the field is cleared first; otherwise the tail
        // of a longer one would remain behind a short one. The copy adds no terminator, so name
        // must stay under 16 bytes.
        std::memset(block.bytes + SystemInfoBlock::PatientName, 0, 16);
        std::memcpy(block.bytes + SystemInfoBlock::PatientName, name.data(), name.size());
        // WriteRecordFile picks the file's name and hands it back here. An expectation is used
        // because a fatal assertion cannot stand in a function that returns a value.
        std::string fileName;
        EXPECT_EQ(0, WriteRecordFile(block, recordtest::MakeRecords(2), fileName, NarrowToWide(scratch.Path()),
                                     uid, utf8));
        return scratch.File(fileName);
    }

    std::map<std::string, std::string> Summary(const std::string& file, int expected = 0) {
        RecordInfoMap info;
        // A leftover entry shows whether the reader clears the map. Since the tests compare whole
        // maps or ask for an empty one, it must be gone after failures too. Of the codes expected
        // below, 0 is success, 1 a missing file and 5 a file that is not a record file.
        info[L"stale"] = L"x";
        EXPECT_EQ(expected, ReadRecordInfo(file, info));
        return Narrowed(info);
    }

    std::string Sql(const std::string& file, const std::string& sql) { return RunSqliteShell(file, sql).output; }

    TzGuard tz{"UTC0"};
    ScratchFolder scratch;
};

TEST_F(RecordInfoTest, SummaryOfAWrittenFile) {
    CodePageGuard codePage("UTF-8");
    std::string file = WriteFile("\xE5\xBC\xA0\xE4\xB8\x89", true);
    RecordInfoMap info;
    ASSERT_EQ(0, ReadRecordInfo(file, info));
    std::vector<std::wstring> keys;
    for (const auto& entry : info) keys.push_back(entry.first);
    EXPECT_EQ((std::vector<std::wstring>{L"PatientID", L"PatientName", L"RecordExtID", L"RecordID",
                                         L"StudyInstanceUID"}),
              keys);
    EXPECT_EQ(SummaryFields("P-0042", "\xE5\xBC\xA0\xE4\xB8\x89", "YWJJZA23U86HL", "1.2.3"), Narrowed(info));
}

// Without the mark the stored name is in the ANSI code page and comes back
// as UTF-8.
TEST_F(RecordInfoTest, NameWithoutMarkIsTurnedIntoUtf8) {
    CodePageGuard codePage("GBK");
    std::string file = WriteFile("\xD5\xC5\xC8\xFD", false);
    // The raw bytes show that the name is stored unconverted, two bytes for each of its two
    // characters. The six UTF-8 bytes below therefore arise while reading.
    EXPECT_EQ("D5C5C8FD\n", Sql(file, "select hex(PatientName) from DravPatientTable"));
    EXPECT_EQ("\xE5\xBC\xA0\xE4\xB8\x89", Summary(file)["PatientName"]);
}

TEST_F(RecordInfoTest, MissingFileGivesOneAndCreatesNothing) {
    std::string file = scratch.File("none.zpk");
    EXPECT_TRUE(Summary(file, 1).empty());
    // SQLite creates a missing database on a writable open unless told otherwise, so the reader
    // must notice the absence without leaving an empty file behind.
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(Summary("", 1).empty());
}

TEST_F(RecordInfoTest, FileWithoutPatientRowStillNamesTheRecording) {
    std::string file = WriteFile();
    Sql(file, "delete from DravPatientTable; delete from DravPatientTableEx");
    EXPECT_EQ(SummaryFields("", "", "", ""), Summary(file));
}

// The study instance UID comes back whole at 64 characters.
TEST_F(RecordInfoTest, StudyUidOfSixtyFourCharactersComesBackWhole) {
    // Five characters and 59 digits make 64, the longest UID that DICOM allows.
    std::string uid = "2.25." + std::string(59, '3');
    ASSERT_EQ(64u, uid.size());
    EXPECT_EQ(uid, Summary(WriteFile("A", false, NarrowToWide(uid)))["StudyInstanceUID"]);
}

// The value is the device time of the last usable row in uppercase hex, padded to eight digits:
// 8192 becomes 00002000. Larger values are not cut, so -1 gives sixteen digits as a 64-bit number.
// In these rows one record time above zero is enough: (-1, 2) counts, (0, -5) and (0, 0) do not.
// With no usable row the answer is 00000000.
TEST_F(RecordInfoTest, RecordExtIdOfTheLastUsableRecording) {
    struct Case {
        const char* rows;
        const char* extId;
    } cases[] = {
        // Recording 3 has no record times: recording 2 is described.
        {"(1, 1, 2, 4096), (2, 1, 2, 8192), (3, 0, 0, 12288)", "00002000"},
        {"(1, 0, -5, 4096)", "00000000"},
        {"(1, 1, 2, -1)", "FFFFFFFFFFFFFFFF"},
        {"(1, -1, 2, 3000000000)", "B2D05E00"},
    };
    std::string file = WriteFile();
    for (const Case& c : cases) {
        // The rows of the previous case are removed first, as otherwise they would take part in
        // the choice of the last recording.
        Sql(file, std::string("delete from DravMeasureTable; insert into DravMeasureTable "
                              "(MeasureID, RecordStartTime, RecordEndTime, DeviceTime) values ") + c.rows);
        EXPECT_EQ(c.extId, Summary(file)["RecordExtID"]) << c.rows;
    }
    Sql(file, "delete from DravMeasureTable");
    EXPECT_EQ("00000000", Summary(file)["RecordExtID"]);
}

class MeasureReaderTest : public RecordInfoTest {
protected:
    void SetUp() override {
        file = scratch.File("m.zpk");
        sqlaccess::CppSQLite3DB create;
        ASSERT_EQ(0, OpenRecordFile(file, create, 1));
        create.Close();
    }

    // Replaces the measure rows and reads them with the wanted id.
    int Read(const std::string& rows, MeasureRecord& m, int32_t wanted = -1) {
        Sql(file, "delete from DravMeasureTable; " + rows);
        sqlaccess::CppSQLite3DB db;
        EXPECT_EQ(0, OpenRecordFile(file, db, 0));
        return ReadMeasureRow(m, db, wanted);
    }

    std::string file;
};

TEST_F(MeasureReaderTest, EmptyTableAndSkippedRows) {
    MeasureRecord m;
    // A return of 0 says that no row was read. The record is still cleared, so a caller must not
    // count on the values its constructor had set.
    EXPECT_EQ(0, Read("", m));
    EXPECT_EQ(0, m.DayStart);  // zeroed, without the construction defaults
}

TEST_F(MeasureReaderTest, RowsAreRepairedAsTheyAreRead) {
    MeasureRecord m;
    // Both rows are read into the same record and the second one stays, so the checks below are
    // against row 2. Row 1 is there to leave traces if the reader fails to clean up between rows.
    EXPECT_EQ(1, Read("insert into DravMeasureTable (MeasureID, MeasureLen, MeasureStartTime, MeasureEndTime, "
                      "RecordLen, RecordStartTime, RecordEndTime, DeviceTime, DayStart, DayEnd, DeviceSN, "
                      "Reserve1, Reserve2, Reserve3) values "
                      "(1, 5, 1000, 1000, 0, 1, 0, 77, 400, 1300, 'LONGERSN1', '', '', ''), "
                      "(2, 5, 5000, 4000, 0, 1, 0, 88, 410, 1310, 'SN2', '', '', '')",
                      m));
    EXPECT_EQ(2, m.MeasureID);
    EXPECT_EQ(88, m.DeviceTime);
    // Row 2 ends at 4000, before its start at 5000, so the end becomes 5000 + 60 = 5060. The
    // length follows from the repaired times: 60 replaces the stored 5.
    EXPECT_EQ(5060, m.MeasureEndTime);  // end not after start: start + 60
    EXPECT_EQ(60, m.MeasureLen);
    EXPECT_EQ(410, m.DayStart);
    EXPECT_STREQ("SN2", m.DeviceSN);
    // Nine bytes are compared because the serial number of row 1 has nine characters. Comparing as
    // strings would stop at the first zero and miss "GERSN1" left behind it.
    EXPECT_EQ(0, std::memcmp("SN2\0\0\0\0\0\0", m.DeviceSN, 9));
    // These are byte values, not digits. The casts are needed because 150 and 130 do not fit a
    // signed char, and braces refuse such a constant without one. memcmp also covers the closing
    // zero.
    const char reserve1[] = {char(150), char(130), char(100), char(85), char(100), char(70), 1, 0};
    EXPECT_EQ(0, std::memcmp(reserve1, m.Reserve1, sizeof reserve1));
    EXPECT_EQ(0, std::memcmp("\x01\0", m.Reserve2, 2));
    EXPECT_EQ(0, std::memcmp("\x01\x01\x01\x01\x01\x01\x01\0", m.Reserve3, 8));
    EXPECT_EQ(nullptr, m.SysInfo);
}

TEST_F(MeasureReaderTest, WantedRecordingStopsTheScan) {
    const std::string rows =
        "insert into DravMeasureTable (MeasureID, RecordLen, RecordStartTime, RecordEndTime, DeviceTime) values "
        "(1, 10, 1, 2, 11), (2, 10, 1, 2, 22), (3, 10, 1, 2, 33)";
    MeasureRecord m;
    // Asking for recording 2 must give 22, although a later row follows; the same rows read with
    // -1 end at the last one, 33.
    EXPECT_EQ(1, Read(rows, m, 2));
    EXPECT_EQ(22, m.DeviceTime);
    EXPECT_EQ(1, Read(rows, m, -1));
    EXPECT_EQ(33, m.DeviceTime);
    // A table whose rows are all skipped leaves the record zero.
    EXPECT_EQ(1, Read("insert into DravMeasureTable (MeasureID, RecordStartTime, RecordEndTime) values (5, 0, 0)", m));
    EXPECT_EQ(0, m.MeasureID);
    EXPECT_EQ(0, m.DayStart);
    // A row with MeasureID -1 does not count as a recording, even with a start time above zero, so
    // the answer is 0 as for an empty table.
    EXPECT_EQ(0, Read("insert into DravMeasureTable (MeasureID, RecordStartTime) values (-1, 9)", m));
}

TEST_F(MeasureReaderTest, MissingColumnFailsTheReader) {
    Sql(file, "drop table DravPatientTable; create table DravPatientTable (Version INTEGER, RecordID VARCHAR); "
              "insert into DravPatientTable values (0, 'R1')");
    sqlaccess::CppSQLite3DB db;
    ASSERT_EQ(0, OpenRecordFile(file, db, 0));
    PatientRecord p;
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, ReadPatientRows(p, db));
    EXPECT_EQ("SQLITE_ERROR[1]: no such column: PatientID\n", testing::internal::GetCapturedStdout());
    EXPECT_STREQ("", p.RecordID);
}

TEST_F(MeasureReaderTest, PatientFieldsAreReadWithinTheirWidths) {
    Sql(file, "insert into DravPatientTable (Version, RecordID, PatientName, Phone, Height, Smoker, BirthDate) "
              "values (0, '" + std::string(40, 'r') + "', 'N', '" + std::string(20, '5') + "', 1.5, 258, 9000000000); "
              "insert into DravPatientTableEx (RecordID, CustomField1, CustomField11) values "
              "('x', '" + std::string(40, 'c') + "', '" + std::string(70, 'u') + "')");
    sqlaccess::CppSQLite3DB db;
    ASSERT_EQ(0, OpenRecordFile(file, db, 0));
    PatientRecord p;
    ASSERT_EQ(1, ReadPatientRows(p, db));
    EXPECT_EQ(std::string(31, 'r'), p.RecordID);
    EXPECT_EQ(std::string(15, '5'), p.Phone);
    EXPECT_EQ(std::string(31, 'c'), p.CustomField1);
    EXPECT_EQ(std::string(64, 'u'), p.CustomField11);
    EXPECT_FLOAT_EQ(1.5f, p.Height);
    EXPECT_EQ(2, p.Smoker);
    EXPECT_EQ(9000000000LL, p.BirthDate);
}

// A read-only record file is summarised as it is.
TEST_F(RecordInfoTest, ReadOnlyOpenStillGivesTheSummary) {
    std::string file = WriteFile();  // eleven tables: the writer would add one
    std::string before = recordtest::FileBytes(file);
    std::map<std::string, std::string> summary;
    {
        FaultVfs vfs;
        vfs.SetReadOnly(true);
        testing::internal::CaptureStdout();
        summary = Summary(file);
        EXPECT_EQ("", testing::internal::GetCapturedStdout());
    }
    EXPECT_EQ("YWJJZA23U86HL", summary["RecordID"]);
    EXPECT_EQ("6455FCD9", summary["RecordExtID"]);
    EXPECT_EQ(before, recordtest::FileBytes(file));
}

#ifndef _WIN32
// What a reader running as an unprivileged user makes of a file: the exit
// status of the reading process and what it answered.
struct UnprivilegedRead {
    int status;
    std::string answer;
};

// Exit codes of the child for a read that never started, which the test turns into a skip. They
// must differ from 0, answer sent, and 4, answer not written in full.
constexpr int kCannotDrop = 3, kCannotReach = 5;

UnprivilegedRead ReadAsNobody(const std::string& file) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {-1, ""};
    // The read happens in a child because giving up root with setuid cannot be undone; the test
    // process has to keep its rights for the cleanup.
    pid_t child = fork();
    if (child < 0) return {-1, ""};
    if (child == 0) {
        close(pipeFds[0]);
        // Root writes any file: the reader runs as an unprivileged user.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(kCannotDrop);
        // access judges by the real user id. setuid called by root changes that one too, so the
        // answer is about the unprivileged user. It also fails when a folder on the way cannot be
        // entered.
        if (access(file.c_str(), R_OK) != 0) _exit(kCannotReach);
        RecordInfoMap info;
        int rc = ReadRecordInfo(file, info);
        std::string answer = std::to_string(rc) + " " + WideToNarrow(info[L"RecordID"]);
        ssize_t written = write(pipeFds[1], answer.data(), answer.size());
        // _exit skips the destructors and exit handlers inherited from the test process, which
        // must run once, in the parent.
        _exit(written == static_cast<ssize_t>(answer.size()) ? 0 : 4);
    }
    // While the parent holds the write end, a child that exits without an answer would leave read
    // waiting forever.
    close(pipeFds[1]);
    char buffer[64] = {0};
    // One read is enough: the expected answer has 15 characters, and a pipe delivers so short a
    // write in one piece.
    ssize_t n = read(pipeFds[0], buffer, sizeof buffer - 1);
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status)) return {-1, ""};
    return {WEXITSTATUS(status), std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0)};
}

// The same through the file's permissions, as a user without write access.
// When the scratch folder lies where that user cannot go (a checkout under
// /root, say), the file is read from a folder of its own under /tmp.
TEST_F(RecordInfoTest, FileWithoutWritePermissionStillGivesTheSummary) {
    std::string file = WriteFile();
    std::string before = recordtest::FileBytes(file);
    ASSERT_EQ(0, chmod(scratch.Path().c_str(), 0755));
    ASSERT_EQ(0, chmod(file.c_str(), 0444));
    UnprivilegedRead result = ReadAsNobody(file);

    std::optional<ScratchFolder> own;
    if (result.status == kCannotReach) own.emplace("/tmp");
    if (own && !own->Path().empty()) {
        std::string copy = own->File("ro.zpk");
        std::filesystem::copy_file(file, copy);
        ASSERT_EQ(0, chmod(own->Path().c_str(), 0755));
        ASSERT_EQ(0, chmod(copy.c_str(), 0444));
        file = copy;
        result = ReadAsNobody(file);
    }
    std::string after = recordtest::FileBytes(file);
    if (result.status == kCannotDrop) GTEST_SKIP() << "cannot change to user 65534 (no CAP_SETUID here)";
    if (result.status == kCannotReach) GTEST_SKIP() << "user 65534 cannot read " << file;
    EXPECT_EQ(0, result.status);
    EXPECT_EQ("0 YWJJZA23U86HL", result.answer);
    EXPECT_EQ(before, after);
}

#endif

// SQLite files that are not record files are never changed by the summary.
TEST_F(RecordInfoTest, ForeignDatabasesAreRefusedUnchanged) {
    std::string foreign = scratch.File("foreign.zpk");
    // One table bears a record file's name, so the name alone must not be enough to accept the
    // file and start upgrading it.
    RunSqliteShell(foreign, "create table DravPatientTable (a); create table other (b)");
    std::string before = recordtest::FileBytes(foreign);
    EXPECT_TRUE(Summary(foreign, 5).empty());
    EXPECT_EQ(before, recordtest::FileBytes(foreign));

    // SQLite takes a file of zero bytes for a valid empty database and would fill it at the first
    // write, so the size has to stay 0.
    std::string empty = scratch.Write("empty.zpk", "");
    EXPECT_TRUE(Summary(empty, 5).empty());
    EXPECT_EQ(0u, std::filesystem::file_size(empty));

    std::string text = scratch.Write("text.zpk", "plain text, not a database at all........\n");
    testing::internal::CaptureStdout();
    EXPECT_TRUE(Summary(text, 5).empty());
    // 26 is SQLite's code for a file without a database header. The library prints the error on
    // standard output, which is why the call is captured.
    EXPECT_EQ("UNKNOWN_ERROR[26]: file is not a database\n", testing::internal::GetCapturedStdout());
}

// The summary reads an older record file as it is: it gains no table, and
// one without the extension table has an empty study UID.
TEST_F(RecordInfoTest, OlderFileIsReadAsItIs) {
    std::string file = WriteFile();
    Sql(file, "drop table DravPatientTableEx");
    const std::string before = recordtest::FileBytes(file);
    std::map<std::string, std::string> summary = Summary(file);
    EXPECT_EQ("YWJJZA23U86HL", summary["RecordID"]);
    EXPECT_EQ("", summary["StudyInstanceUID"]);
    EXPECT_EQ(before, recordtest::FileBytes(file));
    EXPECT_EQ("0\n", Sql(file, "select count(*) from sqlite_master where name='DravABPResult0'"));
}

}  // namespace

namespace {

using namespace drav;

// Virtual tables where record tables should be: the module, not the file,
// would answer the reads. Refused like a view, by the summary and the writer.
TEST_F(RecordInfoTest, VirtualTablesStandingInForRecordTablesAreRefused) {
    const char* const stand_ins[] = {
        "drop table DravPatientTable; "
        "create virtual table DravPatientTable using fts5(Version, RecordID, PatientID, PatientName)",
        "drop table DravMeasureTable; "
        "create virtual table DravMeasureTable using rtree(MeasureID, RecordStartTime, RecordEndTime)",
    };
    for (const char* sql : stand_ins) {
        SCOPED_TRACE(sql);
        std::string file = WriteFile();
        Sql(file, sql);
        const std::string before = recordtest::FileBytes(file);
        EXPECT_TRUE(Summary(file, 5).empty());
        SystemInfoBlock block = recordtest::MakeBlock();
        std::string name;
        EXPECT_EQ(6, WriteRecordFile(block, recordtest::MakeRecords(2), name, NarrowToWide(scratch.Path()), L"1.2.3",
                                     false));
        EXPECT_EQ(before, recordtest::FileBytes(file));
        std::filesystem::remove(file);
    }
}

// A value over the connection's length limit in a field the summary holds
// is a failure of the summary, not a summary of blank fields; one in a
// field the summary does not hold is never read.
TEST_F(RecordInfoTest, ValueOverTheLengthLimit) {
    const std::string overLimit = "printf('%.*c', 67108865, 'x')";
    struct Case {
        const char* column;
        int result;
    } cases[] = {{"PatientName", kRecordInfoUnreadable}, {"Remarks", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        std::string file = WriteFile();
        Sql(file, std::string("update DravPatientTable set ") + c.column + " = " + overLimit);
        testing::internal::CaptureStdout();
        std::map<std::string, std::string> summary = Summary(file, c.result);
        const std::string printed = testing::internal::GetCapturedStdout();
        if (c.result == 0) {
            EXPECT_EQ("YWJJZA23U86HL", summary["RecordID"]);
            EXPECT_EQ("P-0042", summary["PatientID"]);
            EXPECT_EQ("Zhang San", summary["PatientName"]);
        } else {
            EXPECT_TRUE(summary.empty());
            EXPECT_EQ("SQLITE_TOOBIG[18]: string or blob too big\n", printed);
        }
        std::filesystem::remove(file);
    }
}

// Sixteen long texts in the patient row: the summary reads the three it
// holds, 31 bytes of each, one at a time; the engine holds one value whole
// (the page cache comes on top), never the other thirteen.
TEST_F(RecordInfoTest, SummaryMemoryStaysBoundedByOneValue) {
    const int64_t valueBytes = 4 << 20;
    std::string file = WriteFile();
    std::string sql = "update DravPatientTable set ";
    const char* const columns[] = {"RecordID", "PatientID", "ExamID",   "ExtraID",  "PatientName", "Phone",
                                   "MobilePhone", "Email",  "Address",  "MedicareID", "InsureID", "Remarks",
                                   "Reserve1",    "Reserve2", "Reserve3", "Reserve4"};
    for (const char* column : columns) {
        sql += std::string(column == columns[0] ? "" : ", ") + column + " = printf('%.*c', " +
               std::to_string(valueBytes) + ", '" + column[0] + "')";
    }
    Sql(file, sql);
    sqlite3_memory_highwater(1);
    const sqlite3_int64 before = sqlite3_memory_used();
    std::map<std::string, std::string> summary = Summary(file);
    const sqlite3_int64 peak = sqlite3_memory_highwater(0) - before;
    EXPECT_EQ(std::string(31, 'R'), summary["RecordID"]);
    EXPECT_EQ(std::string(31, 'P'), summary["PatientName"]);
    EXPECT_LT(peak, 2 * valueBytes) << "peak " << peak << " bytes";
}

}  // namespace
