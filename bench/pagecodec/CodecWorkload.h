// The work both codec benchmarks time: rows of 1000 random bytes written in
// transactions of 500 rows until the file holds about 20 MB, then every row
// read back five times, each time through a fresh connection with the
// default page cache, so that nearly every page comes from the file. Synchronous writes are off in
// both runs, so that the time is the engine's and the cipher's rather than
// the disk's. Only the engine's C interface is used, so the same text builds
// against either engine.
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

// Sets the key (when there is one) and reads the schema, so that the cost of
// turning a password into a key is not part of the times.
inline sqlite3* Prepare(const Opener& open, const std::string& path, const std::string& keyPragma) {
    sqlite3* db = open(path);
    if (!keyPragma.empty()) Check(db, sqlite3_exec(db, keyPragma.c_str(), nullptr, nullptr, nullptr), "key");
    Check(db, sqlite3_exec(db, "PRAGMA synchronous=OFF; SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr),
          "first read");
    return db;
}

// One run on a new file: the write and the read time.
inline Times RunOnce(const Opener& open, const std::string& path, const std::string& keyPragma) {
    std::remove(path.c_str());
    std::remove((path + "-journal").c_str());
    Times times;
    sqlite3* db = Prepare(open, path, keyPragma);
    auto start = std::chrono::steady_clock::now();
    Check(db, sqlite3_exec(db, "CREATE TABLE t(id INTEGER PRIMARY KEY, v BLOB)", nullptr, nullptr, nullptr), "create");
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
    sqlite3_close(db);

    for (int scanNumber = 0; scanNumber < kScans; ++scanNumber) {
        db = Prepare(open, path, keyPragma);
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

// Best of the repetitions, write and read each.
inline Times Best(const Opener& open, const std::string& path, const std::string& keyPragma, int repetitions) {
    Times best;
    for (int r = 0; r < repetitions; ++r) {
        Times t = RunOnce(open, path, keyPragma);
        if (r == 0 || t.writeMs < best.writeMs) best.writeMs = t.writeMs;
        if (r == 0 || t.readMs < best.readMs) best.readMs = t.readMs;
    }
    return best;
}

// Times plain and encrypted runs and prints them with their ratios; the last
// line is "ratio <write> <read>".
inline void Compare(const char* engine, const Opener& open, const std::string& path, const std::string& keyPragma,
                    int repetitions) {
    Times plain = Best(open, path, "", repetitions);
    Times encrypted = Best(open, path, keyPragma, repetitions);
    std::printf("%-10s %-6s %12s %12s %8s\n", engine, "phase", "plain ms", "encrypted ms", "ratio");
    std::printf("%-10s %-6s %12.1f %12.1f %8.2f\n", engine, "write", plain.writeMs, encrypted.writeMs,
                encrypted.writeMs / plain.writeMs);
    std::printf("%-10s %-6s %12.1f %12.1f %8.2f\n", engine, "read", plain.readMs, encrypted.readMs,
                encrypted.readMs / plain.readMs);
    std::printf("ratio %.3f %.3f\n", encrypted.writeMs / plain.writeMs, encrypted.readMs / plain.readMs);
}

}  // namespace codecbench

#endif
