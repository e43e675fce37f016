// Writing record files: what reaches each table, read back with Python's
// sqlite3 and the sqlite3 shell; rewrites, measure numbers and failures.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "RecordFixture.h"
#include "dravabp/common/DateTime.h"
#include "dravabp/recorddb/RecordFile.h"
#include "dravabp/recorddb/RecordSchema.h"
#include "dravabp/recorddb/RecordWriters.h"
#include "support/CodePageGuard.h"
#include "support/FaultVfs.h"
#include "support/TzGuard.h"

namespace {

using namespace drav;
using recordtest::MakeBlock;
using recordtest::MakeRecords;

// Two upper-case digits per byte, leading zero kept, so the text has exactly 2 * n characters and
// Python's bytes.fromhex can turn it back into the same bytes. The buffer holds the two digits and
// the terminator; n of 0 gives an empty text.
std::string Hex(const uint8_t* bytes, size_t n) {
    std::string text;
    char two[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(two, sizeof two, "%02X", bytes[i]);
        text += two;
    }
    return text;
}

// Base for the tests that go through WriteRecordFile from block to finished file. They read the
// result back through the shell instead of the library's own reader, so a mistake shared by
// writing and reading can't hide.
class RecordWriteTest : public ::testing::Test {
protected:
    // Writes block and records into the scratch folder; the file's path.
    std::string Write(SystemInfoBlock& block, const BpResultList& records, int expected = 0,
                      const std::wstring& uid = L"1.2.840.10008.1", bool utf8 = false) {
        // WriteRecordFile chooses the file name and hands it back here; callers need it to find
        // the file. It is set even when the write fails after opening, which the empty-list test
        // relies on. The block is passed as non-const because a repaired init time is written back
        // into it.
        std::string name;
        EXPECT_EQ(expected, WriteRecordFile(block, records, name, NarrowToWide(scratch.Path()), uid, utf8));
        return scratch.File(name);
    }

    std::string Sql(const std::string& file, const std::string& sql) { return RunSqliteShell(file, sql).output; }

