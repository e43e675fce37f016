// The readers that fill the record types from an open record file,
// repairing what an older or incomplete file lacks.
#ifndef DRAVABP_RECORDDB_RECORDREADERS_H
#define DRAVABP_RECORDDB_RECORDREADERS_H

#include <cstdint>

#include "dravabp/recorddb/RecordTypes.h"
#include "dravabp/sqlaccess/CppSQLite3.h"

namespace drav {

// Fills the patient from the row Version 0 and the first extension row.
// 1 a patient row was read, 0 no row or failure.
int ReadPatientRows(PatientRecord& patient, CppSQLite3DB& db);

// Fills the measure record (which holds no SysInfo copy) from the rows of
// DravMeasureTable, skipping rows whose record times are both at or below
// 0, up to the row of wantedId (-1: through the last usable row).
// 1 a row was taken or every row skipped, 0 empty table, failure, or a
// record whose MeasureID ends as -1.
int ReadMeasureRow(MeasureRecord& measure, CppSQLite3DB& db, int32_t wantedId);

}  // namespace drav

#endif
