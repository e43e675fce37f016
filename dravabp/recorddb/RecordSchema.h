// The record file's tables and the one operation that opens a record file
// for the writer (creating it) or for the summary (never creating it).
#ifndef DRAVABP_RECORDDB_RECORDSCHEMA_H
#define DRAVABP_RECORDDB_RECORDSCHEMA_H

#include <cstddef>
#include <string>

#include "dravabp/sqlaccess/CppSQLite3.h"

namespace drav {

// Results of OpenRecordFile.
enum RecordOpenCode {
    RecordOpenOk = 0,       // open (and up to date) or created; the caller closes it
    RecordOpenMissing = 1,  // empty path, missing and not created, or creation failed
    RecordOpenFailed = 5,   // the file exists but cannot be opened as a record file
    RecordOpenForeign = 6,  // the writer found a file the library did not write; left untouched
    RecordOpenJournalRefused = 7,  // the writer found a journal the file cannot have had; both left untouched
};

// Opens the record file at path (narrow text in the ANSI code page) on the
// caller's unopened connection.
//
// A missing file is created with the whole schema in one transaction when
// create is non-zero; when that transaction fails the new file is removed.
// For the writer (create non-zero) an existing file gains the newer tables
// it lacks; an existing database without any table is given the whole
// schema, like a new file.
//
// An existing path that is not a regular file gives 5. A rollback journal
// beside the file that disagrees with it (CheckRollbackJournal) is refused
// before the engine can play it back: 7 for the writer, 5 for the summary.
// The journal of the library's own interrupted write agrees with the file,
// and the writer's connection recovers the file from it.
//
// Before anything is read or added, an existing file's schema is checked: a
// file with triggers, views, virtual tables or generated columns is not a
// record file the library wrote, and is refused (6 for the writer, 5 for
// the summary).
//
// With create 0 (the summary) the file is opened read-only and read as it
// is: nothing is added, and a hot journal beside it gives 5 with both files
// unchanged. The file must hold DravPatientTable and DravMeasureTable, or 5
// is returned.
int OpenRecordFile(const std::string& path, sqlaccess::CppSQLite3DB& connection, int create);

// The create statements of a new file's eleven tables, in creation order.
extern const char* const kNewFileTables[];
extern const size_t kNewFileTableCount;

}  // namespace drav

#endif
