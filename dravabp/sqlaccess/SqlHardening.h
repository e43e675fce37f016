// Settings that every connection of the library gets before its first
// statement, because the files it opens are named by hosts and users and
// cannot be trusted: defensive mode, no trusted schema, no triggers or views,
// a length limit and a bound on the work of any one statement.
#ifndef DRAVABP_SQLACCESS_SQLHARDENING_H
#define DRAVABP_SQLACCESS_SQLHARDENING_H

#include <cstdint>

struct sqlite3;

namespace drav {
namespace sqlaccess {

// Longest text or blob a connection accepts (bytes).
constexpr int kMaxValueBytes = 64 << 20;

// Virtual-machine steps after which the statements under way on a
// connection are ended (counted while the same ones stay under way). The largest
// statement on a record file of 65,535 measurements needs a few million.
constexpr int64_t kDefaultStatementStepLimit = 1000000000;

// Applies the settings to an open connection.
void HardenSqlConnection(sqlite3* db);

// Starts a new count of steps for the calling thread: the layer calls it
// before each step, so that a freed statement's count never passes to a new
// one at the same address.
void StartStatementBudget();

// Replaces the step limit in force on every connection (tests); a value
// <= 0 puts the default back.
void SetStatementStepLimit(int64_t steps);

// The error text of a statement ended by the step limit (the engine reports
// it as SQLITE_INTERRUPT, which the library causes in no other way).
extern const char kStatementStoppedText[];

}  // namespace sqlaccess
}  // namespace drav

#endif
