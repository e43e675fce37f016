// Opening of a database connection with the library's SQL functions.
#include <sqlite3.h>

#include "dravabp/pagecodec/CodecVfs.h"
#include "dravabp/sqlaccess/CppSQLite3.h"
#include "dravabp/sqlaccess/ExtraFunctions.h"
#include "dravabp/sqlaccess/SqlHardening.h"

namespace drav {
namespace sqlaccess {

namespace {

// Opens SQLite databases through the page-codec VFS, read-write with creation or read-only. Both
// entry points differ only in their flags; the shared helper hardens a connection and registers
// the extra functions before the caller can run a statement on it.
int OpenWithFlags(const char* utf8Path, sqlite3** connection, int flags) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(utf8Path ? utf8Path : "", &db, flags | SQLITE_OPEN_URI, pagecodec::CodecVfsName());
    if (rc == SQLITE_OK) {
        sqlaccess::HardenSqlConnection(db);
        RegisterExtraFunctions(db);
    }
    *connection = db;
    // A failed open can still yield a handle, which the caller must close.
    return rc;
}

}  // namespace

int OpenSqlConnection(const char* utf8Path, sqlite3** connection) {
    return OpenWithFlags(utf8Path, connection, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

int OpenSqlConnectionReadOnly(const char* utf8Path, sqlite3** connection) {
    return OpenWithFlags(utf8Path, connection, SQLITE_OPEN_READONLY);
}

}  // namespace sqlaccess
}  // namespace drav