    // The tests compare fixed epoch seconds and file names, so the time zone is pinned to UTC
    // rather than taken from the machine that runs them.
    TzGuard tz{"UTC0"};
    CodePageGuard codePage{"UTF-8"};
    ScratchFolder scratch;
};

// The three records differ on purpose: the first has only PageInfo, the second only Data, and the
// third has Data that must not arrive. Each optional blob is thus seen both stored and as null.
TEST_F(RecordWriteTest, EveryColumnReadsBackWithItsTypeAndBytes) {
    SystemInfoBlock block = MakeBlock();
    BpResultList records = MakeRecords(3);
    records[0].PageInfo = recordtest::MakePage(1);
    // The three Reserved values share one integer column. Here 7 stays in the low byte and 0x21
    // adds only its low four bits, shifted by 8: 7 + 1 * 256 = 263. Shifting all of 0x21 would
    // give 8455. The third value starts at bit 12, so the second record reads 1 + 4096 = 4097.
    records[0].Reserved[0] = 7;
    records[0].Reserved[1] = 0x21;
    records[0].Reserved[2] = 0;
    records[1].PageCnt = 2;
    records[1].Data = recordtest::MakePage(9, 2);
    records[1].Reserved[2] = 1;
    records[2].Data = recordtest::MakePage(5);  // PageCnt 0: not stored
    std::snprintf(records[2].Activity, sizeof records[2].Activity, "walking");
    std::string file = Write(block, records, 0, L"1.2.840.10008.1", true);
    EXPECT_EQ(scratch.File("YWJJZA23U86HL.zpk"), file);

    // The block is pasted in as hex after the write, so SysInfo is compared with the block as the
    // writer left it. The program uses q and con without defining them; recordtest::Python has to
    // supply them, with text returned as bytes. Every value is compared together with its typeof,
    // which keeps an empty text (E) apart from null (N) and an integer 0 apart from a real 0.0.
    std::string program = "sysinfo = bytes.fromhex('" + Hex(block.bytes, 128) + "')\n" + R"PY(
def check(table, expected):
    got = q('select * from ' + table)
    names = [d[0] for d in con.execute('select * from ' + table).description]
    types = q('select ' + ', '.join('typeof([%s])' % n for n in names) + ' from ' + table)
    assert len(got) == len(expected), (table, len(got))
    for row, trow, exp in zip(got, types, expected):
        for name, value, t, e in zip(names, row, [t.decode() for t in trow], exp):
            assert (t, value) == e, (table, name, t, value, e)

T = lambda s: ('text', s)
I = lambda v: ('integer', v)
E = T(b'')
check('DravPatientTable', [[I(0), T(b'YWJJZA23U86HL'), T(b'P-0042'), E, E, T(b'Zhang San'),
    I(0), I(1), ('real', 0.0), ('real', 0.0), I(0)] + [E] * 11])
check('DravPatientTableEx', [[T(b'YWJJZA23U86HL')] + [E] * 12 + [T(b'1.2.840.10008.1')]])
check('DravMeasureTable', [[I(1), I(1800), I(1683356889), I(1683358689), I(1800), I(1683356889),
    I(1683358689), I(1683356889), I(480), I(1260), E, T(b'YWJJZA-A5'), E, E,
    T(bytes([150, 130, 100, 85, 100, 70])), E, T(b'\x01' * 6 + b'\x06'), E]])
N = ('null', None)
check('DravMeasureTable0', [[I(1), I(1683356889), ('blob', sysinfo), N, N, ('blob', bytes(128)), N]])
page = bytes((1 + i) & 0xFF for i in range(256))
data = bytes((9 + i) & 0xFF for i in range(512))
rows = []
for i, (pages, reserved, activity, pinfo, d) in enumerate([
        (0, 263, E, ('blob', page), N),
        (2, 1 | (1 << 12), E, N, ('blob', data)),
        (0, 2, T(b'walking'), N, N)]):
    rows.append([I(1), I(i), I(1683356889 + 900 * i), I(0x80 | i), I(pages), I(200), I(i % 4),
                 I(120 + i), I(95 + i), I(80 + i), I(70 + i), I(0), I(reserved), activity, pinfo, d])
check('DravABPResult', rows)
print('ok')
)PY";
#ifndef _WIN32
    // Python's sqlite3 module (Linux only: the Windows test prefix has none).
    EXPECT_EQ("ok\n", recordtest::Python(scratch, file, program).output);
#endif
    // The shell sees the same packing and blob sizes.
    EXPECT_EQ("0|263|256|\n1|4097||512\n2|2||\n",
              Sql(file, "select RecordID, Reserved, length(PageInfo), length(Data) from DravABPResult"));
}

// The block keeps its init time, so the second write arrives at the same file name and finds the
// measure already stored: MeasureID stays 1 and no second row appears. The length drops from 1800
// to 900 because two records, 900 seconds apart, now span the recording.
TEST_F(RecordWriteTest, SameRecordingWrittenAgainReplacesItsRows) {
    SystemInfoBlock block = MakeBlock();
    std::string file = Write(block, MakeRecords(3));
    BpResultList again = MakeRecords(2);
    again[0].SBP = 181;
    // Nine bytes are copied, the length of the earlier name "Zhang San", so that none of its
    // letters remain behind the shorter one.
    std::memcpy(block.bytes + SystemInfoBlock::PatientName, "Li Si\0\0\0\0", 9);
    EXPECT_EQ(file, Write(block, again));
    EXPECT_EQ("1|Li Si\n", Sql(file, "select count(*), max(PatientName) from DravPatientTable"));
    EXPECT_EQ("1|1\n", Sql(file, "select count(*), max(MeasureID) from DravMeasureTable0"));
    EXPECT_EQ("1|1|900\n", Sql(file, "select count(*), max(MeasureID), max(MeasureLen) from DravMeasureTable"));
    // Rows 0 and 1 are replaced; row 2 of the first write stays.
    EXPECT_EQ("0|181\n1|121\n2|122\n", Sql(file, "select RecordID, SBP from DravABPResult order by RecordID"));
}

