// The prepared statement of the SQL access layer and its parameter bindings.
#include <sqlite3.h>

#include <climits>

#include "dravabp/sqlaccess/CppSQLite3.h"
#include "dravabp/sqlaccess/SqlChecks.h"
#include "dravabp/sqlaccess/SqlHardening.h"

namespace drav {
namespace sqlaccess {

namespace {

// Throws the engine's code of a refused binding with the layer's message.
void CheckBinding(int rc, const char* message) {
    if (rc != SQLITE_OK) throw CppSQLite3Exception(rc, message);
}

}  // namespace

// Takes over the statement, which is null when the prepared text held no SQL; executing or binding
// then throws.
CppSQLite3Statement::CppSQLite3Statement(sqlite3* db, sqlite3_stmt* statement)
    : m_db(db), m_statement(statement) {}

CppSQLite3Statement::CppSQLite3Statement(CppSQLite3Statement&& other) noexcept
    : m_db(other.m_db), m_statement(other.m_statement) {
    // Leaves one owner, so the statement is finalized once.
    other.m_statement = nullptr;
}

CppSQLite3Statement& CppSQLite3Statement::operator=(CppSQLite3Statement&& other) noexcept {
    if (this == &other) return *this;
    // A failure while finalizing the old statement is swallowed, as noexcept requires, and the new
    // one is still taken over.
    try {
        Release();
    } catch (...) {
    }
    m_db = other.m_db;
    m_statement = other.m_statement;
    other.m_statement = nullptr;
    return *this;
}

CppSQLite3Statement::~CppSQLite3Statement() {
    try {
        Release();
    } catch (...) {
    }
}

// Steps once; the statement is reset in every case and stays usable.
int CppSQLite3Statement::Execute() {
    sqlaccess::RequireConnection(m_db);
    RequireStatement();
    sqlaccess::StartStatementBudget();
    int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_DONE) {
        // The count belongs to the connection: a statement other than INSERT, UPDATE or DELETE
        // leaves the count of an earlier one in place.
        int changes = sqlite3_changes(m_db);
        // A reset keeps the bindings, so the next Execute reuses every value that is not bound
        // again.
        rc = sqlite3_reset(m_statement);
        if (rc != SQLITE_OK) sqlaccess::ThrowEngineError(m_db, rc);
        return changes;
    }
    // The reset reports the failed step's code again, which is why its result replaces rc.
    rc = sqlite3_reset(m_statement);
    sqlaccess::ThrowEngineError(m_db, rc);
}

// Binds the bytes up to the first NUL or maxBytes, whichever comes first: "hello" with maxBytes 3
// binds "hel". Text without a terminator is therefore fine if maxBytes covers it. A null pointer
// binds empty text, not NULL; BindNull does that.
void CppSQLite3Statement::BindText(int index, const char* text, size_t maxBytes) {
    RequireStatement();
    size_t length = 0;
    while (text && length < maxBytes && text[length] != '\0') ++length;
    // A larger length could turn negative in the cast to int, and SQLite takes a negative length
    // as "read up to the NUL".
    if (length > static_cast<size_t>(INT_MAX)) {
        throw CppSQLite3Exception(SQLITE_TOOBIG, "Error binding text param");
    }
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller may free the buffer after the
    // call.
    CheckBinding(sqlite3_bind_text(m_statement, index, text ? text : "", static_cast<int>(length),
                                   SQLITE_TRANSIENT),
                 "Error binding text param");
}

// Parameter indexes start at 1. SQLite refuses a binding on a statement in mid-run, which is why
// Execute resets before it returns.
void CppSQLite3Statement::BindInt(int index, int value) {
    RequireStatement();
    CheckBinding(sqlite3_bind_int(m_statement, index, value), "Error binding int param");
}

void CppSQLite3Statement::BindInt64(int index, int64_t value) {
    RequireStatement();
    CheckBinding(sqlite3_bind_int64(m_statement, index, static_cast<sqlite3_int64>(value)),
                 "Error binding int64 param");
}

void CppSQLite3Statement::BindDouble(int index, double value) {
    RequireStatement();
    CheckBinding(sqlite3_bind_double(m_statement, index, value), "Error binding double param");
}

// The bytes are copied during the call. A null pointer binds NULL, whatever the length.
void CppSQLite3Statement::BindBlob(int index, const void* bytes, int length) {
    RequireStatement();
    CheckBinding(sqlite3_bind_blob(m_statement, index, bytes, length, SQLITE_TRANSIENT),
                 "Error binding blob param");
}

void CppSQLite3Statement::BindNull(int index) {
    RequireStatement();
    CheckBinding(sqlite3_bind_null(m_statement, index), "Error binding null param");
}

void CppSQLite3Statement::Release() {
    if (!m_statement) return;
    int rc = sqlite3_finalize(m_statement);
    // Cleared before the possible throw, so a second Release does nothing.
    m_statement = nullptr;
    if (rc != SQLITE_OK) sqlaccess::ThrowEngineError(m_db, rc);
}

void CppSQLite3Statement::RequireStatement() const { sqlaccess::RequireStatement(m_statement); }

}  // namespace sqlaccess
}  // namespace drav
