// The forward-only result cursor of the SQL access layer.
#include <sqlite3.h>

#include <cstring>

#include "dravabp/sqlaccess/CppSQLite3.h"
#include "dravabp/sqlaccess/SqlChecks.h"
#include "dravabp/sqlaccess/SqlHardening.h"

namespace drav {
namespace sqlaccess {

// Walks the rows of a statement that has already been stepped once, so a new cursor stands on its
// first row or at the end. A caller tests AtEnd, reads columns and calls Next, which does not test
// m_atEnd itself. Reads by name resolve to an index through RequireColumn and then share the path
// of reads by index, where ColumnType checks statement and range. A null m_statement marks a
// cursor that was released, moved from or stopped by a failed step, and those calls then throw.
CppSQLite3Query::CppSQLite3Query(sqlite3* db, sqlite3_stmt* statement, bool atEnd, bool ownsStatement)
    : m_db(db), m_statement(statement), m_atEnd(atEnd),
      m_columnCount(statement ? sqlite3_column_count(statement) : 0), m_ownsStatement(ownsStatement) {}

CppSQLite3Query::CppSQLite3Query(CppSQLite3Query&& other) noexcept
    : m_db(other.m_db), m_statement(other.m_statement), m_atEnd(other.m_atEnd),
      m_columnCount(other.m_columnCount), m_ownsStatement(other.m_ownsStatement) {
    // Without this, both destructors would finalize the same statement.
    other.m_statement = nullptr;
}

CppSQLite3Query& CppSQLite3Query::operator=(CppSQLite3Query&& other) noexcept {
    if (this == &other) return *this;
    // Release can throw the error of an earlier step, and an exception leaving a noexcept function
    // ends the program. The old handle is already cleared by then, so the assignment can go on.
    try {
        Release();
    } catch (...) {
    }
    // Both cursors belong to one connection; a cursor without one takes it.
    if (!m_db) m_db = other.m_db;
    m_statement = other.m_statement;
    m_atEnd = other.m_atEnd;
    m_columnCount = other.m_columnCount;
    m_ownsStatement = other.m_ownsStatement;
    other.m_statement = nullptr;
    return *this;
}

CppSQLite3Query::~CppSQLite3Query() {
    // Destructors are noexcept by default, so an error from finalizing is dropped here.
    try {
        Release();
    } catch (...) {
    }
}

bool CppSQLite3Query::AtEnd() const {
    RequireStatement();
    return m_atEnd;
}

// Steps to the next row; a failing step finalizes the statement at once.
void CppSQLite3Query::Next() {
    RequireStatement();
    sqlaccess::StartStatementBudget();
    int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_DONE) {
        // The statement is kept at the end, so column names can still be looked up.
        m_atEnd = true;
        return;
    }
    if (rc == SQLITE_ROW) return;
    // Finalizing returns the failed step's error code again. The pointer is cleared before the
    // throw so that the destructor does not finalize a second time.
    rc = sqlite3_finalize(m_statement);
    m_statement = nullptr;
    sqlaccess::ThrowEngineError(m_db, rc);
}

// The first column, in column order, whose name equals name byte for byte.
int CppSQLite3Query::ColumnIndex(const char* name) const {
    RequireStatement();
    // A null name counts as not found; RequireColumn turns the -1 into an exception.
    if (!name) return -1;
    for (int i = 0; i < m_columnCount; ++i) {
        const char* column = sqlite3_column_name(m_statement, i);
        if (column && std::strcmp(column, name) == 0) return i;
    }
    return -1;
}

int CppSQLite3Query::ColumnType(int index) const {
    RequireStatement();
    // SQLite leaves the result for an index out of range undefined, so it is refused here. With 3
    // columns, 0 to 2 pass.
    if (index < 0 || index >= m_columnCount) {
        throw CppSQLite3Exception(CPPSQLITE_ERROR, "Invalid field index requested");
    }
    return sqlite3_column_type(m_statement, index);
}

int CppSQLite3Query::IntValue(int index, int nullValue) const {
    // The type is tested first because SQLite reads NULL as 0. With nullValue -1, a stored 0 gives
    // 0 and NULL gives -1.
    if (ColumnType(index) == SQLITE_NULL) return nullValue;
    return sqlite3_column_int(m_statement, index);
}

int CppSQLite3Query::IntValue(const char* name, int nullValue) const {
    return IntValue(RequireColumn(name), nullValue);
}

// Use this for values beyond 32 bits: 3000000000 comes back whole, while IntValue keeps the low 32
// bits and gives -1294967296.
int64_t CppSQLite3Query::Int64Value(int index, int64_t nullValue) const {
    if (ColumnType(index) == SQLITE_NULL) return nullValue;
    return sqlite3_column_int64(m_statement, index);
}

int64_t CppSQLite3Query::Int64Value(const char* name, int64_t nullValue) const {
    return Int64Value(RequireColumn(name), nullValue);
}

double CppSQLite3Query::RealValue(int index, double nullValue) const {
    if (ColumnType(index) == SQLITE_NULL) return nullValue;
    // SQLite converts text by its numeric prefix, so "12abc" reads as 12.0.
    return sqlite3_column_double(m_statement, index);
}

double CppSQLite3Query::RealValue(const char* name, double nullValue) const {
    return RealValue(RequireColumn(name), nullValue);
}

// The text belongs to the engine and lasts at most until the next step or the release of the
// statement; copy it to keep it longer. For NULL the caller's own pointer comes back.
const char* CppSQLite3Query::TextValue(int index, const char* nullValue) const {
    if (ColumnType(index) == SQLITE_NULL) return nullValue;
    const unsigned char* text = sqlite3_column_text(m_statement, index);
    // Only an allocation failure of the engine gives no text here.
    return text ? reinterpret_cast<const char*>(text) : nullValue;
}

const char* CppSQLite3Query::TextValue(const char* name, const char* nullValue) const {
    return TextValue(RequireColumn(name), nullValue);
}

void CppSQLite3Query::Release() {
    // A cursor that does not own its statement leaves finalizing to the owner.
    if (!m_statement || !m_ownsStatement) return;
    int rc = sqlite3_finalize(m_statement);
    m_statement = nullptr;
    if (rc != SQLITE_OK) sqlaccess::ThrowEngineError(m_db, rc);
}

int CppSQLite3Query::RequireColumn(const char* name) const {
    int index = ColumnIndex(name);
    if (index < 0) throw CppSQLite3Exception(CPPSQLITE_ERROR, "Invalid field name requested");
    return index;
}

// The qualified name reaches the shared check; the bare name would find this member again.
void CppSQLite3Query::RequireStatement() const { sqlaccess::RequireStatement(m_statement); }

}  // namespace sqlaccess
}  // namespace drav
