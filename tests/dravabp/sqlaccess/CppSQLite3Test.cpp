// The SQL access layer: exception texts, connection, cursor and statement.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "dravabp/sqlaccess/CppSQLite3.h"
#include "dravabp/sqlaccess/SqlHardening.h"
#include "support/FaultVfs.h"
#include "support/ScratchFolder.h"
#include "support/ToolRun.h"

namespace {

// Runs f and returns the exception it throws (code -1 and "" when none).
template <typename F>
std::pair<int, std::string> Thrown(F f) {
    // Only the layer's own exception is caught; any other escapes and fails the test. The message
    // is copied into the returned string, because the exception and its text are gone once the
    // handler ends.
    try {
        f();
    } catch (const drav::sqlaccess::CppSQLite3Exception& e) {
        return {e.Code(), e.Message()};
    }
    // The code cannot be 0 here, because the layer does throw with SQLITE_OK when a statement
    // yields a row, and the two outcomes must stay distinct.
    return {-1, ""};
}

// Puts a step limit in force for one scope and the default back afterwards.
class StepLimitGuard {
public:
    // The limit is set through a free function and not on a connection, so without the guard it
    // would carry over into later tests.
    explicit StepLimitGuard(int64_t steps) { drav::sqlaccess::SetStatementStepLimit(steps); }
    ~StepLimitGuard() { drav::sqlaccess::SetStatementStepLimit(0); }
    // A copy would put the default back when it is destroyed, while the first guard is still meant
    // to hold.
    StepLimitGuard(const StepLimitGuard&) = delete;
    StepLimitGuard& operator=(const StepLimitGuard&) = delete;
};

// These four pairs are failures the layer reports under its own code 1000 instead of an engine
// code. They are compared whole, so a changed wording fails as well as a changed code.
const std::pair<int, std::string> kNotOpen{drav::sqlaccess::CPPSQLITE_ERROR,
                                           "CPPSQLITE_ERROR[1000]: Database not open"};
const std::pair<int, std::string> kNoStatement{drav::sqlaccess::CPPSQLITE_ERROR,
                                                "CPPSQLITE_ERROR[1000]: Null Virtual Machine pointer"};
const std::pair<int, std::string> kBadName{drav::sqlaccess::CPPSQLITE_ERROR,
                                            "CPPSQLITE_ERROR[1000]: Invalid field name requested"};
const std::pair<int, std::string> kBadIndex{drav::sqlaccess::CPPSQLITE_ERROR,
                                             "CPPSQLITE_ERROR[1000]: Invalid field index requested"};

class SqlLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT here keeps the test body from running without a folder.
        ASSERT_FALSE(scratch.Path().empty());
        path = scratch.File("test.db");
        db.Open(path.c_str());
        // The declared types convert on insert: a number put into b becomes text and an integer
        // put into c becomes a real.
        db.Execute("create table t (a INTEGER, b TEXT, c REAL, d BLOB)");
    }

    ScratchFolder scratch;
    std::string path;
    // Declared last and so destroyed first, before the folder that holds its file. Cursors and
    // statements local to a test body are gone earlier still.
    drav::sqlaccess::CppSQLite3DB db;
};

// Codes without a name in the layer's table keep their number under UNKNOWN_ERROR, among them 26
// and the extended code 266, which is not reduced to its primary code 10. A null message gives an
// empty text after the colon.
TEST(SqlExceptionTest, TextHasCodeNameCodeAndMessage) {
    struct Case {
        int code;
        const char* message;
        const char* text;
    } cases[] = {
        {0, "fine", "SQLITE_OK[0]: fine"},
        {1, "no such table: x", "SQLITE_ERROR[1]: no such table: x"},
        {5, "database is locked", "SQLITE_BUSY[5]: database is locked"},
        {8, nullptr, "SQLITE_READONLY[8]: "},
        {25, "m", "SQLITE_RANGE[25]: m"},
        {26, "file is not a database", "UNKNOWN_ERROR[26]: file is not a database"},
        {100, "", "SQLITE_ROW[100]: "},
        {101, "", "SQLITE_DONE[101]: "},
        {266, "disk I/O error", "UNKNOWN_ERROR[266]: disk I/O error"},
        {-1, "", "UNKNOWN_ERROR[-1]: "},
        {1000, "Database not open", "CPPSQLITE_ERROR[1000]: Database not open"},
    };
    for (const Case& c : cases) {
        drav::sqlaccess::CppSQLite3Exception e(c.code, c.message);
        EXPECT_EQ(c.code, e.Code());
        EXPECT_STREQ(c.text, e.Message()) << c.code;
    }
}

