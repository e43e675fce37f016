// Opening of record files: creation with the whole schema, upgrade of
// existing files, and the clean-up after failures.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "RecordFixture.h"
#include "dravabp/recorddb/RecordSchema.h"
#include "support/FaultVfs.h"

namespace {

using namespace drav;
using recordtest::ExpectedSchema;
using recordtest::SchemaOf;

class RecordSchemaTest : public ::testing::Test {
protected:
    // Opens path and closes the connection again; the result of the open.
    int OpenAndClose(const std::string& path, int create) {
        sqlaccess::CppSQLite3DB db;
        int rc = OpenRecordFile(path, db, create);
        EXPECT_EQ(rc == 0, db.IsOpen());
        db.Close();
        return rc;
    }

    ScratchFolder scratch;
    std::string file = scratch.File("r.zpk");
};

TEST_F(RecordSchemaTest, NewFileHasElevenTablesAsSpecifiedText) {
    EXPECT_EQ(0, OpenAndClose(file, 1));
    EXPECT_EQ(ExpectedSchema(false), SchemaOf(file));
}

TEST_F(RecordSchemaTest, SecondOpeningAddsOnlyTheTwelfthTable) {
    ASSERT_EQ(0, OpenAndClose(file, 1));
    EXPECT_EQ(0, OpenAndClose(file, 1));
    EXPECT_EQ(ExpectedSchema(true), SchemaOf(file));
}

TEST_F(RecordSchemaTest, FileWithAllTwelveTablesIsNotChanged) {
    ASSERT_EQ(0, OpenAndClose(file, 1));
    ASSERT_EQ(0, OpenAndClose(file, 1));
    std::string before = recordtest::FileBytes(file);
    EXPECT_EQ(0, OpenAndClose(file, 1));
    EXPECT_EQ(0, OpenAndClose(file, 0));
    EXPECT_EQ(before, recordtest::FileBytes(file));
}

// The writer upgrades an older file; the summary reads it as it is.
TEST_F(RecordSchemaTest, OlderFileGainsTheNewerTables) {
    RunSqliteShell(file, "CREATE TABLE [DravPatientTable] ([Version] INTEGER); "
                         "CREATE TABLE [DravMeasureTable] ([MeasureID] INTEGER); "
                         "CREATE TABLE [DravVerifyInfo] ([MeasureID] INTEGER)");
    const std::string older = recordtest::FileBytes(file);
    EXPECT_EQ(0, OpenAndClose(file, 0));
    EXPECT_EQ(older, recordtest::FileBytes(file));
    EXPECT_EQ(0, OpenAndClose(file, 1));
    EXPECT_EQ("DravABPResult0\nDravBPLimits0\nDravMeasureTable\nDravMeasureTable0\n"
              "DravPatientTable\nDravPatientTableEx\nDravVerifyInfo\n",
              RunSqliteShell(file, "select name from sqlite_master where type='table' order by name").output);
    // The table that was there keeps its own definition.
    EXPECT_EQ("CREATE TABLE [DravVerifyInfo] ([MeasureID] INTEGER)\n",
              RunSqliteShell(file, "select sql from sqlite_master where name='DravVerifyInfo'").output);
}

// An empty database is taken as a new file by the writer.
TEST_F(RecordSchemaTest, ZeroByteFileGetsTheWholeSchema) {
    scratch.Write("r.zpk", "");
    EXPECT_EQ(0, OpenAndClose(file, 1));
    EXPECT_EQ(ExpectedSchema(false), SchemaOf(file));
}

TEST_F(RecordSchemaTest, TextFileIsRefusedAndLeftAlone) {
    scratch.Write("r.zpk", "not a database, just some text that is long enough\n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(5, OpenAndClose(file, 1));
    EXPECT_EQ("UNKNOWN_ERROR[26]: file is not a database\n", testing::internal::GetCapturedStdout());
    EXPECT_EQ("not a database, just some text that is long enough\n", recordtest::FileBytes(file));
}

TEST_F(RecordSchemaTest, MissingFolderAndMissingFileWithoutCreate) {
    std::string inMissing = scratch.File("missing/r.zpk");
    testing::internal::CaptureStdout();
    EXPECT_EQ(1, OpenAndClose(inMissing, 1));
    EXPECT_EQ("SQLITE_CANTOPEN[14]: unable to open database file\n", testing::internal::GetCapturedStdout());
    EXPECT_FALSE(std::filesystem::exists(scratch.File("missing")));
    EXPECT_EQ(1, OpenAndClose(file, 0));
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(1, OpenAndClose("", 1));
}

// A failed schema transaction leaves no file behind, wherever it fails.
TEST_F(RecordSchemaTest, FailedSchemaTransactionRemovesTheNewFile) {
    struct Fault {
        const char* what;
        void (FaultVfs::*arm)(int);
        int nth;
    } faults[] = {
        {"journal open", &FaultVfs::FailOpen, 2},
        {"first write", &FaultVfs::FailWrite, 1},
        {"last write", &FaultVfs::FailWrite, 0},
        {"journal sync", &FaultVfs::FailSync, 1},
        {"database sync", &FaultVfs::FailSync, 2},
    };
    // How many writes a clean creation makes, for the last-write case.
    int writes;
    {
        FaultVfs vfs;
        ASSERT_EQ(0, OpenAndClose(scratch.File("count.zpk"), 1));
        writes = vfs.Writes();
    }
    for (const Fault& f : faults) {
        FaultVfs vfs;
        (vfs.*f.arm)(f.nth ? f.nth : writes);
        testing::internal::CaptureStdout();
        EXPECT_EQ(1, OpenAndClose(file, 1)) << f.what;
        std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(vfs.Fired()) << f.what;
        EXPECT_NE(std::string::npos, printed.find("SQLITE_")) << f.what << ": " << printed;
        EXPECT_FALSE(std::filesystem::exists(file)) << f.what;
        EXPECT_FALSE(std::filesystem::exists(file + "-journal")) << f.what;
    }
}

TEST_F(RecordSchemaTest, FailedOpeningOfNewFileLeavesNoFile) {
    FaultVfs vfs;
    vfs.FailOpen(1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(1, OpenAndClose(file, 1));
    EXPECT_EQ("SQLITE_CANTOPEN[14]: unable to open database file\n", testing::internal::GetCapturedStdout());
    EXPECT_FALSE(std::filesystem::exists(file));
}

// A failed upgrade closes the connection; tables added before stay.
TEST_F(RecordSchemaTest, FailedUpgradeOfExistingFileReturnsFive) {
    RunSqliteShell(file, "CREATE TABLE [DravPatientTable] ([Version] INTEGER); "
                         "CREATE TABLE [DravMeasureTable] ([MeasureID] INTEGER)");
    // Syncs of one create statement, counted on a copy: five statements run.
    std::filesystem::copy_file(file, scratch.File("copy.zpk"));
    int syncsPerCreate;
    {
        FaultVfs vfs;
        ASSERT_EQ(0, OpenAndClose(scratch.File("copy.zpk"), 1));
        syncsPerCreate = vfs.Syncs() / 5;
        ASSERT_GT(syncsPerCreate, 0);
    }
    {
        FaultVfs vfs;
        vfs.FailSync(syncsPerCreate + 1);  // in the second create statement's commit
        testing::internal::CaptureStdout();
        EXPECT_EQ(5, OpenAndClose(file, 1));
        EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find("SQLITE_IOERR[10]"));
    }
    EXPECT_EQ("DravBPLimits0\nDravMeasureTable\nDravPatientTable\n",
              RunSqliteShell(file, "select name from sqlite_master where type='table' order by name").output);
}

// A database left without tables (by an older failure) is given the schema.
TEST_F(RecordSchemaTest, ExistingDatabaseWithoutTablesIsTreatedAsNew) {
    RunSqliteShell(file, "create table x (a); drop table x");
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(0, OpenAndClose(file, 1));
    EXPECT_EQ(ExpectedSchema(false), SchemaOf(file));
}

// Files that carry work of their own (an expression the engine evaluates on
// every read, a trigger on every insert) are not record files the library
// wrote: the writer refuses them with 6, the summary with 5, and neither
// changes a byte. An expensive expression would otherwise hang the read.
TEST_F(RecordSchemaTest, FilesWithTriggersViewsOrGeneratedColumnsAreRefusedUntouched) {
    struct Case { const char* what; const char* sql; };
    const Case cases[] = {
        {"virtual generated column",
         "alter table DravPatientTable add column Cost generated always as "
         "(length(hex(zeroblob(1000000)))) virtual"},
        {"stored generated column", "create table Extra (a integer, b integer generated always as (a * 2) stored)"},
        {"endless trigger",
         "create trigger Endless after insert on DravABPResult begin select count(*) from "
         "(with recursive c(x) as (select 1 union all select x + 1 from c) select x from c); end"},
        {"allocating trigger",
         "create trigger Big after insert on DravPatientTable begin select replicate('x', 2000000000); end"},
        {"view", "create view Everything as select * from DravABPResult"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(file);
        ASSERT_EQ(0, OpenAndClose(file, 1));
        RunSqliteShell(file, c.sql);
        std::string before = recordtest::FileBytes(file);
        EXPECT_EQ(RecordOpenForeign, OpenAndClose(file, 1));
        EXPECT_EQ(RecordOpenFailed, OpenAndClose(file, 0));
        EXPECT_EQ(before, recordtest::FileBytes(file));
    }
}

}  // namespace
