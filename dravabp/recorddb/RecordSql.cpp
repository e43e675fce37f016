// Failure report, quiet rollback and text-field copies of the record file.
#include "dravabp/recorddb/RecordSql.h"

#include <cstdio>
#include <cstring>

namespace drav {

void ReportSqlError(const sqlaccess::CppSQLite3Exception& e) {
    std::printf("%s\n", e.Message());
    std::fflush(stdout);
}

void RollbackQuietly(sqlaccess::CppSQLite3DB& db) {
    // RunInTransaction calls this from its catch block, where an escaping exception would replace
    // its false result.
    try {
        db.Execute("rollback transaction;");
    } catch (const sqlaccess::CppSQLite3Exception&) {
    }
}

void CloseQuietly(sqlaccess::CppSQLite3DB& db) {
    try {
        db.Close();
    } catch (const sqlaccess::CppSQLite3Exception&) {
    }
}

void CopyTextField(char* field, size_t width, const char* text) {
    if (width == 0) return;
    std::memset(field, 0, width);
    if (!text) return;
    // Stopping at width - 1 keeps the last zeroed byte as terminator: width 4 and "ABCDE" give
    // "ABC". The cut counts bytes, so it can split a multi-byte character.
    for (size_t i = 0; i + 1 < width && text[i] != '\0'; ++i) field[i] = text[i];
}

}  // namespace drav