TEST(SqlExceptionTest, CopyOwnsItsTextAndOwnedMessageIsFreed) {
    // Passing true hands this buffer to the exception, so the test does not free it. It has to
    // come from SQLite's allocator, as sqlite3_mprintf's result does.
    char* engineMessage = sqlite3_mprintf("%s", "near \"x\": syntax error");
    drav::sqlaccess::CppSQLite3Exception* original = new drav::sqlaccess::CppSQLite3Exception(1, engineMessage, true);
    drav::sqlaccess::CppSQLite3Exception copy(*original);
    delete original;  // the copy's text must survive (ASan checks the free too)
    EXPECT_STREQ("SQLITE_ERROR[1]: near \"x\": syntax error", copy.Message());
    EXPECT_EQ(1, copy.Code());
}

// A connection that was never opened refuses work with the layer's own error, while closing it is
// allowed and does nothing visible.
TEST(SqlConnectionTest, ClosedConnectionRefusesWork) {
    drav::sqlaccess::CppSQLite3DB db;
    EXPECT_EQ(kNotOpen, Thrown([&] { db.Execute("select 1"); }));
    EXPECT_EQ(kNotOpen, Thrown([&] { db.RunQuery("select 1"); }));
    EXPECT_EQ(kNotOpen, Thrown([&] { db.Prepare("select 1"); }));
    EXPECT_NO_THROW(db.Close());
}

TEST(SqlConnectionTest, OpenCreatesMissingFile) {
    ScratchFolder scratch;
    std::string path = scratch.File("new.db");
    drav::sqlaccess::CppSQLite3DB db;
    db.Open(path.c_str());
    // No statement has run yet, so opening alone must create the file.
    EXPECT_TRUE(std::filesystem::exists(path));
    db.Close();
    EXPECT_FALSE(db.IsOpen());
}

