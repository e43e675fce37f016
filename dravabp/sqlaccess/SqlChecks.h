// Checks and throws shared by the classes of the SQL access layer.
#ifndef DRAVABP_SQLACCESS_SQLCHECKS_H
#define DRAVABP_SQLACCESS_SQLCHECKS_H

struct sqlite3;
struct sqlite3_stmt;

namespace drav {
namespace sqlaccess {

// Throws CPPSQLITE_ERROR "Database not open" when db is null.
void RequireConnection(const sqlite3* db);
// Throws CPPSQLITE_ERROR "Null Virtual Machine pointer" when statement is null.
void RequireStatement(const sqlite3_stmt* statement);
// Throws code with the engine's last message on db.
[[noreturn]] void ThrowEngineError(sqlite3* db, int code);

}  // namespace sqlaccess
}  // namespace drav

#endif
