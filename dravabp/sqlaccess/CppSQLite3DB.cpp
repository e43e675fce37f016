// The connection class of the SQL access layer.
#include <sqlite3.h>

#include <string>

#include "dravabp/sqlaccess/CppSQLite3.h"
#include "dravabp/sqlaccess/SqlChecks.h"
#include "dravabp/sqlaccess/SqlHardening.h"
#include "dravabp/sqlaccess/SqlPath.h"

namespace drav {
namespace sqlaccess {

namespace {

constexpr int kDefaultBusyWait = 60000;

}  // namespace

CppSQLite3DB::CppSQLite3DB() : m_db(nullptr), m_busyWait(kDefaultBusyWait) {}

CppSQLite3DB::~CppSQLite3DB() {
    try {
        Close();
    } catch (...) {
    }
}

void CppSQLite3DB::Open(const char* path) { OpenWith(path, OpenSqlConnection); }

void CppSQLite3DB::OpenReadOnly(const char* path) { OpenWith(path, OpenSqlConnectionReadOnly); }

// Opens the file (an open connection is closed first); on failure the
// half-open handle stays stored so that Close releases it.
void CppSQLite3DB::OpenWith(const char* path, int (*open)(const char*, sqlite3**)) {
    Close();
    std::string utf8 = sqlaccess::EngineFilePath(path);
    int rc = open(utf8.c_str(), &m_db);
    if (rc != SQLITE_OK) sqlaccess::ThrowEngineError(m_db, rc);
    SetBusyWait(m_busyWait);
}

void CppSQLite3DB::Close() {
    if (!m_db) return;
    if (sqlite3_close(m_db) != SQLITE_OK) {
        throw CppSQLite3Exception(CPPSQLITE_ERROR, "Unable to close database");
    }
    m_db = nullptr;
}

int CppSQLite3DB::Execute(const char* sql) {
    RequireOpen();
    char* message = nullptr;
    sqlaccess::StartStatementBudget();
    int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &message);
    if ((rc & 0xFF) == SQLITE_INTERRUPT) {
        sqlite3_free(message);
        sqlaccess::ThrowEngineError(m_db, rc);
    }
    if (rc != SQLITE_OK) throw CppSQLite3Exception(rc, message, true);
    return sqlite3_changes(m_db);
}

// Prepares the text and steps once: the cursor is on the first row or at end.
CppSQLite3Query CppSQLite3DB::RunQuery(const char* sql) {
    RequireOpen();
    sqlite3_stmt* statement = PrepareHandle(sql);
    sqlaccess::RequireStatement(statement);
    sqlaccess::StartStatementBudget();
    int rc = sqlite3_step(statement);
    if (rc == SQLITE_DONE) return CppSQLite3Query(m_db, statement, true, true);
    if (rc == SQLITE_ROW) return CppSQLite3Query(m_db, statement, false, true);
    rc = sqlite3_finalize(statement);
    sqlaccess::ThrowEngineError(m_db, rc);
}

CppSQLite3Statement CppSQLite3DB::Prepare(const char* sql) {
    RequireOpen();
    return CppSQLite3Statement(m_db, PrepareHandle(sql));
}

void CppSQLite3DB::SetBusyWait(int milliseconds) {
    m_busyWait = milliseconds;
    if (m_db) sqlite3_busy_timeout(m_db, milliseconds);
}

// Prepares the first statement of the text; none for a text without one.
sqlite3_stmt* CppSQLite3DB::PrepareHandle(const char* sql) {
    RequireOpen();
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(m_db, sql ? sql : "", -1, &statement, nullptr);
    if (rc != SQLITE_OK) sqlaccess::ThrowEngineError(m_db, rc);
    return statement;
}

void CppSQLite3DB::RequireOpen() const { sqlaccess::RequireConnection(m_db); }

}  // namespace sqlaccess
}  // namespace drav