// The start follows list order, not time: 1000900 from the first record is kept although the
// second is earlier at 1000000. The end is 1003600, so the length is 1003600 - 1000900 = 2700;
// starting from the earliest time would give 3600.
TEST_F(RecordWriteTest, StartIsTheFirstRecordAndEndTheLatest) {
    SystemInfoBlock block = MakeBlock();
    BpResultList records = MakeRecords(3);
    records[0].MeasureTime = 1000900;
    records[1].MeasureTime = 1000000;
    records[2].MeasureTime = 1003600;
    std::string file = Write(block, records);
    EXPECT_EQ("2700|1000900|1003600|2700|1000900|1003600\n",
              Sql(file, "select MeasureLen, MeasureStartTime, MeasureEndTime, RecordLen, RecordStartTime, "
                        "RecordEndTime from DravMeasureTable"));
}

// Month 0 and day 0 both become 1, while year and time of day stay. The repaired bytes must agree
// in three places: the caller's block, the file name and the stored SysInfo. SQL's substr counts
// from 1, so position 59 is byte 58 of the block; 170101070809 is 23, 1, 1, 7, 8, 9 in hex.
TEST_F(RecordWriteTest, RepairedInitTimeIsKeptStoredAndNamed) {
    SystemInfoBlock block = MakeBlock();
    const uint8_t broken[6] = {23, 0, 0, 7, 8, 9};
    std::memcpy(block.bytes + SystemInfoBlock::InitTime, broken, 6);
    std::string file = Write(block, MakeRecords(1));
    const uint8_t repaired[6] = {23, 1, 1, 7, 8, 9};
    EXPECT_EQ(0, std::memcmp(repaired, block.bytes + SystemInfoBlock::InitTime, 6));
    EXPECT_EQ(scratch.File("YWJJZA23NSP5L.zpk"), file);
    EXPECT_EQ("170101070809\n", Sql(file, "select hex(substr(SysInfo, 59, 6)) from DravMeasureTable0"));
}

// The caller never passes an empty list; if it did, the patient and measure
// rows are kept and the result is a failure.
TEST_F(RecordWriteTest, EmptyListKeepsPatientAndMeasureRows) {
    SystemInfoBlock block = MakeBlock();
    std::string file = Write(block, BpResultList(), 1);
    EXPECT_EQ("1|1|0\n", Sql(file, "select (select count(*) from DravPatientTable), "
                                   "(select count(*) from DravMeasureTable), (select count(*) from DravABPResult)"));
}

TEST_F(RecordWriteTest, PatientTextsAreStoredByteForByte) {
    SystemInfoBlock block = MakeBlock();
    // A name in GBK that fills its 16 bytes runs on into the patient ID.
    const char gbk[] = "\xD5\xC5\xC8\xFD\xB7\xE1\xCB\xC4\xCE\xE5\xC1\xF9\xC6\xDF\xB0\xCB";
    // All 16 bytes are copied without a terminator, so reading the name goes on to the zero after
    // the patient ID. The expected name is therefore 22 bytes: the 16 of the name and the six of
    // "P-0042". The ID itself is still stored separately and unchanged.
    std::memcpy(block.bytes + SystemInfoBlock::PatientName, gbk, 16);
    std::string file = Write(block, MakeRecords(1));
    EXPECT_EQ("D5C5C8FDB7E1CBC4CEE5C1F9C6DFB0CB502D30303432|502D30303432\n",
              Sql(file, "select hex(PatientName), hex(PatientID) from DravPatientTable"));
}

// The study instance UID is kept whole up to 64 characters.
TEST_F(RecordWriteTest, StudyUidKeepsSixtyFourCharacters) {
    // The prefix has 26 characters, and 38 sevens make 64; the assertion guards that sum if the
    // prefix is edited.
    std::string uid64 = "1.2.826.0.1.3680043.8.498." + std::string(38, '7');
    ASSERT_EQ(64u, uid64.size());
    SystemInfoBlock block = MakeBlock();
    std::string file = Write(block, MakeRecords(1), 0, NarrowToWide(uid64));
    EXPECT_EQ(uid64 + "\n", Sql(file, "select CustomField11 from DravPatientTableEx"));
    // 67 characters go in and the last three are cut off. The single output line also shows that
    // the patient's row was replaced, since a second row would print a second line.
    Write(block, MakeRecords(1), 0, NarrowToWide(uid64 + "123"));
    EXPECT_EQ(uid64 + "\n", Sql(file, "select CustomField11 from DravPatientTableEx"));
}