TEST(SqlConnectionTest, OpenFailureThrowsEngineCodeAndStaysClosable) {
    ScratchFolder scratch;
    // The parent folder does not exist, and opening creates neither it nor the file.
    std::string path = scratch.File("missing-folder/x.db");
    drav::sqlaccess::CppSQLite3DB db;
    auto thrown = Thrown([&] { db.Open(path.c_str()); });
    EXPECT_EQ(SQLITE_CANTOPEN, thrown.first);
    EXPECT_EQ("SQLITE_CANTOPEN[14]: unable to open database file", thrown.second);
    EXPECT_NO_THROW(db.Close());
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(SqlConnectionTest, OpenFailureOfFileSystemLayerIsThrown) {
    ScratchFolder scratch;
    std::string path = scratch.File("x.db");
    // Declared before the connection, so it is still there when the connection is destroyed. The
    // path itself is valid, so the failure comes from the injected fault.
    FaultVfs vfs;
    vfs.FailOpen(1);
    drav::sqlaccess::CppSQLite3DB db;
    EXPECT_EQ(SQLITE_CANTOPEN, Thrown([&] { db.Open(path.c_str()); }).first);
    db.Close();
}

// A relative path that looks like a URI names a file of that name.
TEST(SqlConnectionTest, RelativePathIsNeverReadAsUri) {
#ifdef _WIN32
    GTEST_SKIP() << "':' and '?' cannot stand in Windows file names";
#endif
    ScratchFolder scratch;
    std::filesystem::create_directory(scratch.File("file:sub"));
    // Declared after the scratch folder, so it is destroyed before that folder is.
    CurrentFolderGuard inScratch(scratch.Path());
    {
        drav::sqlaccess::CppSQLite3DB plain;
        // This file must exist first: a URI reading of the name opened next would then find it and
        // open it read-only, and the test could tell the difference.
        plain.Open("plain.db");
        plain.Execute("create table x (a)");
    }
    drav::sqlaccess::CppSQLite3DB db;
    db.Open("file:plain.db?mode=ro");
    db.Execute("create table y (a)");  // a read-only URI open would refuse this
    db.Close();
    EXPECT_TRUE(std::filesystem::exists(scratch.File("file:plain.db?mode=ro")));
    // As a URI this would mean sub/inner.db, whose folder does not exist, so the open would fail.
    // As a plain name it lies in the folder created above.
    db.Open("file:sub/inner.db");
    db.Close();
    EXPECT_TRUE(std::filesystem::exists(scratch.File("file:sub/inner.db")));
}

// A path longer than 256 bytes reaches the engine whole.
TEST(SqlConnectionTest, LongPathIsNotCut) {
    ScratchFolder scratch;
    // File systems commonly limit one name to 255 bytes, so the length comes from nesting. The
    // three parts alone make 120 + 1 + 120 + 1 + 103 = 345 bytes.
    std::string folder = scratch.File(std::string(120, 'a'));
    folder += "/" + std::string(120, 'b');
    std::filesystem::create_directories(folder);
    std::string path = folder + "/" + std::string(100, 'c') + ".db";
    ASSERT_GT(path.size(), 300u);
    drav::sqlaccess::CppSQLite3DB db;
    db.Open(path.c_str());
    db.Execute("create table x (a)");
    db.Close();
    EXPECT_TRUE(std::filesystem::exists(path));
    // The shell opens the path on its own and finds the table, so the data really went to the full
    // name.
    EXPECT_EQ("x\n", RunSqliteShell(path, "select name from sqlite_master").output);
}

TEST_F(SqlLayerTest, ExecuteRunsEveryStatementAndCountsTheLastChange) {
    // The result is the count of the last statement, not a sum: the update before it changed two
    // rows, the final insert one.
    EXPECT_EQ(1, db.Execute("insert into t (a) values (1); insert into t (a) values (2); "
                            "update t set b='x'; insert into t (a) values (3);"));
    EXPECT_EQ(2, db.Execute("update t set c=1 where a<3"));
    // No transaction is put around the text, so the insert of 4 is kept when the next statement
    // fails, which makes four rows.
    auto thrown = Thrown([&] { db.Execute("insert into t (a) values (4); insert into nope values (1)"); });
    EXPECT_EQ(SQLITE_ERROR, thrown.first);
    EXPECT_EQ("SQLITE_ERROR[1]: no such table: nope", thrown.second);
    drav::sqlaccess::CppSQLite3Query q = db.RunQuery("select count(*) from t");
    EXPECT_EQ(4, q.IntValue(0));  // the statement before the failure stays
}

TEST_F(SqlLayerTest, QueryWithoutRowsIsAtEndAndGivesDefaults) {
    // With no row to read, getters return the caller's default, whether the column is given by
    // name or by index.
    drav::sqlaccess::CppSQLite3Query q = db.RunQuery("select a, b, c from t");
    EXPECT_TRUE(q.AtEnd());
    EXPECT_EQ(7, q.IntValue("a", 7));
    EXPECT_EQ(-3, q.Int64Value(0, -3));
    EXPECT_DOUBLE_EQ(2.5, q.RealValue("c", 2.5));
    EXPECT_STREQ("none", q.TextValue(1, "none"));
}

TEST_F(SqlLayerTest, GettersConvertValuesAndUseDefaultsForNull) {
    // 9000000000 does not fit 32 bits and checks the 64-bit getter. The text '12' must convert
    // when read as an integer.
    db.Execute("insert into t values (9000000000, '12', 1.75, x'00ff'); insert into t values (NULL, NULL, NULL, NULL)");
    drav::sqlaccess::CppSQLite3Query q = db.RunQuery("select a, b, c, d from t");
    ASSERT_FALSE(q.AtEnd());
    EXPECT_EQ(9000000000LL, q.Int64Value("a"));
    EXPECT_EQ(12, q.IntValue("b"));
    EXPECT_DOUBLE_EQ(1.75, q.RealValue(2));
    EXPECT_STREQ("12", q.TextValue("b"));
    EXPECT_EQ(SQLITE_INTEGER, q.ColumnType(0));
    EXPECT_EQ(SQLITE_BLOB, q.ColumnType(3));
    q.Next();
    ASSERT_FALSE(q.AtEnd());
    EXPECT_EQ(SQLITE_NULL, q.ColumnType(0));
    EXPECT_EQ(-1, q.IntValue("a", -1));
    // Without a default given, NULL text reads as an empty string, not as a null pointer.
    EXPECT_STREQ("", q.TextValue("b"));
    q.Next();
    EXPECT_TRUE(q.AtEnd());
}

TEST_F(SqlLayerTest, ColumnsAreFoundByExactNameAndValidIndex) {
    db.Execute("insert into t (a, b) values (1, 'one')");
    drav::sqlaccess::CppSQLite3Query q = db.RunQuery("select a, b, 2 as a from t");
    EXPECT_EQ(0, q.ColumnIndex("a"));  // the first of two columns named a
    EXPECT_EQ(1, q.IntValue("a"));
    // Lookup is case-sensitive, unlike column names in SQL itself. ColumnIndex answers an unknown
    // or null name with -1, whereas the getters throw.
    EXPECT_EQ(-1, q.ColumnIndex("A"));
    EXPECT_EQ(-1, q.ColumnIndex(nullptr));
    EXPECT_EQ(kBadName, Thrown([&] { q.IntValue("A"); }));
    EXPECT_EQ(kBadName, Thrown([&] { q.TextValue("B"); }));
    EXPECT_EQ(kBadIndex, Thrown([&] { q.ColumnType(-1); }));
    // Three columns make 3 the first index out of range.
    EXPECT_EQ(kBadIndex, Thrown([&] { q.IntValue(3); }));
    EXPECT_EQ(2, q.IntValue(2));
}

TEST_F(SqlLayerTest, FailingStepFinalizesTheCursor) {
    // The smallest 64-bit integer has no positive counterpart, so abs() of it is an error the
    // engine raises only when it computes that row.
    db.Execute("insert into t (a) values (1); insert into t (a) values (-9223372036854775808)");
    drav::sqlaccess::CppSQLite3Query q = db.RunQuery("select abs(a) from t");
    EXPECT_EQ(1, q.IntValue(0));
    auto thrown = Thrown([&] { q.Next(); });
    EXPECT_EQ(SQLITE_ERROR, thrown.first);
    EXPECT_EQ("SQLITE_ERROR[1]: integer overflow", thrown.second);
    // The failed step has already released the statement, so the cursor now answers like one that
    // never had any.
    EXPECT_EQ(kNoStatement, Thrown([&] { q.AtEnd(); }));
    EXPECT_EQ(kNoStatement, Thrown([&] { q.Next(); }));
    EXPECT_NO_THROW(db.Close());  // nothing left unfinalized
}

// RunQuery steps to the first row itself, so an error in that row comes from RunQuery and not from
// a later Next. SQL that does not compile and text holding no statement throw from the same call.
TEST_F(SqlLayerTest, FailingFirstStepThrowsAndLeavesNothingOpen) {
    db.Execute("insert into t (a) values (-9223372036854775808)");
    EXPECT_EQ(SQLITE_ERROR, Thrown([&] { db.RunQuery("select abs(a) from t"); }).first);
    EXPECT_EQ(SQLITE_ERROR, Thrown([&] { db.RunQuery("select nope from t"); }).first);
    EXPECT_EQ(kNoStatement, Thrown([&] { db.RunQuery("-- only a comment"); }));
    EXPECT_NO_THROW(db.Close());
}

TEST_F(SqlLayerTest, AssignedCursorOwnsTheStatement) {
    db.Execute("insert into t (a) values (1); insert into t (a) values (2)");
    drav::sqlaccess::CppSQLite3Query target = db.RunQuery("select 5");
    {
        drav::sqlaccess::CppSQLite3Query source = db.RunQuery("select a from t order by a");
        // Assignment must release the statement of "select 5" and take over the other. The source
        // goes out of scope right after, and its destructor must leave the moved statement alone.
        target = std::move(source);
        EXPECT_EQ(kNoStatement, Thrown([&] { source.AtEnd(); }));
    }
    EXPECT_EQ(1, target.IntValue(0));
    target.Next();
    EXPECT_EQ(2, target.IntValue(0));
    target.Next();
    EXPECT_TRUE(target.AtEnd());
}

TEST_F(SqlLayerTest, CloseWithLiveCursorFailsAndKeepsConnection) {
    // The unreleased cursor keeps a statement open, and the engine will not close a connection
    // that has one.
    drav::sqlaccess::CppSQLite3Query q = db.RunQuery("select 1");
    auto thrown = Thrown([&] { db.Close(); });
    EXPECT_EQ(drav::sqlaccess::CPPSQLITE_ERROR, thrown.first);
    EXPECT_EQ("CPPSQLITE_ERROR[1000]: Unable to close database", thrown.second);
    // A refused close leaves the connection working, so the caller can release the cursor and
    // close again.
    EXPECT_TRUE(db.IsOpen());
    EXPECT_EQ(1, db.Execute("insert into t (a) values (1)"));
    q.Release();
    EXPECT_NO_THROW(db.Close());
    EXPECT_FALSE(db.IsOpen());
}

TEST_F(SqlLayerTest, StatementExecutesAgainWithNewBindings) {
    drav::sqlaccess::CppSQLite3Statement s = db.Prepare("insert into t values (?, ?, ?, ?)");
    // The fourth byte is a zero. SQL's length() counts up to it, as does a C string, hence 3 and
    // "abc" below although eight bytes are bound.
    char name[8] = {'a', 'b', 'c', 0, 'x', 'y', 'z', 'w'};
    unsigned char blob[3] = {1, 0, 2};
    s.BindInt64(1, 1LL << 40);
    s.BindText(2, name, sizeof name);
    s.BindDouble(3, 0.5);
    s.BindBlob(4, blob, sizeof blob);
    blob[0] = 9;  // the engine keeps its own copy
    EXPECT_EQ(1, s.Execute());
    s.BindInt(1, -2);
    // The given length decides, not the terminator: two bytes of "abcdef" store "ab".
    s.BindText(2, "abcdef", 2);
    s.BindNull(4);
    EXPECT_EQ(1, s.Execute());  // the double stays bound
    s.Release();
    // In the second row hex() of NULL is an empty string, so the line ends with the separator.
    EXPECT_EQ("integer|text|3|0.5|blob|010002\ninteger|text|2|0.5|null|\n",
              RunSqliteShell(path, "select typeof(a), typeof(b), length(b), c, typeof(d), hex(d) "
                                   "from t order by rowid").output);
    drav::sqlaccess::CppSQLite3Query q = db.RunQuery("select a, b from t order by rowid");
    EXPECT_EQ(1LL << 40, q.Int64Value(0));
    EXPECT_STREQ("abc", q.TextValue(1));
    q.Next();
    EXPECT_EQ(-2, q.IntValue(0));
    EXPECT_STREQ("ab", q.TextValue(1));
}

// Execute is for statements without rows. A row makes it reset and throw with the reset's code,
// which is SQLITE_OK because nothing went wrong in the engine.
TEST_F(SqlLayerTest, StatementYieldingRowThrowsResetCodeAndStaysUsable) {
    db.Execute("insert into t (a) values (3)");
    drav::sqlaccess::CppSQLite3Statement s = db.Prepare("select a from t");
    auto thrown = Thrown([&] { s.Execute(); });
    EXPECT_EQ(SQLITE_OK, thrown.first);
    EXPECT_EQ("SQLITE_OK[0]: not an error", thrown.second);
    // Code 0 and not -1 shows that the second call threw as well, so the statement ran again.
    EXPECT_EQ(0, Thrown([&] { s.Execute(); }).first);
}

TEST_F(SqlLayerTest, FailedStatementIsResetAndReusable) {
    db.Execute("create table k (id INTEGER PRIMARY KEY)");
    drav::sqlaccess::CppSQLite3Statement s = db.Prepare("insert into k values (?)");
    s.BindInt(1, 1);
    EXPECT_EQ(1, s.Execute());
    // The binding of 1 survives the first run, so running again inserts a duplicate key.
    auto thrown = Thrown([&] { s.Execute(); });
    EXPECT_EQ(SQLITE_CONSTRAINT, thrown.first);
    EXPECT_EQ("SQLITE_CONSTRAINT[19]: UNIQUE constraint failed: k.id", thrown.second);
    // The engine refuses to bind to a statement that is still mid-run, so this works because the
    // failure reset it.
    s.BindInt(1, 2);
    EXPECT_EQ(1, s.Execute());
}

TEST_F(SqlLayerTest, EmptyStatementAndBadParameterIndex) {
    // Preparing empty text succeeds; the missing statement shows when it is used.
    drav::sqlaccess::CppSQLite3Statement empty = db.Prepare("");
    EXPECT_EQ(kNoStatement, Thrown([&] { empty.Execute(); }));
    EXPECT_EQ(kNoStatement, Thrown([&] { empty.BindInt(1, 1); }));
    // A query without a statement is refused before anything is stepped.
    EXPECT_EQ(kNoStatement, Thrown([&] { db.RunQuery("-- nothing"); }));
    drav::sqlaccess::CppSQLite3Statement s = db.Prepare("insert into t (a) values (?)");
    auto thrown = Thrown([&] { s.BindBlob(2, "x", 1); });
    EXPECT_EQ(SQLITE_RANGE, thrown.first);
    EXPECT_EQ("SQLITE_RANGE[25]: Error binding blob param", thrown.second);
    // Parameters count from 1, so 0 is out of range just as 2 is for this single parameter.
    EXPECT_EQ(SQLITE_RANGE, Thrown([&] { s.BindText(0, "x", 1); }).first);
    EXPECT_EQ(SQLITE_ERROR, Thrown([&] { db.Prepare("insert into nope values (1)"); }).first);
}

TEST_F(SqlLayerTest, PrepareKeepsOnlyTheFirstStatement) {
    // The second insert is dropped without an error. Execute on the connection, by contrast, runs
    // each statement of its text.
    drav::sqlaccess::CppSQLite3Statement s = db.Prepare("insert into t (a) values (1); insert into t (a) values (2)");
    EXPECT_EQ(1, s.Execute());
    drav::sqlaccess::CppSQLite3Query q = db.RunQuery("select count(*) from t");
    EXPECT_EQ(1, q.IntValue(0));
}

// A lock held by another connection makes statements wait, then fail busy.
TEST_F(SqlLayerTest, BusyWaitEndsWithBusyFailure) {
    drav::sqlaccess::CppSQLite3DB other;
    other.Open(path.c_str());
    // An exclusive transaction takes its lock at once, without a write, so the insert meets it
    // straight away.
    other.Execute("begin exclusive transaction;");
    // A short wait keeps the test quick, since the lock is not released while the insert waits.
    db.SetBusyWait(1);
    auto thrown = Thrown([&] { db.Execute("insert into t (a) values (1)"); });
    EXPECT_EQ(SQLITE_BUSY, thrown.first);
    EXPECT_EQ("SQLITE_BUSY[5]: database is locked", thrown.second);
    other.Execute("rollback transaction;");
}

// The connection does not trust the file: triggers do not fire, views are
// refused, values stay below the length limit and a statement that steps far
// too long is ended with a clear error.
TEST_F(SqlLayerTest, ConnectionIsHardenedAgainstHostileFiles) {
    db.Execute("create table log (n INTEGER); create trigger t_log after insert on t begin "
               "insert into log values (1); end");
    db.Execute("insert into t (a) values (1)");
    // The default of -1 keeps a missing row from passing as a count of 0.
    EXPECT_EQ(0, db.RunQuery("select count(*) from log").IntValue(0, -1));

    // Creating the view is accepted; reading from it is refused.
    db.Execute("create view v as select a from t");
    EXPECT_EQ(SQLITE_ERROR, Thrown([&] { db.RunQuery("select * from v"); }).first);

    // The limit itself is still allowed and one byte more is not. length() keeps the large value
    // from being handed out as a result.
    EXPECT_EQ(drav::sqlaccess::kMaxValueBytes,
              db.RunQuery(("select length(zeroblob(" + std::to_string(drav::sqlaccess::kMaxValueBytes) + "))").c_str())
                  .IntValue(0, 0));
    EXPECT_EQ(SQLITE_TOOBIG, Thrown([&] {
                  db.RunQuery(("select zeroblob(" + std::to_string(drav::sqlaccess::kMaxValueBytes + 1) + ")").c_str());
              }).first);
    EXPECT_EQ(SQLITE_TOOBIG, Thrown([&] { db.RunQuery("select replicate('x', 2000000000)"); }).first);

    // The recursion has no end condition, and count(*) delivers nothing until its input ends, so
    // RunQuery would never get its first row without the limit.
    const char* endless = "with recursive c(x) as (select 1 union all select x + 1 from c) select count(*) from c";
    const std::pair<int, std::string> stopped{
        SQLITE_INTERRUPT, std::string("SQLITE_INTERRUPT[9]: ") + drav::sqlaccess::kStatementStoppedText};
    // The guard holds to the end of the test, so the inserts below also run under the lowered
    // limit.
    StepLimitGuard limit(200000);
    EXPECT_EQ(stopped, Thrown([&] { db.RunQuery(endless); }));
    EXPECT_EQ(stopped, Thrown([&] { db.Execute(endless); }));
    // Statements within the limit are not touched, also when reused.
    db.Execute("begin");
    drav::sqlaccess::CppSQLite3Statement insert = db.Prepare("insert into log values (?)");
    for (int i = 0; i < 2000; ++i) {
        insert.BindInt(1, i);
        insert.Execute();
    }
    db.Execute("commit");
    // The table was empty before the loop because the trigger never fired, so the count is exactly
    // that of the inserts.
    EXPECT_EQ(2000, db.RunQuery("select count(*) from log").IntValue(0, 0));
}

}  // namespace
