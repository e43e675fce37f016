// Writers of the patient, measure and result tables of the record file.
// Every value is bound as a parameter; statement texts are fixed.
#include "dravabp/recorddb/RecordWriters.h"

#include <sqlite3.h>

#include <climits>
#include <cstring>
#include <unordered_set>

#include "dravabp/device/RecorderBlocks.h"
#include "dravabp/recorddb/RecordSql.h"

namespace drav {

// The column order here fixes the parameter numbers in InsertPatient: Version is 1 and Reserve4 is
// 22. Adding or moving a column means renumbering the binds there. The other insert statements are
// tied to their binding functions in the same way.
const char kInsertPatient[] =
    "insert into DravPatientTable (Version, RecordID, PatientID, ExamID, ExtraID, PatientName, "
    "BirthDate, Sex, Height, Weight, Smoker, Phone, MobilePhone, Email, Address, MedicareID, "
    "InsureID, Remarks, Reserve1, Reserve2, Reserve3, Reserve4) "
    "values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";

const char kInsertPatientEx[] =
    "insert into DravPatientTableEx (RecordID, ReqID, CustomField0, CustomField1, CustomField2, "
    "CustomField3, CustomField4, CustomField5, CustomField6, CustomField7, CustomField8, "
    "CustomField9, CustomField10, CustomField11) values (?,?,?,?,?,?,?,?,?,?,?,?,?,?)";

const char kInsertMeasure[] =
    "insert into DravMeasureTable (MeasureID, MeasureLen, MeasureStartTime, MeasureEndTime, "
    "RecordLen, RecordStartTime, RecordEndTime, DeviceTime, DayStart, DayEnd, DeviceVer, "
    "DeviceSN, DoctorName, Reports, Reserve1, Reserve2, Reserve3, Reserve4) "
    "values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";

const char kInsertMeasure0[] =
    "insert into DravMeasureTable0 (MeasureID, DeviceTime, SysInfo, Reversed1, Reversed2, "
    "Reversed3, Reversed4) values (?,?,?,?,?,?,?)";

const char kDeletePatient[] = "delete from DravPatientTable";
const char kDeletePatientEx[] = "delete from DravPatientTableEx";
// ChooseMeasureId reads these columns by name, so their order in the table does not matter.
const char kSelectMeasures[] = "select * from DravMeasureTable";
// Rows are matched by DeviceTime rather than MeasureID, so a recording that is read out again
// replaces its own header whatever number it carries.
const char kDeleteMeasure[] = "delete from DravMeasureTable where DeviceTime=?";
const char kDeleteMeasure0[] = "delete from DravMeasureTable0 where DeviceTime=?";
// StoredRecordIds reads these two columns by position, MeasureID as 0 and RecordID as 1, so their
// order must stay.
const char kSelectResultIds[] = "select MeasureID, RecordID from DravABPResult";
const char kDeleteResult[] = "delete from DravABPResult where MeasureID=? and RecordID=?";

const char kInsertResult[] =
    "insert into DravABPResult (MeasureID, RecordID, MeasureTime, Code, PageCnt, Voltage, "
    "Quality, SBP, MBP, DBP, PR, IsExclude, Reserved, Activity, PageInfo, Data) "
    "values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";

namespace {

// The DravPatientTable row of the patient (Version 0).
void InsertPatient(sqlaccess::CppSQLite3DB& db, const PatientRecord& p) {
    sqlaccess::CppSQLite3Statement statement = db.Prepare(kInsertPatient);
    statement.BindInt(1, 0);
    BindTextField(statement, 2, p.RecordID);
    BindTextField(statement, 3, p.PatientID);
    BindTextField(statement, 4, p.ExamID);
    BindTextField(statement, 5, p.ExtraID);
    BindTextField(statement, 6, p.PatientName);
    statement.BindInt64(7, p.BirthDate);
    statement.BindInt(8, p.Sex);
    statement.BindDouble(9, p.Height);
    statement.BindDouble(10, p.Weight);
    statement.BindInt(11, p.Smoker);
    BindTextField(statement, 12, p.Phone);
    BindTextField(statement, 13, p.MobilePhone);
    BindTextField(statement, 14, p.Email);
    BindTextField(statement, 15, p.Address);
    BindTextField(statement, 16, p.MedicareID);
    BindTextField(statement, 17, p.InsureID);
    BindTextField(statement, 18, p.Remarks);
    BindTextField(statement, 19, p.Reserve1);
    BindTextField(statement, 20, p.Reserve2);
    BindTextField(statement, 21, p.Reserve3);
    BindTextField(statement, 22, p.Reserve4);
    statement.Execute();
}

// The DravPatientTableEx row of the patient.
void InsertPatientEx(sqlaccess::CppSQLite3DB& db, const PatientRecord& p) {
    sqlaccess::CppSQLite3Statement statement = db.Prepare(kInsertPatientEx);
    BindTextField(statement, 1, p.RecordID);
    BindTextField(statement, 2, p.ReqID);
    BindTextField(statement, 3, p.CustomField0);
    BindTextField(statement, 4, p.CustomField1);
    BindTextField(statement, 5, p.CustomField2);
    BindTextField(statement, 6, p.CustomField3);
    BindTextField(statement, 7, p.CustomField4);
    BindTextField(statement, 8, p.CustomField5);
    BindTextField(statement, 9, p.CustomField6);
    BindTextField(statement, 10, p.CustomField7);
    BindTextField(statement, 11, p.CustomField8);
    BindTextField(statement, 12, p.CustomField9);
    BindTextField(statement, 13, p.CustomField10);
    BindTextField(statement, 14, p.CustomField11);
    statement.Execute();
}

// Deletes the rows of a table whose DeviceTime equals the given value.
void DeleteByDeviceTime(sqlaccess::CppSQLite3DB& db, const char* sql, int64_t deviceTime) {
    sqlaccess::CppSQLite3Statement statement = db.Prepare(sql);
    statement.BindInt64(1, deviceTime);
    statement.Execute();
}

// The number the recording gets: that of the first row with its DeviceTime,
// else the largest number (from 0) plus 1.
int32_t ChooseMeasureId(sqlaccess::CppSQLite3DB& db, int64_t deviceTime) {
    // Rows with times 100 and 200 and numbers 1 and 5 give 5 for time 200, and 6 for a time not
    // yet stored. An empty table gives 1. Reusing the number keeps the result rows already stored
    // under it attached to the recording.
    sqlaccess::CppSQLite3Query query = db.RunQuery(kSelectMeasures);
    int32_t largest = 0;
    for (; !query.AtEnd(); query.Next()) {
        int32_t id = query.IntValue("MeasureID", 0);
        if (query.Int64Value("DeviceTime", 0) == deviceTime) return id;
        if (id > largest) largest = id;
    }
    // The addition is unsigned because adding 1 to the largest int32_t would be undefined as a
    // signed operation.
    return static_cast<int32_t>(static_cast<uint32_t>(largest) + 1u);
}

void InsertMeasure(sqlaccess::CppSQLite3DB& db, const MeasureRecord& m) {
    sqlaccess::CppSQLite3Statement statement = db.Prepare(kInsertMeasure);
    statement.BindInt(1, m.MeasureID);
    statement.BindInt(2, m.MeasureLen);
    statement.BindInt64(3, m.MeasureStartTime);
    statement.BindInt64(4, m.MeasureEndTime);
    statement.BindInt(5, m.RecordLen);
    statement.BindInt64(6, m.RecordStartTime);
    statement.BindInt64(7, m.RecordEndTime);
    statement.BindInt64(8, m.DeviceTime);
    statement.BindInt(9, m.DayStart);
    statement.BindInt(10, m.DayEnd);
    BindTextField(statement, 11, m.DeviceVer);
    BindTextField(statement, 12, m.DeviceSN);
    BindTextField(statement, 13, m.DoctorName);
    BindTextField(statement, 14, m.Reports);
    BindTextField(statement, 15, m.Reserve1);
    BindTextField(statement, 16, m.Reserve2);
    BindTextField(statement, 17, m.Reserve3);
    BindTextField(statement, 18, m.Reserve4);
    statement.Execute();
}

// Parameters that are not bound are stored as NULL by SQLite. That covers a missing SysInfo, a
// missing extension and Reversed4 (parameter 7), which is not bound here at all. It works because
// the statement is freshly prepared and carries no earlier bindings.
void InsertMeasure0(sqlaccess::CppSQLite3DB& db, const MeasureRecord& m) {
    sqlaccess::CppSQLite3Statement statement = db.Prepare(kInsertMeasure0);
    statement.BindInt(1, m.MeasureID);
    statement.BindInt64(2, m.DeviceTime);
    if (m.SysInfo) statement.BindBlob(3, m.SysInfo.get(), MeasureRecord::SysInfoSize);
    const MeasureExtension* extension = m.Reversed1;
    // The companion is stored only together with a block; without Block both columns stay NULL,
    // even if a companion is set.
    if (extension && extension->Block) {
        statement.BindBlob(4, extension->Block, MeasureExtension::BlockSize);
        if (extension->Companion && extension->CompanionLength > 0) {
            // BindBlob takes an int length, so a larger size_t has to be refused before the cast.
            // Throwing here makes the surrounding transaction fail, so the header rows written
            // just before are not kept either.
            if (extension->CompanionLength > static_cast<size_t>(INT_MAX)) {
                throw sqlaccess::CppSQLite3Exception(SQLITE_TOOBIG, "Error binding blob param");
            }
            statement.BindBlob(5, extension->Companion, static_cast<int>(extension->CompanionLength));
        }
    }
    statement.BindBlob(6, m.Reversed3, MeasureRecord::Reversed3Size);
    statement.Execute();
}

// The RecordIDs of the result rows stored under measureId.
std::unordered_set<int32_t> StoredRecordIds(sqlaccess::CppSQLite3DB& db, int32_t measureId) {
    std::unordered_set<int32_t> ids;
    sqlaccess::CppSQLite3Query query = db.RunQuery(kSelectResultIds);
    for (; !query.AtEnd(); query.Next()) {
        // The filter runs here and not in the SQL, so the table is scanned once for the whole
        // call, and each record is then checked against the set.
        if (query.IntValue(0, 0) == measureId) ids.insert(query.IntValue(1, 0));
    }
    return ids;
}

// The three reserved bytes: the first whole, the low four bits of the
// second and of the third above it.
int PackReserved(const uint8_t reserved[3]) {
    // For example, 0x12, 0x34, 0x56 give 0x12 | 0x400 | 0x6000 = 0x6412. The high four bits of the
    // second and third byte are dropped, so the result is at most 0xFFFF.
    return reserved[0] | ((reserved[1] & 0x0F) << 8) | ((reserved[2] & 0x0F) << 12);
}

// Binds all 16 parameters on every call. The insert statement is reused for the whole list and
// Execute keeps the bindings, so a skipped parameter would store the previous record's value. This
// is why absent blobs are bound as NULL explicitly, unlike in InsertMeasure0.
void BindResult(sqlaccess::CppSQLite3Statement& statement, const BpResultRecord& r, int32_t measureId) {
    statement.BindInt(1, measureId);
    statement.BindInt(2, r.RecordID);
    statement.BindInt64(3, r.MeasureTime);
    statement.BindInt(4, r.Code);
    statement.BindInt(5, r.PageCnt);
    statement.BindInt(6, r.Voltage);
    statement.BindInt(7, r.Quality);
    statement.BindInt(8, r.SBP);
    statement.BindInt(9, r.MBP);
    statement.BindInt(10, r.DBP);
    statement.BindInt(11, r.PR);
    statement.BindInt(12, r.IsExclude);
    statement.BindInt(13, PackReserved(r.Reserved));
    BindTextField(statement, 14, r.Activity);
    if (r.PageInfo) {
        statement.BindBlob(15, r.PageInfo.get(), PageInfo::Size);
    } else {
        statement.BindNull(15);
    }
    if (r.Data && r.PageCnt > 0) {
        // Data must hold PageCnt whole pages of PageInfo::Size bytes, since that many are read; a
        // PageCnt of 3 reads three pages. With no pages the column becomes NULL even if Data is
        // set.
        statement.BindBlob(16, r.Data.get(), r.PageCnt * PageInfo::Size);
    } else {
        statement.BindNull(16);
    }
}

}  // namespace

// The deletes have no condition, so afterwards the file holds exactly one patient, whoever was
// stored before. Deletes and inserts share one transaction, so a failed insert also brings the old
// rows back.
int WritePatientRows(const PatientRecord& p, sqlaccess::CppSQLite3DB& db) {
    return RunInTransaction(db, [&] {
        db.Execute(kDeletePatient);
        db.Execute(kDeletePatientEx);
        InsertPatient(db, p);
        InsertPatientEx(db, p);
    });
}

int WriteMeasureRows(MeasureRecord& measure, sqlaccess::CppSQLite3DB& db) {
    // A time of 0 or below is refused before the database is touched, and MeasureID then keeps its
    // old value.
    if (measure.DeviceTime <= 0) return 0;
    // The number is chosen before the transaction starts, so an SQL error has to be caught and
    // reported here to become the return value 0. MeasureID is written into the caller's record,
    // which passes it on to WriteResultRows.
    try {
        measure.MeasureID = ChooseMeasureId(db, measure.DeviceTime);
    } catch (const sqlaccess::CppSQLite3Exception& e) {
        ReportSqlError(e);
        return 0;
    }
    return RunInTransaction(db, [&] {
        // The old header rows go first, so each table ends up with one row for this DeviceTime.
        // Result rows are not touched here.
        DeleteByDeviceTime(db, kDeleteMeasure, measure.DeviceTime);
        DeleteByDeviceTime(db, kDeleteMeasure0, measure.DeviceTime);
        InsertMeasure(db, measure);
        // Must come before InsertMeasure0, which binds Reversed3 as a blob; otherwise the row
        // would miss the head bytes. The copy changes the caller's record and stays there even if
        // the transaction fails.
        std::memcpy(measure.Reversed3, measure.Reversed3Head, sizeof measure.Reversed3Head);
        InsertMeasure0(db, measure);
    });
}

// Stored results whose RecordID is not in the list stay in the file, since only rows matching a
// record of the list are replaced.
int WriteResultRows(const BpResultList& records, int32_t measureId, sqlaccess::CppSQLite3DB& db) {
    if (records.empty()) return 0;
    return RunInTransaction(db, [&] {
        std::unordered_set<int32_t> stored = StoredRecordIds(db, measureId);
        // Both statements are prepared once and run again for each record with new bindings.
        sqlaccess::CppSQLite3Statement remove = db.Prepare(kDeleteResult);
        sqlaccess::CppSQLite3Statement insert = db.Prepare(kInsertResult);
        // With 1 and 2 stored and records 2, 3, 3, the first deletes the old row 2 and inserts its
        // own, the second only inserts, and the third deletes the row just inserted. The last
        // record of a repeated RecordID therefore wins.
        for (const BpResultRecord& record : records) {
            // Only a row of this RecordID (stored before, or inserted by this
            // call) can be deleted; the delete scans the table, so it is
            // skipped when there is none.
            if (!stored.insert(record.RecordID).second) {
                remove.BindInt(1, measureId);
                remove.BindInt(2, record.RecordID);
                remove.Execute();
            }
            BindResult(insert, record, measureId);
            insert.Execute();
        }
        // Releasing inside the callback finishes both statements before the transaction is closed,
        // and an error thrown by Release still arises within it.
        remove.Release();
        insert.Release();
    });
}

}  // namespace drav
