// The summary of a record file.
#include <cinttypes>
#include <cstdio>

#include "dravabp/common/DateTime.h"
#include "dravabp/common/ExactText.h"
#include "dravabp/platform/CodePage.h"
#include "dravabp/recorddb/RecordFile.h"
#include "dravabp/recorddb/RecordReaders.h"
#include "dravabp/recorddb/RecordSchema.h"
#include "dravabp/recorddb/RecordSql.h"
#include "dravabp/recorddb/RecordTypes.h"

namespace drav {

int ReadRecordInfo(const std::string& path, RecordInfoMap& info) {
    info.clear();
    sqlaccess::CppSQLite3DB db;
    int rc = OpenRecordFile(path, db, 0);
    if (rc != 0) return rc;

    // Only the fields the summary holds are read. A file without a patient
    // row or a usable recording still has a summary; one whose fields
    // cannot be read (a value over the length limit, a missing column) has
    // none.
    PatientRecord patient;
    MeasureRecord measure;
    // One read transaction, so that the fields come from one state of the file.
    try {
        db.Execute("begin transaction;");
        LoadPatientRows(patient, db, ReadScope::Summary);
        LoadMeasureRow(measure, db, -1, ReadScope::Summary);
        db.Execute("commit transaction;");
    } catch (const sqlaccess::CppSQLite3Exception& e) {
        ReportSqlError(e);
        RollbackQuietly(db);
        return kRecordInfoUnreadable;
    }

    bool utf8 = measure.Reserve3[MeasureRecord::Utf8MarkByte] == MeasureRecord::Utf8Mark;
    std::wstring name = utf8 ? platform::Utf8ToWide(patient.PatientName) : platform::AnsiToWide(patient.PatientName);
    char extId[24];
    std::snprintf(extId, sizeof extId, "%.8" PRIX64, static_cast<uint64_t>(measure.DeviceTime));

    info[L"PatientID"] = NarrowToWideExact(patient.PatientID);
    info[L"RecordID"] = NarrowToWideExact(patient.RecordID);
    info[L"PatientName"] = NarrowToWideExact(platform::WideToUtf8(name));
    info[L"RecordExtID"] = NarrowToWideExact(extId);
    info[L"StudyInstanceUID"] = NarrowToWideExact(patient.CustomField11);
    return 0;
}

}  // namespace drav