// An empty folder is the current folder.
TEST_F(RecordWriteTest, EmptyFolderWritesIntoTheCurrentFolder) {
    CurrentFolderGuard inScratch(scratch.Path());
    SystemInfoBlock block = MakeBlock();
    std::string name;
    EXPECT_EQ(0, WriteRecordFile(block, MakeRecords(1), name, L"", L"", false));
    EXPECT_TRUE(std::filesystem::exists(scratch.File(name)));
    // Joining an empty folder and the name with a slash would point at the root folder, so the
    // file must not turn up there.
    EXPECT_FALSE(std::filesystem::exists("/" + name));
}

// Relative folders are never read as URIs, and long paths are not cut.
TEST_F(RecordWriteTest, UriLikeAndLongFoldersAreUsedAsGiven) {
    SystemInfoBlock block = MakeBlock();
    std::string name;
    // The folder is made beforehand because opening a record file doesn't create missing folders.
    std::filesystem::create_directory(scratch.File("file:out"));
    {
        // The folder has to be given as a relative path: SQLite recognises a URI only by "file:"
        // at the very start of the name, which an absolute path would never have.
        CurrentFolderGuard inScratch(scratch.Path());
        EXPECT_EQ(0, WriteRecordFile(block, MakeRecords(1), name, L"file:out", L"", false));
    }
    EXPECT_TRUE(std::filesystem::exists(scratch.File("file:out/" + name)));

    // The two parts alone come to 301 characters, more than a 260-character path buffer holds,
    // while each part stays below the usual 255 limit for a single folder name.
    std::string folder = scratch.File(std::string(150, 'd') + "/" + std::string(150, 'e'));
    std::filesystem::create_directories(folder);
    EXPECT_EQ(0, WriteRecordFile(block, MakeRecords(2), name, NarrowToWide(folder), L"", false));
    EXPECT_EQ("2\n", Sql(folder + "/" + name, "select count(*) from DravABPResult"));
}

// A writer that fails stops the later ones; earlier writers' rows stay.
TEST_F(RecordWriteTest, FailingWriterStopsTheRestAndKeepsEarlierRows) {
    // Each writer commits its own transaction, so the test can aim a failing sync at one of them
    // and see from the row counts which commits came through.
    SystemInfoBlock block = MakeBlock();
    std::string file = scratch.File("YWJJZA23U86HL.zpk");
    // Gives every round an empty file that already has all its tables. The first opening creates
    // eleven and the second adds the twelfth; without the second, the write under test would
    // create that table itself, and its syncs would shift the count used to pick a writer.
    auto prepare = [&] {
        std::filesystem::remove(file);
        sqlaccess::CppSQLite3DB db;
        EXPECT_EQ(0, OpenRecordFile(file, db, 1));
        db.Close();
        EXPECT_EQ(0, OpenRecordFile(file, db, 1));  // all twelve tables
    };
    prepare();
    int syncsPerWriter;
    {
        // A clean run counts the syncs, which are split evenly among the three writers: patient,
        // measure, results. The inner scope ends this FaultVfs before the loop sets up its own.
        FaultVfs vfs;
        Write(block, MakeRecords(3));
        syncsPerWriter = vfs.Syncs() / 3;
        ASSERT_GT(syncsPerWriter, 0);
    }
    const char* counts = "select (select count(*) from DravPatientTable), (select count(*) from DravMeasureTable), "
                         "(select count(*) from DravMeasureTable0), (select count(*) from DravABPResult)";
    // The measure counts change together, from 0|0 to 1|1, because one writer fills both tables in
    // a single transaction.
    const char* expected[] = {"0|0|0|0\n", "1|0|0|0\n", "1|1|1|0\n"};
    for (int writer = 0; writer < 3; ++writer) {
        prepare();
        FaultVfs vfs;
        // Picks the first sync of the chosen writer. With four syncs per writer, for example,
        // these would be syncs 1, 5 and 9.
        vfs.FailSync(writer * syncsPerWriter + 1);
        testing::internal::CaptureStdout();
        Write(block, MakeRecords(3), 1);
        EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find("SQLITE_IOERR[10]")) << writer;
        EXPECT_EQ(expected[writer], Sql(file, counts)) << writer;
    }
}

