// The work both codec benchmarks time: rows of 1000 random bytes written in
// transactions of 500 rows until the file holds about 20 MB, then every row
// read back five times, each time through a fresh connection with the
// default page cache, so that nearly every page comes from the file.
// Every arm, plain or keyed, on either engine, uses pages of kPageSize
// bytes. Synchronous writes are off in every run, so that the time is the
// engine's and the cipher's rather than the disk's. Each connection's setup
// (the key, the page size, creating the empty table) runs before the timer
// starts: the engines turn a password into a key at different moments (ours
// at the key pragma, SQLCipher at its first page), and neither is timed.
// Only the engine's C interface is used, so the same text builds against
// either engine.
#ifndef BENCH_PAGECODEC_CODECWORKLOAD_H
#define BENCH_PAGECODEC_CODECWORKLOAD_H

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace codecbench {

constexpr int kRows = 20000;
constexpr int kRowsPerTransaction = 500;
constexpr int kScans = 5;  // full reads per run, each on a new connection
constexpr int kPageSize = 4096;

using Opener = std::function<sqlite3*(const std::string& path)>;

struct Times {
    double writeMs = 0;
    double readMs = 0;
};

inline void Check(sqlite3* db, int rc, const char* what) {
    if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW) return;
    std::fprintf(stderr, "%s: %s\n", what, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    std::exit(1);
}

inline double MsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Opens a connection and runs its setup (the key and page-size pragmas, or
// nothing), then reads the schema: a keyed connection has its key in use
// before anything is timed.
inline sqlite3* Prepare(const Opener& open, const std::string& path, const std::string& setup) {
    sqlite3* db = open(path);
    if (!setup.empty()) Check(db, sqlite3_exec(db, setup.c_str(), nullptr, nullptr, nullptr), "setup");
    Check(db, sqlite3_exec(db, "PRAGMA synchronous=OFF; SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr),
          "first read");
    return db;
}

// One run on a new file: the write and the read time.
inline Times RunOnce(const Opener& open, const std::string& path, const std::string& setup) {
    std::remove(path.c_str());
    std::remove((path + "-journal").c_str());
    Times times;
    sqlite3* db = Prepare(open, path, setup);
    // The first page written (which makes SQLCipher derive its key) is
    // setup too.
    Check(db, sqlite3_exec(db, "CREATE TABLE t(id INTEGER PRIMARY KEY, v BLOB)", nullptr, nullptr, nullptr), "create");
    auto start = std::chrono::steady_clock::now();
    sqlite3_stmt* insert = nullptr;
    Check(db, sqlite3_prepare_v2(db, "INSERT INTO t(v) VALUES (randomblob(1000))", -1, &insert, nullptr), "prepare");
    for (int row = 0; row < kRows; ++row) {
        if (row % kRowsPerTransaction == 0) Check(db, sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), "begin");
        Check(db, sqlite3_step(insert), "insert");
        sqlite3_reset(insert);
        if (row % kRowsPerTransaction == kRowsPerTransaction - 1) {
            Check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), "commit");
        }
    }
    sqlite3_finalize(insert);
    times.writeMs = MsSince(start);
    sqlite3_stmt* pageSize = nullptr;
    Check(db, sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &pageSize, nullptr), "prepare page size");
    Check(db, sqlite3_step(pageSize), "page size");
    if (sqlite3_column_int(pageSize, 0) != kPageSize) {
        std::fprintf(stderr, "pages of %d bytes, not %d\n", sqlite3_column_int(pageSize, 0), kPageSize);
        std::exit(1);
    }
    sqlite3_finalize(pageSize);
    sqlite3_close(db);

    for (int scanNumber = 0; scanNumber < kScans; ++scanNumber) {
        db = Prepare(open, path, setup);
        start = std::chrono::steady_clock::now();
        sqlite3_stmt* scan = nullptr;
        // max(v) loads every value whole (length(v) alone would not read
        // the pages a long value overflows into).
        Check(db, sqlite3_prepare_v2(db, "SELECT count(*), max(v) FROM t", -1, &scan, nullptr), "prepare scan");
        Check(db, sqlite3_step(scan), "scan");
        if (sqlite3_column_int64(scan, 0) != kRows || sqlite3_column_bytes(scan, 1) != 1000) {
            std::fprintf(stderr, "the rows did not come back whole\n");
            std::exit(1);
        }
        sqlite3_finalize(scan);
        times.readMs += MsSince(start);
        sqlite3_close(db);
    }
    std::remove(path.c_str());
    return times;
}

// The page size every arm uses, as a pragma.
inline std::string PageSizePragma(const char* pragma = "page_size") {
    return "PRAGMA " + std::string(pragma) + "=" + std::to_string(kPageSize) + ";";
}

// Best of the repetitions, write and read each.
inline Times Best(const Opener& open, const std::string& path, const std::string& setup, int repetitions) {
    Times best;
    for (int r = 0; r < repetitions; ++r) {
        Times t = RunOnce(open, path, setup);
        if (r == 0 || t.writeMs < best.writeMs) best.writeMs = t.writeMs;
        if (r == 0 || t.readMs < best.readMs) best.readMs = t.readMs;
    }
    return best;
}

// Prints the times of one keyed arm against the engine's plain floor, and a
// last line "ratio <arm> <write> <read>" (encrypted time over plain time).
inline void Report(const char* arm, const Times& plain, const Times& encrypted) {
    std::printf("%-18s %-6s %10s %12s %7s\n", arm, "phase", "plain ms", "encrypted ms", "ratio");
    std::printf("%-18s %-6s %10.1f %12.1f %7.2f\n", arm, "write", plain.writeMs, encrypted.writeMs,
                encrypted.writeMs / plain.writeMs);
    std::printf("%-18s %-6s %10.1f %12.1f %7.2f\n", arm, "read", plain.readMs, encrypted.readMs,
                encrypted.readMs / plain.readMs);
    std::printf("ratio %s %.3f %.3f\n", arm, encrypted.writeMs / plain.writeMs, encrypted.readMs / plain.readMs);
}

}  // namespace codecbench

#endif
