// Readers of the patient and measure tables of the record file.
//
// Every text column is read through substr() to at most what its field
// keeps, so a long value reaches the reader only as the field's bytes; the
// engine still loads each value it is asked for whole, which is why the
// summary asks only for its own fields. substr counts characters, and a
// character has at least one byte, so the field's byte cut is always inside
// what the engine hands over.
#include "dravabp/recorddb/RecordReaders.h"

#include <string>

#include "dravabp/recorddb/RecordSql.h"

namespace drav {

namespace {

// Columns of the patient row.
const char kPatientColumns[] =
    "substr(RecordID,1,31) AS RecordID, substr(PatientID,1,31) AS PatientID, "
    "substr(PatientName,1,31) AS PatientName, substr(ExamID,1,31) AS ExamID, "
    "substr(ExtraID,1,31) AS ExtraID, substr(Phone,1,15) AS Phone, "
    "substr(MobilePhone,1,15) AS MobilePhone, substr(Email,1,31) AS Email, substr(Address,1,127) AS Address, "
    "substr(MedicareID,1,63) AS MedicareID, substr(InsureID,1,31) AS InsureID, "
    "substr(Remarks,1,127) AS Remarks, substr(Reserve1,1,31) AS Reserve1, substr(Reserve2,1,31) AS Reserve2, "
    "substr(Reserve3,1,31) AS Reserve3, substr(Reserve4,1,31) AS Reserve4, BirthDate, Sex, Height, Weight, "
    "Smoker";
const char kPatientExColumns[] =
    "substr(CustomField11,1,64) AS CustomField11, substr(ReqID,1,31) AS ReqID, "
    "substr(CustomField0,1,31) AS CustomField0, "
    "substr(CustomField1,1,31) AS CustomField1, substr(CustomField2,1,63) AS CustomField2, "
    "substr(CustomField3,1,63) AS CustomField3, substr(CustomField4,1,63) AS CustomField4, "
    "substr(CustomField5,1,63) AS CustomField5, substr(CustomField6,1,63) AS CustomField6, "
    "substr(CustomField7,1,63) AS CustomField7, substr(CustomField8,1,63) AS CustomField8, "
    "substr(CustomField9,1,63) AS CustomField9, substr(CustomField10,1,63) AS CustomField10";
// Columns of a recording that the summary needs (the choice of the row, its
// DeviceTime and the UTF-8 mark in Reserve3), then the others.
const char kMeasureSummaryColumns[] =
    "MeasureID, RecordLen, RecordStartTime, RecordEndTime, DeviceTime, substr(Reserve3,1,31) AS Reserve3";
const char kMeasureOtherColumns[] =
    ", MeasureLen, MeasureStartTime, MeasureEndTime, DayStart, DayEnd, substr(DeviceVer,1,15) AS DeviceVer, "
    "substr(DeviceSN,1,15) AS DeviceSN, substr(DoctorName,1,31) AS DoctorName, "
    "substr(Reports,1,1023) AS Reports, substr(Reserve1,1,31) AS Reserve1, substr(Reserve2,1,31) AS Reserve2, "
    "substr(Reserve4,1,511) AS Reserve4";

// "select <summary columns>[<other columns>] from <rest>".
std::string Select(const char* summaryColumns, const char* otherColumns, ReadScope scope, const char* rest) {
    std::string sql = "select ";
    sql += summaryColumns;
    if (scope == ReadScope::WholeRecord) sql += otherColumns;
    return sql + " from " + rest;
}

// Copies a text column into a fixed-width field (at most its width less one).
template <size_t N>
void ReadText(const sqlaccess::CppSQLite3Query& query, const char* column, char (&field)[N]) {
    CopyTextField(field, query.TextValue(column, ""));
}

// a - b in wrapping 64-bit arithmetic, truncated to 32 bits.
int32_t Span32(int64_t a, int64_t b) {
    // The subtraction is done unsigned because a signed 64-bit overflow would be undefined. A
    // difference of 60 stays 60, while 5000000000 keeps only its low 32 bits and becomes
    // 705032704.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b)));
}

void ReadPatientFields(const sqlaccess::CppSQLite3Query& query, PatientRecord& p) {
    ReadText(query, "RecordID", p.RecordID);
    ReadText(query, "PatientID", p.PatientID);
    ReadText(query, "PatientName", p.PatientName);
    ReadText(query, "ExamID", p.ExamID);
    ReadText(query, "ExtraID", p.ExtraID);
    ReadText(query, "Phone", p.Phone);
    ReadText(query, "MobilePhone", p.MobilePhone);
    ReadText(query, "Email", p.Email);
    ReadText(query, "Address", p.Address);
    ReadText(query, "MedicareID", p.MedicareID);
    ReadText(query, "InsureID", p.InsureID);
    ReadText(query, "Remarks", p.Remarks);
    ReadText(query, "Reserve1", p.Reserve1);
    ReadText(query, "Reserve2", p.Reserve2);
    ReadText(query, "Reserve3", p.Reserve3);
    ReadText(query, "Reserve4", p.Reserve4);
    p.BirthDate = query.Int64Value("BirthDate", 0);
    p.Sex = query.IntValue("Sex", 0);
    p.Height = static_cast<float>(query.RealValue("Height", 0.0));
    p.Weight = static_cast<float>(query.RealValue("Weight", 0.0));
    p.Smoker = static_cast<uint8_t>(query.IntValue("Smoker", 0) & 0xFF);
}

void ReadPatientExFields(const sqlaccess::CppSQLite3Query& query, PatientRecord& p) {
    ReadText(query, "CustomField11", p.CustomField11);
    ReadText(query, "ReqID", p.ReqID);
    ReadText(query, "CustomField0", p.CustomField0);
    ReadText(query, "CustomField1", p.CustomField1);
    ReadText(query, "CustomField2", p.CustomField2);
    ReadText(query, "CustomField3", p.CustomField3);
    ReadText(query, "CustomField4", p.CustomField4);
    ReadText(query, "CustomField5", p.CustomField5);
    ReadText(query, "CustomField6", p.CustomField6);
    ReadText(query, "CustomField7", p.CustomField7);
    ReadText(query, "CustomField8", p.CustomField8);
    ReadText(query, "CustomField9", p.CustomField9);
    ReadText(query, "CustomField10", p.CustomField10);
}

void ReadMeasureFields(const sqlaccess::CppSQLite3Query& query, MeasureRecord& m, ReadScope scope) {
    m.MeasureID = query.IntValue("MeasureID", 0);
    m.RecordLen = query.IntValue("RecordLen", 0);
    m.RecordStartTime = query.Int64Value("RecordStartTime", 0);
    m.RecordEndTime = query.Int64Value("RecordEndTime", 0);
    m.DeviceTime = query.Int64Value("DeviceTime", 0);
    ReadText(query, "Reserve3", m.Reserve3);
    if (scope == ReadScope::Summary) return;
    m.MeasureLen = query.IntValue("MeasureLen", 0);
    m.MeasureStartTime = query.Int64Value("MeasureStartTime", 0);
    m.MeasureEndTime = query.Int64Value("MeasureEndTime", 0);
    m.DayStart = query.IntValue("DayStart", 0);
    m.DayEnd = query.IntValue("DayEnd", 0);
    if (m.MeasureEndTime <= m.MeasureStartTime) {
        m.MeasureEndTime = static_cast<int64_t>(static_cast<uint64_t>(m.MeasureStartTime) + 60u);
    }
    m.MeasureLen = Span32(m.MeasureEndTime, m.MeasureStartTime);
    ReadText(query, "DeviceVer", m.DeviceVer);
    ReadText(query, "DeviceSN", m.DeviceSN);
    ReadText(query, "DoctorName", m.DoctorName);
    ReadText(query, "Reports", m.Reports);
    ReadText(query, "Reserve1", m.Reserve1);
    ReadText(query, "Reserve2", m.Reserve2);
    ReadText(query, "Reserve4", m.Reserve4);
}

// The setting bytes an older or incomplete row lacks.
void RepairSettingBytes(MeasureRecord& m) {
    // The settings are raw bytes kept in a text column, and a text ends at its first zero byte. A
    // zero in byte 0 therefore means that nothing was stored, and bytes 0 to 5 get the defaults.
    if (m.Reserve1[0] == 0) m.SetDefaultReserve1();
    if (m.Reserve1[6] == 0) m.Reserve1[6] = 1;
    // Only zero bytes are replaced, so a UTF-8 mark of 6 in byte 6 survives, while a row without
    // one ends with 1 there.
    for (int i = 0; i <= 6; ++i) {
        if (m.Reserve3[i] == 0) m.Reserve3[i] = 1;
    }
    m.Reserve3[30] = 0;
    m.Reserve3[31] = 0;
    if (m.Reserve2[0] == 0) m.Reserve2[0] = 1;
}

bool HasTable(sqlaccess::CppSQLite3DB& db, const char* name) {
    std::string sql = "SELECT count(*) FROM sqlite_master WHERE type='table' AND name='";
    sqlaccess::CppSQLite3Query query = db.RunQuery((sql + name + "'").c_str());
    return !query.AtEnd() && query.IntValue(0, 0) != 0;
}

// The one text column of the first row the query's table part names, at
// most width - 1 bytes, into field; false when there is no row.
bool ReadOneText(sqlaccess::CppSQLite3DB& db, const char* column, const char* from, char* field, size_t width) {
    const std::string sql = std::string("select substr(") + column + ",1," + std::to_string(width - 1) +
                            ") from " + from;
    sqlaccess::CppSQLite3Query query = db.RunQuery(sql.c_str());
    if (query.AtEnd()) return false;
    CopyTextField(field, width, query.TextValue(0, ""));
    return true;
}

// The summary's patient texts, one statement each: the engine holds one
// long value at a time, and frees it with its statement.
bool LoadPatientSummary(PatientRecord& p, sqlaccess::CppSQLite3DB& db) {
    const char* const from = "DravPatientTable where Version=0";
    if (!ReadOneText(db, "RecordID", from, p.RecordID, sizeof p.RecordID) ||
        !ReadOneText(db, "PatientID", from, p.PatientID, sizeof p.PatientID) ||
        !ReadOneText(db, "PatientName", from, p.PatientName, sizeof p.PatientName)) {
        p.Zero();
        return false;
    }
    // An older file read as it is may lack the extension table.
    if (HasTable(db, "DravPatientTableEx"))
        ReadOneText(db, "CustomField11", "DravPatientTableEx", p.CustomField11, sizeof p.CustomField11);
    return true;
}

}  // namespace

bool LoadPatientRows(PatientRecord& p, sqlaccess::CppSQLite3DB& db, ReadScope scope) {
    p.Zero();
    if (scope == ReadScope::Summary) return LoadPatientSummary(p, db);
    {
        sqlaccess::CppSQLite3Query query =
            db.RunQuery((std::string("select ") + kPatientColumns + " from DravPatientTable where Version=0").c_str());
        if (query.AtEnd()) return false;
        ReadPatientFields(query, p);
    }
    sqlaccess::CppSQLite3Query query =
        db.RunQuery((std::string("select ") + kPatientExColumns + " from DravPatientTableEx").c_str());
    if (!query.AtEnd()) ReadPatientExFields(query, p);
    return true;
}

bool LoadMeasureRow(MeasureRecord& m, sqlaccess::CppSQLite3DB& db, int32_t wantedId, ReadScope scope) {
    m.Zero();
    sqlaccess::CppSQLite3Query query =
        db.RunQuery(Select(kMeasureSummaryColumns, kMeasureOtherColumns, scope, "DravMeasureTable").c_str());
    if (query.AtEnd()) return false;
    while (!query.AtEnd()) {
        if (query.Int64Value("RecordStartTime", 0) <= 0 && query.Int64Value("RecordEndTime", 0) <= 0) {
            query.Next();
            continue;
        }
        ReadMeasureFields(query, m, scope);
        RepairSettingBytes(m);
        query.Next();
        if (m.RecordLen != 0 && m.MeasureID == wantedId) break;
    }
    return m.MeasureID != -1;
}

int ReadPatientRows(PatientRecord& p, sqlaccess::CppSQLite3DB& db) {
    try {
        return LoadPatientRows(p, db, ReadScope::WholeRecord) ? 1 : 0;
    } catch (const sqlaccess::CppSQLite3Exception& e) {
        ReportSqlError(e);
        return 0;
    }
}

int ReadMeasureRow(MeasureRecord& m, sqlaccess::CppSQLite3DB& db, int32_t wantedId) {
    try {
        return LoadMeasureRow(m, db, wantedId, ReadScope::WholeRecord) ? 1 : 0;
    } catch (const sqlaccess::CppSQLite3Exception& e) {
        ReportSqlError(e);
        return 0;
    }
}

}  // namespace drav