TEST_F(RecordWriteTest, PatientWriterOnFileWithoutItsTableFails) {
    std::string file = scratch.File("foreign.db");
    RunSqliteShell(file, "create table x (a)");
    sqlaccess::CppSQLite3DB db;
    // Opened directly, because OpenRecordFile would add the missing tables and the write would
    // then succeed. The row writers return 1 for success and 0 for failure, the reverse of
    // WriteRecordFile and OpenRecordFile, where 0 is success.
    db.Open(file.c_str());
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, WritePatientRows(PatientRecord(), db));
    EXPECT_EQ("SQLITE_ERROR[1]: no such table: DravPatientTable\n", testing::internal::GetCapturedStdout());
    EXPECT_EQ(0, db.Execute("create table y (a)"));  // no transaction left open
}

// Calls the row writers directly on an open connection, so a test can put its own rows in first.
// Tests that read back through the shell close db before they do so.
class MeasureWriterTest : public RecordWriteTest {
protected:
    void SetUp() override {
        file = scratch.File("m.zpk");
        ASSERT_EQ(0, OpenRecordFile(file, db, 1));
    }

    // MeasureID is left alone because the writer assigns it and puts it into the record.
    MeasureRecord Recording(int64_t deviceTime) {
        MeasureRecord m;
        m.DeviceTime = deviceTime;
        m.RecordStartTime = m.MeasureStartTime = 100;
        m.RecordEndTime = m.MeasureEndTime = 200;
        return m;
    }

    std::string file;
    sqlaccess::CppSQLite3DB db;
};

TEST_F(MeasureWriterTest, MeasureIdFollowsTheExistingRows) {
    // A DeviceTime already stored keeps its MeasureID, here 7 rather than 9 when two rows match;
    // otherwise the highest ID plus one is taken, but at least 1, so -4 leads to 1 and not -3. The
    // last case uses a DeviceTime above 2147483647: cut to 32 bits it would miss its row and get 5
    // instead of 4.
    struct Case {
        const char* rows;  // inserted before the write
        int64_t deviceTime;
        int expected;
    } cases[] = {
        {"", 5000, 1},
        {"insert into DravMeasureTable (MeasureID, DeviceTime) values (1, 10), (2, 20);", 5000, 3},
        {"insert into DravMeasureTable (MeasureID, DeviceTime) values (-4, 10);", 5000, 1},
        {"insert into DravMeasureTable (MeasureID, DeviceTime) values (2, 10), (7, 5000), (9, 5000);", 5000, 7},
        {"insert into DravMeasureTable (MeasureID, DeviceTime) values (1, 10), (4, 3000000000);", 3000000000LL, 4},
    };
    for (const Case& c : cases) {
        // Both tables are emptied, since an ID left in DravMeasureTable would raise the next one
        // and an ID left in DravMeasureTable0 could collide with it.
        db.Execute("delete from DravMeasureTable; delete from DravMeasureTable0;");
        if (*c.rows) db.Execute(c.rows);
        MeasureRecord m = Recording(c.deviceTime);
        EXPECT_EQ(1, WriteMeasureRows(m, db)) << c.rows;
        EXPECT_EQ(c.expected, m.MeasureID) << c.rows;
        sqlaccess::CppSQLite3Query q = db.RunQuery("select count(*), max(MeasureID) from DravMeasureTable0");
        EXPECT_EQ(1, q.IntValue(0));
        EXPECT_EQ(c.expected, q.IntValue(1));
    }
    // Rows of the same DeviceTime are replaced by the one new row.
    sqlaccess::CppSQLite3Query q = db.RunQuery("select count(*) from DravMeasureTable where DeviceTime=3000000000");
    EXPECT_EQ(1, q.IntValue(0));
}

// Unlike a database error, which prints its SQLite code, this refusal shows only in the return
// value 0.
TEST_F(MeasureWriterTest, DeviceTimeNotAboveZeroStoresNothingSilently) {
    for (int64_t deviceTime : {int64_t(0), int64_t(-1)}) {
        MeasureRecord m = Recording(deviceTime);
        testing::internal::CaptureStdout();
        EXPECT_EQ(0, WriteMeasureRows(m, db));
        EXPECT_EQ("", testing::internal::GetCapturedStdout());
    }
    sqlaccess::CppSQLite3Query q = db.RunQuery("select count(*) from DravMeasureTable");
    EXPECT_EQ(0, q.IntValue(0));
}

