// The exception of the SQL access layer and the names of result codes.
#include "dravabp/sqlaccess/CppSQLite3.h"

#include <sqlite3.h>

#include "dravabp/sqlaccess/SqlChecks.h"
#include "dravabp/sqlaccess/SqlHardening.h"

namespace drav {
namespace sqlaccess {

namespace {

// Turns engine failures and failed precondition checks of the layer into one exception type.
// RequireConnection and RequireStatement guard against null handles, while ThrowEngineError takes
// a result code and reads the message from the connection. Each path ends in the constructor,
// which builds a text of its own from code name, number and message. The table is indexed by the
// code itself, so its order must follow the numeric values 0 to 25.
const char* const kCodeNames[] = {
    "SQLITE_OK",       "SQLITE_ERROR",    "SQLITE_INTERNAL", "SQLITE_PERM",     "SQLITE_ABORT",
    "SQLITE_BUSY",     "SQLITE_LOCKED",   "SQLITE_NOMEM",    "SQLITE_READONLY", "SQLITE_INTERRUPT",
    "SQLITE_IOERR",    "SQLITE_CORRUPT",  "SQLITE_NOTFOUND", "SQLITE_FULL",     "SQLITE_CANTOPEN",
    "SQLITE_PROTOCOL", "SQLITE_EMPTY",    "SQLITE_SCHEMA",   "SQLITE_TOOBIG",   "SQLITE_CONSTRAINT",
    "SQLITE_MISMATCH", "SQLITE_MISUSE",   "SQLITE_NOLFS",    "SQLITE_AUTH",     "SQLITE_FORMAT",
    "SQLITE_RANGE",
};

}  // namespace

CppSQLite3Exception::CppSQLite3Exception(int code, const char* message, bool takeOwnership)
    : m_code(code) {
    // Format first and free second, since the message is an input of the text. For example, code 5
    // with "database is locked" gives "SQLITE_BUSY[5]: database is locked".
    m_text = sqlite3_mprintf("%s[%d]: %s", CodeName(code), code, message ? message : "");
    // An owned message must come from SQLite's allocator, as the error text of sqlite3_exec does.
    if (takeOwnership && message) sqlite3_free(const_cast<char*>(message));
}

// Gives the copy its own text, because each destructor frees m_text and a shared pointer would be
// freed twice.
CppSQLite3Exception::CppSQLite3Exception(const CppSQLite3Exception& other)
    : m_code(other.m_code), m_text(nullptr) {
    if (other.m_text) m_text = sqlite3_mprintf("%s", other.m_text);
}

CppSQLite3Exception::~CppSQLite3Exception() { sqlite3_free(m_text); }

const char* CppSQLite3Exception::CodeName(int code) {
    // Codes beyond the table go to the switch: 19 gives SQLITE_CONSTRAINT, but the extended code
    // 2067 gives UNKNOWN_ERROR.
    if (code >= 0 && code < static_cast<int>(sizeof kCodeNames / sizeof kCodeNames[0])) {
        return kCodeNames[code];
    }
    switch (code) {
    case SQLITE_ROW: return "SQLITE_ROW";
    case SQLITE_DONE: return "SQLITE_DONE";
    case CPPSQLITE_ERROR: return "CPPSQLITE_ERROR";
    default: return "UNKNOWN_ERROR";
    }
}

void RequireConnection(const sqlite3* db) {
    if (!db) throw CppSQLite3Exception(CPPSQLITE_ERROR, "Database not open");
}

void RequireStatement(const sqlite3_stmt* statement) {
    if (!statement) throw CppSQLite3Exception(CPPSQLITE_ERROR, "Null Virtual Machine pointer");
}

// The low byte holds the primary code, so extended interrupt codes match too. sqlite3_errmsg
// describes the latest call on the connection, so call this before using the connection again.
void ThrowEngineError(sqlite3* db, int code) {
    if ((code & 0xFF) == SQLITE_INTERRUPT) throw CppSQLite3Exception(code, kStatementStoppedText);
    throw CppSQLite3Exception(code, sqlite3_errmsg(db));
}

}  // namespace sqlaccess
}  // namespace drav
