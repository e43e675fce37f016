// The aggregate SQL functions: the documented values, the kind fixed by a
// group's first value, 64-bit keys at their limits, per-group state that is
// freed also when a statement ends early, large sorted input, and random
// groups against Python's statistics module and a brute-force percentile.
#include <gtest/gtest.h>
#include <sqlite3.h>
#if defined(__GLIBC__) && (defined(__x86_64__) || defined(__i386__))
#include <fpu_control.h>
#endif

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "SqlFunctionFixture.h"

namespace {

// Runs the aggregate functions variance, stdev, mode, median, lower_quartile and upper_quartile
// through SQL statements and compares their results as text. Tables of cases go through
// ExpectAggregates to Aggregate, which wraps the rows in a one-column table t(x) and reports the
// result's SQL type with its value. Where every bit counts, tests read the column with Exact
// instead. The last test fills a database file of its own, so that a Python script can compute the
// same figures from the same rows.
struct AggregateCase {
    const char* values;  // rows of a VALUES list, or a whole SELECT
    const char* aggregate;
    // Type and value joined by a colon, as in integer:2, so that 2 and 2.0 cannot pass for each
    // other. A NULL result is the bare word null.
    const char* expected;
};

// "i:<integer>", "r:<real, 17 digits>" or "null" of one column.
std::string Exact(sqlite3_stmt* st, int column) {
    char text[64];
    switch (sqlite3_column_type(st, column)) {
    case SQLITE_INTEGER:
        std::snprintf(text, sizeof text, "i:%lld", static_cast<long long>(sqlite3_column_int64(st, column)));
        return text;
    case SQLITE_FLOAT:
        // Seventeen significant digits tell any two different doubles apart, so equal text here
        // means equal values.
        std::snprintf(text, sizeof text, "r:%.17g", sqlite3_column_double(st, column));
        return text;
    case SQLITE_NULL:
        return "null";
    default:
        // Text and blobs match no expected string, so an aggregate returning one fails its test.
        return "other";
    }
}

std::string ScriptPath() {
    // The variable wins when it is set and not empty. Otherwise the script is looked for beside
    // this source file, at the path the compiler recorded; if that path is relative, it depends on
    // the folder the test runs in.
    const char* source = std::getenv("DRAV_SOURCE_DIR");
    if (source != nullptr && *source != '\0') return std::string(source) + "/tests/dravabp/sqlaccess/aggregate_reference.py";
    return (std::filesystem::path(__FILE__).parent_path() / "aggregate_reference.py").string();
}

}  // namespace

class AggregateTest : public SqlFunctionTest {
protected:
    std::string Aggregate(const AggregateCase& c) {
        std::string rows = c.values;
        // The check is case-sensitive and looks at the first six characters. The SELECT form
        // exists for the empty group, "SELECT 1 WHERE 0", which a VALUES list cannot express.
        std::string source = rows.compare(0, 6, "SELECT") == 0 ? rows : "VALUES " + rows;
        std::string call = std::string(c.aggregate) + "(x)";
        // Without GROUP BY an aggregate query returns one row even for no input, so the empty
        // cases have a result to compare.
        return Query("WITH t(x) AS (" + source + ") SELECT " + call + ", typeof(" + call + ") FROM t", nullptr,
                     DescribeRow);
    }

    void ExpectAggregates(const std::vector<AggregateCase>& cases) {
        for (const AggregateCase& c : cases)
            EXPECT_EQ(Aggregate(c), c.expected) << c.aggregate << " over " << c.values;
    }
};

