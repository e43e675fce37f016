// The writers that store one recording into an open record file, each in
// its own transaction.
#ifndef DRAVABP_RECORDDB_RECORDWRITERS_H
#define DRAVABP_RECORDDB_RECORDWRITERS_H

#include <cstdint>

#include "dravabp/device/BpResultRecord.h"
#include "dravabp/recorddb/RecordTypes.h"
#include "dravabp/sqlaccess/CppSQLite3.h"

namespace drav {

// Replaces the file's patient rows (DravPatientTable, DravPatientTableEx).
// 1 stored, 0 failed (rolled back).
int WritePatientRows(const PatientRecord& patient, sqlaccess::CppSQLite3DB& db);

// Stores the recording's header (DravMeasureTable, DravMeasureTable0),
// replacing the rows of the same DeviceTime. Chooses the record's MeasureID:
// the number of that DeviceTime when the file has it, else the largest
// number plus 1. Copies Reversed3Head over the start of Reversed3.
// 1 stored, 0 failed or DeviceTime not above 0.
int WriteMeasureRows(MeasureRecord& measure, sqlaccess::CppSQLite3DB& db);

// Stores one DravABPResult row per record under measureId, replacing the
// rows of the same MeasureID and RecordID. 1 stored, 0 failed or empty list.
int WriteResultRows(const BpResultList& records, int32_t measureId, sqlaccess::CppSQLite3DB& db);

// The writers' statement texts, in the order the writers run them (also for
// the benchmark that runs them through the bare engine).
extern const char kDeletePatient[];
extern const char kDeletePatientEx[];
extern const char kInsertPatient[];
extern const char kInsertPatientEx[];
extern const char kSelectMeasures[];
extern const char kDeleteMeasure[];
extern const char kDeleteMeasure0[];
extern const char kInsertMeasure[];
extern const char kInsertMeasure0[];
extern const char kSelectResultIds[];
extern const char kDeleteResult[];
extern const char kInsertResult[];

}  // namespace drav

#endif
