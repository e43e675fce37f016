// Times median, the quartiles, mode and stdev over a table of integer rows
// in ascending, descending, random, all-equal and few-distinct order, each
// against the time of "SELECT x FROM t ORDER BY x" over the same rows.
// Goal: the order statistics at most 1.0 times the sort in every order.
//
// Usage: bench_sqlfunctions [rows] [repetitions]   (defaults 1000000 and 3)
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "dravabp/sqlaccess/CppSQLite3.h"

namespace {

void Check(sqlite3* db, int rc, const char* what) {
    if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW) return;
    std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
    std::exit(1);
}

// Replaces table t with the given values.
void Fill(sqlite3* db, const std::vector<sqlite3_int64>& values) {
    Check(db, sqlite3_exec(db, "DROP TABLE IF EXISTS t; CREATE TABLE t(x INTEGER); BEGIN", nullptr, nullptr, nullptr),
          "create");
    sqlite3_stmt* insert = nullptr;
    Check(db, sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?1)", -1, &insert, nullptr), "prepare insert");
    for (sqlite3_int64 v : values) {
        sqlite3_bind_int64(insert, 1, v);
        Check(db, sqlite3_step(insert), "insert");
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    Check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), "commit");
}

// Best time in milliseconds of stepping through every row of sql. With last,
// the text of the first column of each row is read and that of the last row
// left in last; without it (the sort's floor) no row's text is read, so the
// floor is the sort alone.
double Time(sqlite3* db, const std::string& sql, int repetitions, std::string* last) {
    double best = 0;
    for (int r = 0; r < repetitions; ++r) {
        sqlite3_stmt* st = nullptr;
        Check(db, sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), sql.c_str());
        auto start = std::chrono::steady_clock::now();
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            if (last == nullptr) continue;
            const unsigned char* text = sqlite3_column_text(st, 0);
            *last = text ? reinterpret_cast<const char*>(text) : "NULL";
        }
        auto stop = std::chrono::steady_clock::now();
        Check(db, rc, sql.c_str());
        sqlite3_finalize(st);
        double ms = std::chrono::duration<double, std::milli>(stop - start).count();
        if (r == 0 || ms < best) best = ms;
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
    int repetitions = argc > 2 ? std::atoi(argv[2]) : 3;
    if (rows <= 0 || repetitions <= 0) {
        std::fprintf(stderr, "usage: %s [rows] [repetitions]\n", argv[0]);
        return 2;
    }
    sqlite3* db = nullptr;
    Check(db, drav::sqlaccess::OpenSqlConnection(":memory:", &db), "open");

    std::vector<sqlite3_int64> ascending(static_cast<size_t>(rows));
    std::iota(ascending.begin(), ascending.end(), 0);
    std::vector<sqlite3_int64> shuffled = ascending;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937_64(20240611));
    std::vector<sqlite3_int64> descending(ascending.rbegin(), ascending.rend());
    std::vector<sqlite3_int64> equal(static_cast<size_t>(rows), 42);
    std::vector<sqlite3_int64> few = shuffled;
    for (sqlite3_int64& v : few) v %= 16;
    const struct {
        const char* name;
        const std::vector<sqlite3_int64>* values;
    } orders[] = {{"ascending", &ascending}, {"descending", &descending}, {"random", &shuffled},
                  {"all-equal", &equal}, {"few", &few}};
    const char* const aggregates[] = {"median", "lower_quartile", "upper_quartile", "mode", "stdev"};

    std::printf("%ld rows, best of %d runs\n", rows, repetitions);
    std::printf("%-10s %-15s %12s %12s %8s  %s\n", "order", "function", "ms", "sort ms", "ratio", "result");
    for (const auto& order : orders) {
        Fill(db, *order.values);
        double sort = Time(db, "SELECT x FROM t ORDER BY x", repetitions, nullptr);
        for (const char* aggregate : aggregates) {
            std::string result;
            double ms = Time(db, std::string("SELECT ") + aggregate + "(x) FROM t", repetitions, &result);
            std::printf("%-10s %-15s %12.1f %12.1f %8.2f  %s\n", order.name, aggregate, ms, sort, ms / sort,
                        result.c_str());
        }
    }
    sqlite3_close(db);
    return 0;
}
