// Hardening of the library's connections against hostile database files.
#include "dravabp/sqlaccess/SqlHardening.h"

#include <sqlite3.h>

#include <atomic>
#include <cstdint>

namespace drav {
namespace sqlaccess {

namespace {

// How often (in virtual-machine steps) the progress handler is called.
constexpr int kProgressInterval = 10000;

std::atomic<int64_t> g_stepLimit{kDefaultStatementStepLimit};

// What the progress handler saw last on this thread: the connection, a
// mark of its statements under way, and how many calls in a row saw both.
// The engine's own step counters are brought up to date only when a step
// returns, so they cannot tell how long the step under way has run.
struct RunningWork {
    sqlite3* db = nullptr;
    uintptr_t busyMark = 0;
    int64_t calls = 0;
};
thread_local RunningWork t_running;

uintptr_t BusyStatementsMark(sqlite3* db) {
    uintptr_t mark = 0;
    for (sqlite3_stmt* s = sqlite3_next_stmt(db, nullptr); s; s = sqlite3_next_stmt(db, s)) {
        if (sqlite3_stmt_busy(s)) mark = mark * 31 + reinterpret_cast<uintptr_t>(s);
    }
    return mark;
}

// Ends the statement under way once the same statements have been under
// way for more than the step limit.
int StopLongStatements(void* connection) {
    sqlite3* db = static_cast<sqlite3*>(connection);
    uintptr_t mark = BusyStatementsMark(db);
    RunningWork& running = t_running;
    if (running.db != db || running.busyMark != mark) {
        running.db = db;
        running.busyMark = mark;
        running.calls = 0;
    }
    ++running.calls;
    return running.calls * kProgressInterval > g_stepLimit.load(std::memory_order_relaxed) ? 1 : 0;
}

}  // namespace

void HardenSqlConnection(sqlite3* db) {
    if (!db) return;
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, kMaxValueBytes);
    sqlite3_progress_handler(db, kProgressInterval, StopLongStatements, db);
}

void StartStatementBudget() { t_running = RunningWork(); }

void SetStatementStepLimit(int64_t steps) {
    g_stepLimit.store(steps > 0 ? steps : kDefaultStatementStepLimit, std::memory_order_relaxed);
}

const char kStatementStoppedText[] = "statement stopped: it ran far longer than any record file needs";

}  // namespace sqlaccess
}  // namespace drav
