// Small helpers shared by the record-file operations: failure report,
// quiet rollback, one transaction, and the moves between fixed-width text
// fields and SQL.
#ifndef DRAVABP_RECORDDB_RECORDSQL_H
#define DRAVABP_RECORDDB_RECORDSQL_H

#include <cstddef>

#include "dravabp/sqlaccess/CppSQLite3.h"

namespace drav {

// Writes the exception's text and a newline to standard output.
void ReportSqlError(const sqlaccess::CppSQLite3Exception& e);

// Executes "rollback transaction;"; a failure (no open transaction) is ignored.
void RollbackQuietly(sqlaccess::CppSQLite3DB& db);

// Runs body between "begin transaction;" and "commit transaction;". A
// failure is reported and rolled back; true when everything was committed.
template <class Body>
bool RunInTransaction(sqlaccess::CppSQLite3DB& db, Body body) {
    try {
        db.Execute("begin transaction;");
        body();
        db.Execute("commit transaction;");
        return true;
    } catch (const sqlaccess::CppSQLite3Exception& e) {
        ReportSqlError(e);
        RollbackQuietly(db);
        return false;
    }
}

// Closes the connection; a failure is ignored.
void CloseQuietly(sqlaccess::CppSQLite3DB& db);

// Copies a text into a field of width bytes: at most width - 1 bytes, the
// rest of the field zero.
void CopyTextField(char* field, size_t width, const char* text);

template <size_t N>
void CopyTextField(char (&field)[N], const char* text) {
    CopyTextField(field, N, text);
}

// Binds a fixed-width text field: its bytes up to the first NUL, at most N.
template <size_t N>
void BindTextField(sqlaccess::CppSQLite3Statement& statement, int index, const char (&field)[N]) {
    statement.BindText(index, field, N);
}

}  // namespace drav

#endif