// The extension block is stored with its own bounds; the length written
// inside it is not trusted.
TEST_F(MeasureWriterTest, ExtensionBlockAndHeadOfReversed3) {
    uint8_t block[256];
    for (int i = 0; i < 256; ++i) block[i] = 0xFF;
    const uint8_t companion[5] = {1, 2, 3, 4, 5};
    MeasureExtension extension;
    // The extension only points at the two arrays, and the record only points at the extension, so
    // all of them must outlive the WriteMeasureRows call.
    extension.Block = block;
    extension.Companion = companion;
    extension.CompanionLength = sizeof companion;
    MeasureRecord m = Recording(1234);
    m.Reversed1 = &extension;
    // The writer copies these eight bytes to the front of Reversed3. The column is 128 bytes long,
    // so 120 zero bytes follow, which are the 240 zero digits expected below.
    for (int i = 0; i < 8; ++i) m.Reversed3Head[i] = static_cast<uint8_t>(i + 1);
    ASSERT_EQ(1, WriteMeasureRows(m, db));
    EXPECT_EQ(0, std::memcmp(m.Reversed3, m.Reversed3Head, 8));
    db.Close();
    EXPECT_EQ("null|256|0102030405|0102030405060708" + std::string(240, '0') + "|null\n",
              Sql(file, "select typeof(SysInfo), length(Reversed1), hex(Reversed2), hex(Reversed3), "
                        "typeof(Reversed4) from DravMeasureTable0"));
}

TEST_F(MeasureWriterTest, KeyConflictRollsBackTheWholeStore) {
    // The next ID is worked out from DravMeasureTable alone: its highest is 1, so the new
    // recording gets 2 and hits the row in the other table. The insert into DravMeasureTable must
    // be undone as well, or a row with ID 2 would remain there.
    db.Execute("insert into DravMeasureTable (MeasureID, DeviceTime, Reserve4) values (1, 5000, 'old');"
               "insert into DravMeasureTable0 (MeasureID, DeviceTime) values (2, 77);");
    MeasureRecord m = Recording(9000);  // gets 2, which DravMeasureTable0 already holds
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, WriteMeasureRows(m, db));
    EXPECT_EQ("SQLITE_CONSTRAINT[19]: UNIQUE constraint failed: DravMeasureTable0.MeasureID\n",
              testing::internal::GetCapturedStdout());
    db.Close();
    EXPECT_EQ("1|5000|old\n", Sql(file, "select MeasureID, DeviceTime, Reserve4 from DravMeasureTable"));
}

// Each record replaces the rows of its MeasureID and RecordID, also a row
// that the same call inserted before it.
TEST_F(MeasureWriterTest, ResultRowsReplaceByMeasureAndRecordId) {
    // Only the first of these rows matches both keys of a new record and is replaced. The second
    // has another MeasureID and the third a RecordID that isn't in the list, so 20 and 30 must
    // survive.
    db.Execute("insert into DravABPResult (MeasureID, RecordID, SBP) values (1, 1, 10), (2, 0, 20), (1, 7, 30)");
    BpResultList list = MakeRecords(3);
    // The list now holds RecordIDs 0, 1 and 0. The last record removes the row with 120 that the
    // first one inserted, leaving 199.
    list[2].RecordID = 0;
    list[2].SBP = 199;
    EXPECT_EQ(1, WriteResultRows(list, 1, db));
    db.Close();
    EXPECT_EQ("1|0|199\n1|1|121\n1|7|30\n2|0|20\n",
              Sql(file, "select MeasureID, RecordID, SBP from DravABPResult order by MeasureID, RecordID"));
}

// This 0 is what makes WriteRecordFile report 1 for an empty list, after the patient and measure
// rows have already been committed.
TEST_F(MeasureWriterTest, ResultWriterRefusesAnEmptyList) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, WriteResultRows(BpResultList(), 1, db));
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
}

}  // namespace
