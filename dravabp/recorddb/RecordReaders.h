// The readers that fill the record types from an open record file,
// repairing what an older or incomplete file lacks. Each text is read only
// up to its field's width, so a file's long values never reach memory whole.
#ifndef DRAVABP_RECORDDB_RECORDREADERS_H
#define DRAVABP_RECORDDB_RECORDREADERS_H

#include <cstdint>

#include "dravabp/recorddb/RecordTypes.h"
#include "dravabp/sqlaccess/CppSQLite3.h"

namespace drav {

// Which fields a reader fills.
enum class ReadScope {
    WholeRecord,  // every field of the record
    Summary,      // the summary's: patient RecordID, PatientID, PatientName
                  // and CustomField11; recording MeasureID, RecordLen, the
                  // record times, DeviceTime and Reserve3. The rest stays 0.
};

// Fills the patient from the row Version 0 and the first extension row.
// 1 a patient row was read, 0 no row or failure (reported on standard
// output).
int ReadPatientRows(PatientRecord& patient, sqlaccess::CppSQLite3DB& db);

// Fills the measure record (which holds no SysInfo copy) from the rows of
// DravMeasureTable, skipping rows whose record times are both at or below
// 0, up to the row of wantedId (-1: through the last usable row).
// 1 a row was taken or every row skipped, 0 empty table, failure (reported
// on standard output), or a record whose MeasureID ends as -1.
int ReadMeasureRow(MeasureRecord& measure, sqlaccess::CppSQLite3DB& db, int32_t wantedId);

// The same readers with the fields of scope, throwing CppSQLite3Exception on
// a failure instead of reporting it. LoadPatientRows: false when there is no
// patient row. With the summary's scope a missing extension table leaves
// CustomField11 empty. LoadMeasureRow: false for an empty table or a
// record whose MeasureID ends as -1.
bool LoadPatientRows(PatientRecord& patient, sqlaccess::CppSQLite3DB& db, ReadScope scope);
bool LoadMeasureRow(MeasureRecord& measure, sqlaccess::CppSQLite3DB& db, int32_t wantedId, ReadScope scope);

}  // namespace drav

#endif