// The divisor is n - 1: the eight values have mean 5 and squared deviations adding up to 32, and
// 32 / 7 is 4.571. One value or none gives 0.0, not NULL. NULLs are left out of n, while the text
// 'abc' counts as 0, so with 2 it gives 2.0. The values around 1e9 have squares near 1e18, where
// subtracting large sums would lose digits; their deviations -6, -3, 3 and 6 give 90 / 3 = 30.
TEST_F(AggregateTest, VarianceAndStandardDeviation) {
    ExpectAggregates({
        {"(2),(4),(4),(4),(5),(5),(7),(9)", "variance", "real:4.57142857142857"},
        {"(2),(4),(4),(4),(5),(5),(7),(9)", "stdev", "real:2.1380899352994"},
        {"(5)", "variance", "real:0.0"},
        {"(5)", "stdev", "real:0.0"},
        {"SELECT 1 WHERE 0", "variance", "real:0.0"},
        {"SELECT 1 WHERE 0", "stdev", "real:0.0"},
        {"(NULL),(NULL)", "variance", "real:0.0"},
        {"(NULL),(NULL)", "stdev", "real:0.0"},
        {"(1),(NULL),(3)", "variance", "real:2.0"},
        {"('1'),('2'),('3')", "variance", "real:1.0"},
        {"('abc'),(2)", "variance", "real:2.0"},
        {"(1e150),(-1e150)", "variance", "real:2.0e+300"},
        {"(1e9 + 4),(1e9 + 7),(1e9 + 13),(1e9 + 16)", "variance", "real:30.0"},
    });
}

// A tie for the highest count gives NULL, but a tie among less frequent values does not matter.
// NULL rows are not counted, so a group of nothing else has no mode. 8589934592 is 2^33, which a
// key cut to 32 bits would turn into 0.
TEST_F(AggregateTest, Mode) {
    ExpectAggregates({
        {"(1),(2),(2),(3)", "mode", "integer:2"},
        {"(1),(1),(2),(2)", "mode", "null"},
        {"(1),(1),(2),(2),(3),(3),(3)", "mode", "integer:3"},
        {"(3),(3),(1),(1),(2),(2),(2),(9)", "mode", "integer:2"},
        {"(1.5),(1.5),(2)", "mode", "real:1.5"},
        {"SELECT 1 WHERE 0", "mode", "null"},
        {"(NULL),(NULL)", "mode", "null"},
        {"(NULL),(4),(NULL)", "mode", "integer:4"},
        {"(8589934592),(8589934592),(7)", "mode", "integer:8589934592"},
        {"(-9223372036854775808),(9223372036854775807),(-9223372036854775808)", "mode", "integer:-9223372036854775808"},
        // A later real in an integer group is truncated toward zero.
        {"(1),(2.9),(2)", "mode", "integer:2"},
        {"(-1),(-1.9),(2)", "mode", "integer:-1"},
        {"(2.0),(2),(3)", "mode", "real:2.0"},
        {"('7'),(7),('x')", "mode", "integer:7"},
    });
}

// The expected values follow one rule: with p as 1/4, 1/2 or 3/4, a whole n * p takes the mean of
// that value and the next, any other n * p rounds up to one value. Of eight values the upper
// quartile averages the 6th and 7th, 5 and 7, to 6.0; the lower averages 4 and 4 and stays integer
// 4. Two different integers give a real even when their mean is whole, as 1 and 3 give 2.0. Text
// is ordered by number: '10', '2', '3' has median 3.
TEST_F(AggregateTest, MedianAndQuartiles) {
    ExpectAggregates({
        {"(1),(2),(3)", "median", "integer:2"},
        {"(1),(2),(3),(4)", "median", "real:2.5"},
        {"(1),(1),(2),(2)", "median", "real:1.5"},
        {"(1.0),(2.0),(3.0)", "median", "real:2.0"},
        {"(1),(2),(3),(4)", "lower_quartile", "real:1.5"},
        {"(1),(2),(3),(4)", "upper_quartile", "real:3.5"},
        {"(2),(4),(4),(4),(5),(5),(7),(9)", "upper_quartile", "real:6.0"},
        {"(2),(4),(4),(4),(5),(5),(7),(9)", "lower_quartile", "integer:4"},
        {"(5)", "lower_quartile", "integer:5"},
        {"(5)", "upper_quartile", "integer:5"},
        // The group's first value fixes the kind.
        {"(1),(2.7),(3)", "median", "integer:2"},
        {"(2.5),(1),(3)", "median", "real:2.5"},
        {"(1),(-2.7),(5)", "median", "integer:1"},
        {"('10'),('2'),('3')", "median", "integer:3"},
        {"('abc'),('abd')", "median", "real:0.0"},
        {"(8589934592)", "median", "integer:8589934592"},
        {"(1),(NULL),(3)", "median", "real:2.0"},
        {"SELECT 1 WHERE 0", "median", "null"},
        {"(NULL),(NULL)", "median", "null"},
        {"(NULL)", "lower_quartile", "null"},
        {"(NULL)", "upper_quartile", "null"},
    });
}

