// The thin object layer over SQLite through which every statement of the
// record file runs: connection, forward-only cursor, prepared statement and
// the one exception type. Every failure is thrown as CppSQLite3Exception.
#ifndef DRAVABP_SQLACCESS_CPPSQLITE3_H
#define DRAVABP_SQLACCESS_CPPSQLITE3_H

#include <cstddef>
#include <cstdint>

struct sqlite3;
struct sqlite3_stmt;

namespace drav {
namespace sqlaccess {

// Code of the layer's own failures.
constexpr int CPPSQLITE_ERROR = 1000;

// Opens (creating when missing) the database at a UTF-8 path (or "file:"
// URI) read-write through the page codec's file-system layer (plain files
// stay plain until a key is set) and, when that succeeded, hardens it against
// hostile files (SqlHardening.h) and registers the extension SQL functions.
// The handle is handed out even on failure, since it
// still has to be closed. Returns the engine's result code.
int OpenSqlConnection(const char* utf8Path, sqlite3** connection);

// The same for an existing file that the connection must not change: opened
// read-only, never created. A hot journal beside the file is then refused
// (SQLITE_READONLY_ROLLBACK) instead of being rolled back into it.
int OpenSqlConnectionReadOnly(const char* utf8Path, sqlite3** connection);

// The layer's exception: a result code and the text "NAME[code]: message".
class CppSQLite3Exception {
public:
    // When takeOwnership is set the message was allocated by the engine
    // (sqlite3_exec) and is freed once the text is built.
    CppSQLite3Exception(int code, const char* message = nullptr, bool takeOwnership = false);
    CppSQLite3Exception(const CppSQLite3Exception& other);
    CppSQLite3Exception& operator=(const CppSQLite3Exception&) = delete;
    virtual ~CppSQLite3Exception();

    int Code() const { return m_code; }
    // The text; empty when the engine had no memory for it.
    const char* Message() const { return m_text ? m_text : ""; }

    // Name of a result code ("SQLITE_BUSY", "CPPSQLITE_ERROR", "UNKNOWN_ERROR").
    static const char* CodeName(int code);

private:
    int m_code;
    char* m_text;
};

// A forward-only cursor over the rows of one query. Moved, never copied.
class CppSQLite3Query {
public:
    CppSQLite3Query(sqlite3* db, sqlite3_stmt* statement, bool atEnd, bool ownsStatement);
    CppSQLite3Query(CppSQLite3Query&& other) noexcept;
    // Releases the own statement (swallowing failures) and takes over the
    // other cursor's; the other cursor is left without a statement.
    CppSQLite3Query& operator=(CppSQLite3Query&& other) noexcept;
    CppSQLite3Query(const CppSQLite3Query&) = delete;
    CppSQLite3Query& operator=(const CppSQLite3Query&) = delete;
    virtual ~CppSQLite3Query();

    bool AtEnd() const;
    void Next();

    int ColumnIndex(const char* name) const;
    int ColumnType(int index) const;

    int IntValue(int index, int nullValue = 0) const;
    int IntValue(const char* name, int nullValue = 0) const;
    int64_t Int64Value(int index, int64_t nullValue = 0) const;
    int64_t Int64Value(const char* name, int64_t nullValue = 0) const;
    double RealValue(int index, double nullValue = 0.0) const;
    double RealValue(const char* name, double nullValue = 0.0) const;
    // Text owned by the engine, valid until the cursor steps or is released.
    const char* TextValue(int index, const char* nullValue = "") const;
    const char* TextValue(const char* name, const char* nullValue = "") const;

    void Release();

private:
    int RequireColumn(const char* name) const;
    void RequireStatement() const;

    sqlite3* m_db;
    sqlite3_stmt* m_statement;
    bool m_atEnd;
    int m_columnCount;
    bool m_ownsStatement;
};

// A prepared statement with parameters bound by 1-based index.
class CppSQLite3Statement {
public:
    CppSQLite3Statement(sqlite3* db, sqlite3_stmt* statement);
    CppSQLite3Statement(CppSQLite3Statement&& other) noexcept;
    CppSQLite3Statement& operator=(CppSQLite3Statement&& other) noexcept;
    CppSQLite3Statement(const CppSQLite3Statement&) = delete;
    CppSQLite3Statement& operator=(const CppSQLite3Statement&) = delete;
    virtual ~CppSQLite3Statement();

    // Steps once, resets (keeping the bindings) and returns the change count.
    int Execute();

    // Binds the bytes up to the first NUL, at most maxBytes of them, as TEXT.
    void BindText(int index, const char* text, size_t maxBytes);
    void BindInt(int index, int value);
    void BindInt64(int index, int64_t value);
    void BindDouble(int index, double value);
    void BindBlob(int index, const void* bytes, int length);
    void BindNull(int index);

    void Release();

private:
    void RequireStatement() const;

    sqlite3* m_db;
    sqlite3_stmt* m_statement;
};

// One connection to a database file.
class CppSQLite3DB {
public:
    CppSQLite3DB();
    CppSQLite3DB(const CppSQLite3DB&) = delete;
    CppSQLite3DB& operator=(const CppSQLite3DB&) = delete;
    virtual ~CppSQLite3DB();

    // Opens the file at a path in the ANSI code page.
    void Open(const char* path);
    // Opens an existing file read-only (OpenSqlConnectionReadOnly).
    void OpenReadOnly(const char* path);
    void Close();
    bool IsOpen() const { return m_db != nullptr; }

    // Runs every statement of the text; the change count of the last one.
    int Execute(const char* sql);
    CppSQLite3Query RunQuery(const char* sql);
    CppSQLite3Statement Prepare(const char* sql);
    void SetBusyWait(int milliseconds);

private:
    void OpenWith(const char* path, int (*open)(const char*, sqlite3**));
    sqlite3_stmt* PrepareHandle(const char* sql);
    void RequireOpen() const;

    sqlite3* m_db;
    int m_busyWait;
};

}  // namespace sqlaccess
}  // namespace drav

#endif
