// Readers of the patient and measure tables of the record file.
#include "dravabp/recorddb/RecordReaders.h"

#include "dravabp/recorddb/RecordSql.h"

namespace drav {

namespace {

// Copies a text column into a fixed-width field (at most its width less one).
template <size_t N>
void ReadText(const CppSQLite3Query& query, const char* column, char (&field)[N]) {
    // The field is cleared by CopyTextField before the text goes in, so a row with a shorter text
    // leaves no bytes of the row read before it. The empty string is the fallback handed to the
    // query.
    CopyTextField(field, query.TextValue(column, ""));
}

// a - b in wrapping 64-bit arithmetic, truncated to 32 bits.
int32_t Span32(int64_t a, int64_t b) {
    // The subtraction is done unsigned because a signed 64-bit overflow would be undefined. A
    // difference of 60 stays 60, while 5000000000 keeps only its low 32 bits and becomes
    // 705032704.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b)));
}

// Overwrites the same set of fields for each row, so ReadMeasureRow can call it repeatedly on one
// record without clearing it in between.
void ReadMeasureFields(const CppSQLite3Query& query, MeasureRecord& m) {
    m.MeasureID = query.IntValue("MeasureID", 0);
    m.MeasureLen = query.IntValue("MeasureLen", 0);
    m.MeasureStartTime = query.Int64Value("MeasureStartTime", 0);
    m.MeasureEndTime = query.Int64Value("MeasureEndTime", 0);
    m.RecordLen = query.IntValue("RecordLen", 0);
    m.RecordStartTime = query.Int64Value("RecordStartTime", 0);
    m.RecordEndTime = query.Int64Value("RecordEndTime", 0);
    m.DeviceTime = query.Int64Value("DeviceTime", 0);
    m.DayStart = query.IntValue("DayStart", 0);
    m.DayEnd = query.IntValue("DayEnd", 0);
    // An end at or before the start is moved to 60 after the start, so start 1000 with end 1000 or
    // 900 gives end 1060. RecordStartTime, RecordEndTime and RecordLen stay as stored.
    if (m.MeasureEndTime <= m.MeasureStartTime) {
        m.MeasureEndTime = static_cast<int64_t>(static_cast<uint64_t>(m.MeasureStartTime) + 60u);
    }
    // Replaces the MeasureLen read from the column, so the length agrees with the two times. It
    // must follow the repair of the end time, which then gives 60.
    m.MeasureLen = Span32(m.MeasureEndTime, m.MeasureStartTime);
    ReadText(query, "DeviceVer", m.DeviceVer);
    ReadText(query, "DeviceSN", m.DeviceSN);
    ReadText(query, "DoctorName", m.DoctorName);
    ReadText(query, "Reports", m.Reports);
    ReadText(query, "Reserve1", m.Reserve1);
    ReadText(query, "Reserve2", m.Reserve2);
    ReadText(query, "Reserve3", m.Reserve3);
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

}  // namespace

// The patient row decides the result and the extension row is optional. The record is zeroed
// first, so fields without a stored value read as zero, but after a failure midway it may hold
// part of a row.
int ReadPatientRows(PatientRecord& p, CppSQLite3DB& db) {
    p.Zero();
    try {
        {
            // The inner block ends the life of this query before the extension table is queried.
            CppSQLite3Query query = db.RunQuery("select * from DravPatientTable where Version=0");
            if (query.AtEnd()) return 0;
            ReadText(query, "RecordID", p.RecordID);
            ReadText(query, "PatientID", p.PatientID);
            ReadText(query, "ExamID", p.ExamID);
            ReadText(query, "ExtraID", p.ExtraID);
            ReadText(query, "PatientName", p.PatientName);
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
            // Only the low byte of the column is kept, so a stored 256 reads as 0.
            p.Smoker = static_cast<uint8_t>(query.IntValue("Smoker", 0) & 0xFF);
        }
        // There is no filter on RecordID, so the first row is taken as it comes. Without a row the
        // extension fields stay zero and the result is still 1.
        CppSQLite3Query query = db.RunQuery("select * from DravPatientTableEx");
        if (!query.AtEnd()) {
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
            ReadText(query, "CustomField11", p.CustomField11);
        }
        return 1;
    } catch (const CppSQLite3Exception& e) {
        ReportSqlError(e);
        return 0;
    }
}

// Each usable row overwrites the one before. When wantedId is not found, the record therefore ends
// as the last usable row and the result does not tell the caller, who can compare MeasureID.
int ReadMeasureRow(MeasureRecord& m, CppSQLite3DB& db, int32_t wantedId) {
    m.Zero();
    try {
        CppSQLite3Query query = db.RunQuery("select * from DravMeasureTable");
        if (query.AtEnd()) return 0;
        while (!query.AtEnd()) {
            // A row is passed over only when both times are at or below 0; one positive time is
            // enough to keep it.
            if (query.Int64Value("RecordStartTime", 0) <= 0 && query.Int64Value("RecordEndTime", 0) <= 0) {
                query.Next();
                continue;
            }
            ReadMeasureFields(query, m);
            RepairSettingBytes(m);
            query.Next();
            // The query has already moved on, so the test uses the values copied into the record.
            // A row with RecordLen 0 does not end the search even when its number matches.
            if (m.RecordLen != 0 && m.MeasureID == wantedId) break;
        }
        return m.MeasureID == -1 ? 0 : 1;
    } catch (const CppSQLite3Exception& e) {
        ReportSqlError(e);
        return 0;
    }
}

}  // namespace drav