// The mean of two keys near the 64-bit limits is taken without overflow,
// correctly rounded, and the same whatever precision the x87 unit is set to
// (a host on 32-bit Windows runs it at double precision).
TEST_F(AggregateTest, PercentileOfKeysAtTheIntegerLimits) {
    struct Case {
        const char* values;
        const char* expected;
    };
    // The first two keys add up to 2^64 - 3, which no signed 64-bit integer holds. Between 2^62
    // and 2^63 doubles are 1024 apart, so 2^62 + 0.5 rounds to 2^62, while 2^62 + 1536.5 lies just
    // past the midpoint between 1024 and 2048 and rounds up.
    const Case cases[] = {
        {"(9223372036854775807),(9223372036854775806)", "r:9.2233720368547758e+18"},
        {"(-9223372036854775808),(-9223372036854775807)", "r:-9.2233720368547758e+18"},
        {"(-9223372036854775808),(9223372036854775807)", "r:-0.5"},
        {"(9223372036854775807)", "i:9223372036854775807"},
        {"(4611686018427387904),(4611686018427387905)", "r:4.6116860184273879e+18"},
        // Means 2^63 - 3072 and -(2^63 - 3072), exact doubles.
        {"(9223372036854773760),(9223372036854771712)", "r:9.2233720368547727e+18"},
        {"(-9223372036854773760),(-9223372036854771712)", "r:-9.2233720368547727e+18"},
        // Mean 2^62 + 1536.5: the next double up, 2^62 + 2048.
        {"(4611686018427389440),(4611686018427389441)", "r:4.61168601842739e+18"},
    };
    auto run = [&](const char* precision) {
        for (const Case& c : cases) {
            // Fifteen digits would not do here: 2^62 and 2^62 + 2048 both read
            // 4.61168601842739e+18 at that length.
            std::string got = Query("WITH t(x) AS (VALUES " + std::string(c.values) + ") SELECT median(x) FROM t",
                                    nullptr, [](sqlite3_stmt* st) { return Exact(st, 0); });
            EXPECT_EQ(got, c.expected) << c.values << " at " << precision;
        }
    };
    run("the default precision");
#if defined(__GLIBC__) && (defined(__x86_64__) || defined(__i386__))
    // The control word outlives this test, so it is saved and put back. A mismatch inside run is a
    // non-fatal EXPECT and still reaches the restore.
    fpu_control_t saved;
    _FPU_GETCW(saved);
    // Both precision bits are cleared first, because the extended setting contains the double one
    // and OR alone would change nothing. Rounding mode and exception masks stay as they were.
    fpu_control_t doublePrecision = (saved & ~_FPU_EXTENDED) | _FPU_DOUBLE;
    _FPU_SETCW(doublePrecision);
    run("x87 double precision");
    _FPU_SETCW(saved);
#endif
}

TEST_F(AggregateTest, EachGroupHasItsOwnState) {
    // Column x has no declared type, so integers and reals keep their own kind, and the rows of
    // the groups are inserted interleaved.
    Exec("CREATE TABLE t(g, x);"
         "INSERT INTO t VALUES (1, 1), (2, 10.5), (1, 2), (3, NULL), (2, 10.5), (1, 3), (2, 20);");
    std::string rows;
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "SELECT g, median(x), mode(x), upper_quartile(x), stdev(x) FROM t "
                                 "GROUP BY g ORDER BY g",
                                 -1, &st, nullptr),
              SQLITE_OK);
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int column = 0; column < 5; ++column) rows += Exact(st, column) + (column < 4 ? " " : "\n");
    }
    sqlite3_finalize(st);
    // Group 2 is 10.5, 10.5, 20: its upper quartile is the third value, since 3 * 3/4 rounds up to
    // 3. Group 3 holds a single NULL and gives null for the ordered aggregates but 0 for stdev.
    EXPECT_EQ(rows,
              "i:1 i:2 null i:3 r:1\n"
              "i:2 r:10.5 r:10.5 r:20 r:5.4848275573014451\n"
              "i:3 null null null r:0\n");
}

