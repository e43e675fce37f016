// Schema of the record file; creation and upgrade on opening.
#include "dravabp/recorddb/RecordSchema.h"

#include <sqlite3.h>

#include "dravabp/platform/FileSystem.h"
#include "dravabp/recorddb/RecordSql.h"
#include "dravabp/sqlaccess/HotJournal.h"
#include "dravabp/sqlaccess/SqlPath.h"

namespace drav {

namespace {

// ON CONFLICT ROLLBACK makes SQLite itself roll back the open transaction when a key is duplicated
// or null. The later rollback by RunInTransaction then finds none open, which RollbackQuietly
// tolerates.
#define RECORD_KEY \
    "INTEGER NOT NULL ON CONFLICT ROLLBACK PRIMARY KEY ON CONFLICT ROLLBACK UNIQUE ON CONFLICT ROLLBACK"

// Version is the key, so there can be only one row with Version 0, the row that ReadPatientRows
// selects.
const char kPatientTable[] =
    "create table [DravPatientTable] ([Version] " RECORD_KEY ", [RecordID] VARCHAR NOT NULL, "
    "[PatientID] VARCHAR, [ExamID] VARCHAR, [ExtraID] VARCHAR, [PatientName] VARCHAR, "
    "[BirthDate] INTEGER, [Sex] INTEGER, [Height] REAL, [Weight] REAL, [Smoker] INTEGER, "
    "[Phone] VARCHAR, [MobilePhone] VARCHAR, [Email] VARCHAR, [Address] VARCHAR, "
    "[MedicareID] VARCHAR, [InsureID] VARCHAR, [Remarks] VARCHAR, [Reserve1] VARCHAR, "
    "[Reserve2] VARCHAR, [Reserve3] VARCHAR, [Reserve4] VARCHAR)";

// This table has no key, so the schema would accept several rows. WritePatientRows empties it
// before inserting, and ReadPatientRows uses just the first row.
const char kPatientTableEx[] =
    "create table [DravPatientTableEx] ([RecordID] VARCHAR NOT NULL, [ReqID] VARCHAR, "
    "[CustomField0] VARCHAR, [CustomField1] VARCHAR, [CustomField2] VARCHAR, "
    "[CustomField3] VARCHAR, [CustomField4] VARCHAR, [CustomField5] VARCHAR, "
    "[CustomField6] VARCHAR, [CustomField7] VARCHAR, [CustomField8] VARCHAR, "
    "[CustomField9] VARCHAR, [CustomField10] VARCHAR, [CustomField11] VARCHAR)";

// Created only together with the whole schema; kNewerTables has no entry for it, so an existing
// file that lacks it is not given one.
const char kBpLimits[] =
    "create table [DravBPLimits] ([Aver_Day_0] INTEGER, [Aver_Day_1] INTEGER, "
    "[Aver_Night_0] INTEGER, [Aver_Night_1] INTEGER, [Aver_Total_0] INTEGER, "
    "[Aver_Total_1] INTEGER, [Single_Day_0] INTEGER, [Single_Day_1] INTEGER, "
    "[Single_Night_0] INTEGER, [Single_Night_1] INTEGER, [Office_Measure_0] INTEGER, "
    "[Office_Measure_1] INTEGER, [Self_Measure_0] INTEGER, [Self_Measure_1] INTEGER, "
    "[Dip_Inverted] INTEGER, [Dip_NonDipper] INTEGER, [Dip_Normal] INTEGER)";

const char kBpLimits0[] =
    "create table [DravBPLimits0] ([ValidRate] INTEGER, [HighRate] INTEGER, [ASSI] REAL, "
    "[Reversed0] INTEGER, [Reversed1] INTEGER, [Reversed2] INTEGER, [Reversed3] INTEGER, "
    "[Reversed4] BLOB)";

// The column names are also the names ReadMeasureFields asks for, and the insert statement in the
// writers lists them again. A renamed column has to change in all three places.
const char kMeasureTable[] =
    "create table [DravMeasureTable] ([MeasureID] " RECORD_KEY ", [MeasureLen] INTEGER, "
    "[MeasureStartTime] INTEGER, [MeasureEndTime] INTEGER, [RecordLen] INTEGER, "
    "[RecordStartTime] INTEGER, [RecordEndTime] INTEGER, [DeviceTime] INTEGER, "
    "[DayStart] INTEGER, [DayEnd] INTEGER, [DeviceVer] VARCHAR, [DeviceSN] VARCHAR, "
    "[DoctorName] VARCHAR, [Reports] VARCHAR, [Reserve1] VARCHAR, [Reserve2] VARCHAR, "
    "[Reserve3] VARCHAR, [Reserve4] VARCHAR)";

// Holds the binary part of a recording. The writer stores it under the same MeasureID and
// DeviceTime as the row in DravMeasureTable.
const char kMeasureTable0[] =
    "create table [DravMeasureTable0] ([MeasureID] " RECORD_KEY ", [DeviceTime] INTEGER, "
    "[SysInfo] BLOB, [Reversed1] BLOB, [Reversed2] BLOB, [Reversed3] BLOB, [Reversed4] BLOB)";

const char kVerifyInfo[] =
    "create table [DravVerifyInfo] ([MeasureID] " RECORD_KEY ", [DeviceTime] INTEGER, "
    "[VerifyStatus] INTEGER, [OperatorInfo] BLOB, [AnalystInfo] BLOB, [VerifierInfo] BLOB, "
    "[SenderInfo] BLOB, [OpImage] BLOB, [AnalystImage] BLOB, [VerifierImage] BLOB, "
    "[SenderImage] BLOB)";

// One column list serves both result tables, which keeps them identical. Neither has a key, so the
// schema does not prevent two rows with the same MeasureID and RecordID; WriteResultRows deletes
// the old row first.
#define RESULT_COLUMNS                                                                          \
    "([MeasureID] INTEGER, [RecordID] INTEGER, [MeasureTime] INTEGER, [Code] INTEGER, "       \
    "[PageCnt] INTEGER, [Voltage] INTEGER, [Quality] INTEGER, [SBP] INTEGER, [MBP] INTEGER, " \
    "[DBP] INTEGER, [PR] INTEGER, [IsExclude] INTEGER, [Reserved] INTEGER, "                  \
    "[Activity] VARCHAR, [PageInfo] BLOB, [Data] BLOB)"

const char kResultTable[] = "create table [DravABPResult] " RESULT_COLUMNS;
// Not part of kNewFileTables: a new file starts without this table and gains it through
// AddNewerTables when it is opened again and can be written.
const char kResultTable0[] = "create table [DravABPResult0] " RESULT_COLUMNS;

const char kMedication[] =
    "create table [Medication] ([MeasureID] INTEGER, [StartTime] INTEGER, [EndTime] INTEGER, "
    "[MedicalName] VARCHAR, [Dose] VARCHAR, [Description] VARCHAR, [Remarks] VARCHAR)";

const char kActivity[] = "create table [Activity] ([Name] VARCHAR, [Description] VARCHAR)";

const char kReports[] = "create table [Reports] ([Header] INTEGER, [Order] VARCHAR)";

#undef RESULT_COLUMNS
#undef RECORD_KEY


}  // namespace

// The header declares this array extern, which gives the const array external linkage. Here its
// size is known, so CreateSchema can loop over it directly; code that sees only the header needs
// kNewFileTableCount.
const char* const kNewFileTables[] = {
    kPatientTable, kPatientTableEx, kBpLimits, kBpLimits0, kMeasureTable, kMeasureTable0,
    kVerifyInfo,   kResultTable,    kMedication, kActivity, kReports,
};
const size_t kNewFileTableCount = sizeof kNewFileTables / sizeof kNewFileTables[0];

namespace {

// The newer tables an existing file is given when it lacks them.
struct NewerTable {
    // Must count exactly the table that createSql creates. With a different name the check would
    // miss an existing table, and the create statement would then fail on it.
    const char* countSql;
    const char* createSql;
};
// A table added to the schema later needs an entry here to reach existing files, and one in
// kNewFileTables to be part of a new file from the start.
const NewerTable kNewerTables[] = {
    {"SELECT count(*) FROM sqlite_master WHERE type='table' AND name='DravBPLimits0'", kBpLimits0},
    {"SELECT count(*) FROM sqlite_master WHERE type='table' AND name='DravMeasureTable0'", kMeasureTable0},
    {"SELECT count(*) FROM sqlite_master WHERE type='table' AND name='DravVerifyInfo'", kVerifyInfo},
    {"SELECT count(*) FROM sqlite_master WHERE type='table' AND name='DravABPResult0'", kResultTable0},
    {"SELECT count(*) FROM sqlite_master WHERE type='table' AND name='DravPatientTableEx'", kPatientTableEx},
};

// The first column of the query's first row as an integer, NULL or no row as 0.
int CountOf(sqlaccess::CppSQLite3DB& db, const char* sql) {
    sqlaccess::CppSQLite3Query query = db.RunQuery(sql);
    return query.AtEnd() ? 0 : query.IntValue(0, 0);
}

bool HasNoTable(sqlaccess::CppSQLite3DB& db) {
    return CountOf(db, "SELECT count(*) FROM sqlite_master WHERE type='table'") == 0;
}

// True when the file holds the two tables the summary reads.
bool IsRecordFile(sqlaccess::CppSQLite3DB& db) {
    return CountOf(db,
                   "SELECT count(*) FROM sqlite_master WHERE type='table' AND "
                   "name IN ('DravPatientTable','DravMeasureTable')") == 2;
}

// True when the schema holds what no record file of the library has:
// triggers, views, virtual tables (whose module, not the file, answers a
// read: an fts5 or rtree table can stand where a record table should be), or
// tables with generated columns (whose expressions the engine would evaluate
// on every read).
bool HasForeignSchema(sqlaccess::CppSQLite3DB& db) {
    return CountOf(db, "SELECT count(*) FROM sqlite_master WHERE type IN ('trigger','view')") != 0 ||
           CountOf(db, "SELECT count(*) FROM pragma_table_list WHERE type='virtual'") != 0 ||
           CountOf(db,
                   "SELECT count(*) FROM sqlite_master AS m, pragma_table_xinfo(m.name) AS c "
                   "WHERE m.type='table' AND c.hidden IN (2,3)") != 0;
}

// Creates the eleven tables in one transaction; false (after the rollback)
// when any statement failed.
bool CreateSchema(sqlaccess::CppSQLite3DB& db) {
    return RunInTransaction(db, [&db] {
        for (const char* sql : kNewFileTables) db.Execute(sql);
    });
}

// Adds the newer tables the file lacks, each committing by itself.
void AddNewerTables(sqlaccess::CppSQLite3DB& db) {
    for (const NewerTable& table : kNewerTables) {
        if (CountOf(db, table.countSql) == 0) db.Execute(table.createSql);
    }
}

// The summary: the file read as it is, through a connection that cannot
// write it.
int OpenForSummary(const std::string& path, sqlaccess::CppSQLite3DB& connection) {
    try {
        connection.OpenReadOnly(path.c_str());
        if (HasForeignSchema(connection) || !IsRecordFile(connection)) {
            CloseQuietly(connection);
            return RecordOpenFailed;
        }
        return RecordOpenOk;
    } catch (const sqlaccess::CppSQLite3Exception& e) {
        ReportSqlError(e);
        CloseQuietly(connection);
        return RecordOpenFailed;
    }
}

int OpenForWriting(const std::string& path, sqlaccess::CppSQLite3DB& connection) {
    try {
        connection.Open(path.c_str());
        if (HasForeignSchema(connection)) {
            CloseQuietly(connection);
            return RecordOpenForeign;
        }
        if (HasNoTable(connection)) {
            // A database without tables (a zero-byte file, or one whose schema
            // transaction failed earlier) is given the whole schema.
            if (CreateSchema(connection)) return RecordOpenOk;
            CloseQuietly(connection);
            return RecordOpenMissing;
        }
        AddNewerTables(connection);
        return RecordOpenOk;
    } catch (const sqlaccess::CppSQLite3Exception& e) {
        ReportSqlError(e);
        CloseQuietly(connection);
        return RecordOpenFailed;
    }
}

int CreateNewFile(const std::string& path, const std::string& hostPath, sqlaccess::CppSQLite3DB& connection) {
    try {
        connection.Open(path.c_str());
    } catch (const sqlaccess::CppSQLite3Exception& e) {
        ReportSqlError(e);
        CloseQuietly(connection);
        platform::RemoveFile(hostPath);
        return RecordOpenMissing;
    }
    if (CreateSchema(connection)) return RecordOpenOk;
    CloseQuietly(connection);
    platform::RemoveFile(hostPath);
    return RecordOpenMissing;
}

}  // namespace

int OpenRecordFile(const std::string& path, sqlaccess::CppSQLite3DB& connection, int create) {
    if (path.empty()) return RecordOpenMissing;
    std::string hostPath = sqlaccess::EngineFilePath(path.c_str());
    if (platform::PathExists(hostPath)) {
        // A folder, FIFO or device is no record file, and opening one could wait.
        if (!platform::IsRegularFile(hostPath)) return RecordOpenFailed;
        const bool forReading = create == 0;
        if (sqlaccess::CheckRollbackJournal(hostPath) == sqlaccess::JournalCheck::Foreign)
            return forReading ? RecordOpenFailed : RecordOpenJournalRefused;
        return forReading ? OpenForSummary(path, connection) : OpenForWriting(path, connection);
    }
    if (create == 0) return RecordOpenMissing;
    return CreateNewFile(path, hostPath, connection);
}

}  // namespace drav