// Statements that end before every group is finished still free the groups'
// trees (the leak checker of the sanitizer build watches this).
TEST_F(AggregateTest, StatementsEndingEarlyFreeTheirGroups) {
    Exec("CREATE TABLE t(g, x);"
         "WITH RECURSIVE c(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM c WHERE i < 999) "
         "INSERT INTO t SELECT i % 7, i * 1.5 FROM c;");
    // Group 0 holds the 143 multiples of 7 from 0 to 994, each times 1.5. The middle one is the
    // 72nd, 497 * 1.5 = 745.5.
    EXPECT_EQ(Query("SELECT g, median(x), mode(x) FROM t GROUP BY g LIMIT 1", nullptr,
                    [](sqlite3_stmt* st) { return Exact(st, 0) + " " + Exact(st, 1); }),
              "i:0 r:745.5");
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT g, lower_quartile(x), mode(g) FROM t GROUP BY g", -1, &st, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    // Finalized after the first of seven groups, without stepping to the end.
    sqlite3_finalize(st);
}

// A million distinct values in ascending order, and fewer in descending order.
TEST_F(AggregateTest, LargeSortedInput) {
    // Sorted keys are the worst case for a search tree that does not rebalance, since each new key
    // would add a level.
    auto counting = [](int last) {
        return "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < " + std::to_string(last) + ") ";
    };
    auto exact = [](sqlite3_stmt* st) { return Exact(st, 0); };
    EXPECT_EQ(Query(counting(1000000) + "SELECT median(x) FROM c", nullptr, exact), "r:500000.5");
    // 200001 - x runs from 200000 down to 1. A quarter of 200000 is whole, so the result is the
    // mean of 50000 and 50001.
    EXPECT_EQ(Query(counting(200000) + "SELECT lower_quartile(200001 - x) FROM c", nullptr, exact), "r:50000.5");
    // Integer division yields 0 and 100000 once and each number between them twice, so many values
    // tie and there is no mode.
    EXPECT_EQ(Query(counting(200000) + "SELECT mode(x / 2) FROM c", nullptr, exact), "null");
}

// Random groups checked by a script of Python's statistics module and a
// brute-force percentile over the same database file.
TEST_F(AggregateTest, RandomGroupsAgreeWithPythonReferences) {
#ifdef _WIN32
    GTEST_SKIP() << "the Python reference runs in the Linux build; the Windows test prefix has no python3";
#endif
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("sqlfunc-aggregates-" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(dir);
    std::string path = (dir / "groups.db").string();
    sqlite3* file = nullptr;
    ASSERT_EQ(drav::sqlaccess::OpenSqlConnection(path.c_str(), &file), SQLITE_OK);
    // The column x is left untyped so that values stay as bound. One transaction around the
    // inserts saves a commit per row.
    ASSERT_EQ(sqlite3_exec(file, "CREATE TABLE t(g INTEGER, x); BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_stmt* insert = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(file, "INSERT INTO t VALUES (?1, ?2)", -1, &insert, nullptr), SQLITE_OK);

    // The fixed seed makes the generator's sequence the same in each run, so a failing group can
    // be reproduced.
    std::mt19937_64 random(20240611);
    // Drawing from a pool of 25 makes reals repeat within a group; fresh random reals would hardly
    // ever have a mode.
    std::vector<double> reals;
    for (int i = 0; i < 25; ++i) reals.push_back(std::uniform_real_distribution<double>(-1000, 1000)(random));
    const int64_t limits[] = {INT64_MAX, INT64_MAX - 1, INT64_MIN, INT64_MIN + 1, INT64_MAX / 2, -3};
    auto row = [&](int group, auto bindValue) {
        sqlite3_bind_int(insert, 1, group);
        bindValue();
        // ASSERT leaves just this lambda, so the loop goes on after a failed row. The reset is
        // needed before the next bind.
        ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
        sqlite3_reset(insert);
    };
    // Groups 1 to 40 hold integers from -20 to 20, 41 to 80 reals and 81 to 90 keys mostly at the
    // integer limits, each with about a tenth NULLs; 91 to 95 hold nothing but NULLs.
    for (int group = 1; group <= 95; ++group) {
        int size = 1 + static_cast<int>(random() % 60);
        for (int i = 0; i < size; ++i) {
            if (group <= 90 && random() % 10 == 0) {
                row(group, [&] { sqlite3_bind_null(insert, 2); });
            } else if (group <= 40) {
                row(group, [&] { sqlite3_bind_int64(insert, 2, static_cast<int64_t>(random() % 41) - 20); });
            } else if (group <= 80) {
                row(group, [&] { sqlite3_bind_double(insert, 2, reals[random() % reals.size()]); });
            } else if (group <= 90) {
                row(group, [&] { sqlite3_bind_int64(insert, 2, limits[random() % 6]); });
            } else {
                row(group, [&] { sqlite3_bind_null(insert, 2); });
            }
        }
    }
    sqlite3_finalize(insert);
    // Another process sees committed rows only, so this must come before the script runs.
    ASSERT_EQ(sqlite3_exec(file, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);

    std::map<int, std::vector<std::string>> ours;
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(file,
                                 "SELECT g, variance(x), stdev(x), mode(x), median(x), lower_quartile(x), "
                                 "upper_quartile(x) FROM t GROUP BY g",
                                 -1, &st, nullptr),
              SQLITE_OK);
    while (sqlite3_step(st) == SQLITE_ROW) {
        std::vector<std::string>& values = ours[sqlite3_column_int(st, 0)];
        for (int column = 1; column <= 6; ++column) values.push_back(Exact(st, column));
    }
    sqlite3_finalize(st);
    sqlite3_close(file);

    std::string command = "python3 '" + ScriptPath() + "' '" + path + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
    // The output is read to its end first, so the script cannot block on a full pipe. A nonzero
    // exit status fails the test.
    ASSERT_EQ(pclose(pipe), 0) << output;
    std::filesystem::remove_all(dir);

    const char* const names[] = {"variance", "stdev", "mode", "median", "lower_quartile", "upper_quartile"};
    std::istringstream lines(output);
    int group = 0;
    int checked = 0;
    // Each group is its number followed by six results, in the order of names and in the notation
    // of Exact.
    while (lines >> group) {
        ASSERT_EQ(ours.count(group), 1u) << group;
        for (int i = 0; i < 6; ++i) {
            std::string reference;
            lines >> reference;
            const std::string& mine = ours[group][i];
            // The first two results are not compared above group 80, but their references are
            // still read to keep the columns in step. The other four must match to the last digit.
            if (i < 2 && group <= 80) {
                // Welford's running update against exact arithmetic.
                ASSERT_EQ(mine.substr(0, 2), "r:") << names[i] << " of group " << group;
                double a = std::strtod(mine.c_str() + 2, nullptr);
                double b = std::strtod(reference.c_str() + 2, nullptr);
                // The relative part allows for rounding and the absolute part for references at or
                // near 0. A reference of 400 may be off by 4.01e-10.
                EXPECT_NEAR(a, b, 1e-12 * std::fabs(b) + 1e-12) << names[i] << " of group " << group;
            } else if (i >= 2) {
                EXPECT_EQ(mine, reference) << names[i] << " of group " << group;
            }
        }
        ++checked;
    }
    // Catches output that stops early, which the loop alone would accept. Each group has at least
    // one row, so all 95 must appear.
    EXPECT_EQ(checked, 95);
}
