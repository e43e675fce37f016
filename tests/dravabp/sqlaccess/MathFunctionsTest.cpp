// The math, rounding and sign SQL functions: the error-indicator rule and the
// values against glibc called directly, against the engine's own built-in
// math functions, and the storage-type rules of the integer-preserving ones.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "SqlFunctionFixture.h"

namespace {

// Compares the results of SQL math functions with values computed outside them, mostly as text.
// For the C library comparison, Call binds the doubles and describes the row, while Expected
// builds the same form of text from the direct result and errno, so value, NULL and error are
// checked by one string comparison. The expression tables go through Eval instead, which shows
// reals with SQLite's shorter text. A separate plain connection supplies the engine's own values,
// and those are compared as numbers with a small tolerance.
typedef double (*RealFunction)(double);

// The lambdas in the table capture nothing, which is what lets them convert to the plain function
// pointer.
struct Reference {
    const char* name;
    RealFunction fn;
};

// The functions of one argument with the C library's computation of each.
const Reference kReferences[] = {
    {"sqrt", [](double x) { return std::sqrt(x); }},
    {"acos", [](double x) { return std::acos(x); }},
    {"asin", [](double x) { return std::asin(x); }},
    {"atan", [](double x) { return std::atan(x); }},
    {"acosh", [](double x) { return std::acosh(x); }},
    {"asinh", [](double x) { return std::asinh(x); }},
    {"atanh", [](double x) { return std::atanh(x); }},
    {"sin", [](double x) { return std::sin(x); }},
    {"cos", [](double x) { return std::cos(x); }},
    {"tan", [](double x) { return std::tan(x); }},
    {"cot", [](double x) { return 1 / std::tan(x); }},
    {"sinh", [](double x) { return std::sinh(x); }},
    {"cosh", [](double x) { return std::cosh(x); }},
    {"tanh", [](double x) { return std::tanh(x); }},
    {"coth", [](double x) { return 1 / std::tanh(x); }},
    {"exp", [](double x) { return std::exp(x); }},
    {"log", [](double x) { return std::log(x); }},
    {"ln", [](double x) { return std::log(x); }},
    {"log10", [](double x) { return std::log10(x); }},
    {"degrees", [](double x) { return x * 180.0 / 3.141592653589793; }},
    {"radians", [](double x) { return x * 3.141592653589793 / 180.0; }},
};

// Inputs, read through a volatile so that nothing is folded at compile time.
// A bound NaN reaches the function as NULL, and NULL is what it gives.
std::vector<double> Inputs() {
    // The values sit on and around the places where results change kind: -1 and 1 for acos and
    // atanh, 0 for log, and 710, where exp overflows (its limit is near 709.78) but cosh, half as
    // large, is still finite. Both zeros are there because 1 / tan gives infinities of opposite
    // sign for them.
    return {NAN, -INFINITY, -1e308, -1e10, -710, -2, -1, -0.5, -1e-17, -0.0, 0.0, 1e-17, 1e-300,
            0.5, 1, 1.5, 2, 10, 710, 1e10, 1e200, 1e308, INFINITY};
}

std::string Exact(double v) {
    char text[64];
    // Seventeen significant digits identify a double uniquely, so equal text means an equal value,
    // and -0.0 prints as "-0", apart from 0.0.
    std::snprintf(text, sizeof text, "real:%.17g", v);
    return text;
}

// What the rule makes of a computation: the error text of a flagged error
// number, NULL for not-a-number, else the exact real.
std::string Expected(double value, int error) {
    // The error number is tested first because sqrt(-1) gives both EDOM and not-a-number, and
    // log(0) gives ERANGE with minus infinity; both must come out as errors, not as values.
    if (error != 0) return "error:" + std::string(std::strerror(error));
    if (std::isnan(value)) return "null";
    return Exact(value);
}

// Reads a real as a double, since the engine's text of it has too few digits for an exact
// comparison. Other types fall through to DescribeRow, which needs typeof in column 1.
std::string DescribeExact(sqlite3_stmt* st) {
    if (sqlite3_column_type(st, 0) == SQLITE_NULL) return "null";
    if (sqlite3_column_type(st, 0) != SQLITE_FLOAT) return DescribeRow(st);
    return Exact(sqlite3_column_double(st, 0));
}

// Hexadecimal notation shows the failing input without any rounding.
std::string Hex(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%a", v);
    return text;
}

}  // namespace

class MathFunctionTest : public SqlFunctionTest {
protected:
    std::string Call(const std::string& name, const std::vector<double>& args) {
        std::string list;
        // Numbered parameters let the call stand twice in the statement with one set of bindings:
        // two arguments give "SELECT power(?1, ?2), typeof(power(?1, ?2))". With bare question
        // marks the second call would have unbound parameters, which read as NULL. An empty list
        // gives "pi()".
        for (size_t i = 0; i < args.size(); ++i) list += (i ? ", ?" : "?") + std::to_string(i + 1);
        std::string call = name + "(" + list + ")";
        return Query(
            "SELECT " + call + ", typeof(" + call + ")",
            [&](sqlite3_stmt* st) {
                for (size_t i = 0; i < args.size(); ++i) sqlite3_bind_double(st, static_cast<int>(i + 1), args[i]);
            },
            DescribeExact);
    }
};

TEST_F(MathFunctionTest, OneArgumentFunctionsFollowTheCLibraryAndItsErrorIndicator) {
    for (const Reference& ref : kReferences) {
        for (double input : Inputs()) {
            if (std::isnan(input)) {
                EXPECT_EQ(Call(ref.name, {input}), "null") << ref.name;
                continue;
            }
            volatile double x = input;
            // The C library sets errno on failure but does not clear it on success, so an old
            // error would be taken for one of this call.
            errno = 0;
            double value = ref.fn(x);
            // Copied at once, because the SQL call below may change errno before Expected is
            // evaluated.
            int error = errno;
            EXPECT_EQ(Call(ref.name, {input}), Expected(value, error)) << ref.name << "(" << Hex(input) << ")";
        }
    }
}

TEST_F(MathFunctionTest, PowerFollowsTheCLibraryAndItsErrorIndicator) {
    // 0 to the -1 is a pole, -8 to the 1/3 is outside the domain, and 10 to the 400 and to the
    // -400 leave the range of a double at either end. The pairs with infinity have ordinary
    // results, such as 1 for -1 to the infinity, and must not be reported as errors.
    const double pairs[][2] = {{2, 10}, {0, -1}, {-8, 1.0 / 3}, {10, 400}, {10, -400}, {-2, 3},
                               {0, 0}, {INFINITY, -1}, {1, INFINITY}, {-1, INFINITY}, {2, 0.5}};
    for (const auto& pair : pairs) {
        volatile double x = pair[0];
        volatile double y = pair[1];
        errno = 0;
        double value = std::pow(x, y);
        int error = errno;
        EXPECT_EQ(Call("power", {pair[0], pair[1]}), Expected(value, error)) << pair[0] << " ^ " << pair[1];
    }
}

TEST_F(MathFunctionTest, TwoArgumentArcTangentHasNoErrorCheck) {
    const double pairs[][2] = {{1, 0}, {0, 0}, {-0.0, -1}, {-1, -1}, {INFINITY, INFINITY}, {1e308, 1e-308}};
    for (const char* name : {"atan2", "atn2"}) {
        for (const auto& pair : pairs) {
            volatile double y = pair[0];
            volatile double x = pair[1];
            // Expected is not used here: the result is compared as a plain value whatever errno
            // says. The pair 0, 0 gives 0, and 1e308, 1e-308 gives pi / 2 although the quotient
            // itself would overflow.
            EXPECT_EQ(Call(name, {pair[0], pair[1]}), Exact(std::atan2(y, x))) << name << pair[0] << "," << pair[1];
        }
    }
}

TEST_F(MathFunctionTest, DocumentedExamples) {
    // The message text comes from strerror at run time, as its wording belongs to the C library.
    const std::string domain = "error:" + std::string(std::strerror(EDOM));
    const std::string range = "error:" + std::string(std::strerror(ERANGE));
    // Text converts by SQLite's rules, so '16' is 16 and 'abc' is 0. The value of pi is checked
    // twice because its text stops at 15 digits. The large arguments rule out the textbook
    // logarithm formulas: for -1e10, x + sqrt(x * x + 1) rounds to 0, and for 1e200 the square
    // overflows.
    const ExprCase cases[] = {
        {"sqrt(-1)", domain},
        {"acos(2)", domain},
        {"log(-1)", domain},
        {"log(0)", range},
        {"sqrt(NULL)", "null"},
        {"power(NULL, 2)", "null"},
        {"power(2, NULL)", "null"},
        {"pi()", "real:3.14159265358979"},
        {"pi() = 3.141592653589793", "integer:1"},
        {"degrees(pi())", "real:180.0"},
        {"radians(180) = pi()", "integer:1"},
        {"atan2(1, 0) = pi() / 2", "integer:1"},
        {"atan2(NULL, 1)", "null"},
        {"atn2(1, NULL)", "null"},
        {"sqrt('16')", "real:4.0"},
        {"sqrt('abc')", "real:0.0"},
        // The inverse hyperbolic functions are the C library's own.
        {"abs(asinh(-1e10) + 23.7189981105004) < 1e-12", "integer:1"},
        {"abs(acosh(1e200) - 461.2101657793691) < 1e-12", "integer:1"},
        {"atanh(1)", range},
        {"atanh(1e-17)", "real:1.0e-17"},
        {"acosh(0.5)", domain},
        {"atanh(2)", domain},
    };
    EXPECT_EXPRESSIONS(cases);
}

// An integer argument keeps square and sign in integers; text is computed as a real, so
// square('5') is 25.0. Integer squares wrap modulo 2^64: 4294967296 is 2^32 and its square wraps
// to 0, and 3037000500 squared is 9223372037000250000, which less 2^64 is -9223372036709301616.
TEST_F(MathFunctionTest, IntegerPreservingFunctionsLookAtTheStorageType) {
    // The rounding functions give an integer when the result fits 64 bits. The literal
    // 9223372036854775807.0 rounds to 2^63, one too many, and stays real; 9223372036854774784 is
    // the largest double below it and fits. On the negative side -2^63 itself still fits, and the
    // next double down does not.
    const ExprCase cases[] = {
        {"square(3)", "integer:9"},
        {"square(3.0)", "real:9.0"},
        {"square('5')", "real:25.0"},
        {"square(NULL)", "null"},
        {"square(-4)", "integer:16"},
        {"square(4294967296)", "integer:0"},
        {"square(3037000500)", "integer:-9223372036709301616"},
        {"square(9223372036854775807)", "integer:1"},
        {"square(-9223372036854775808)", "integer:0"},
        {"square(1e200)", "real:Inf"},
        {"sign(-7)", "integer:-1"},
        {"sign(0)", "integer:0"},
        {"sign(9223372036854775807)", "integer:1"},
        {"sign(0.0)", "real:0.0"},
        {"sign(-1e-300)", "real:-1.0"},
        {"sign('5')", "real:1.0"},
        {"sign('x')", "real:0.0"},
        {"sign(NULL)", "null"},
        {"ceil(1.2)", "integer:2"},
        {"ceiling(1.2)", "integer:2"},
        {"floor(-1.2)", "integer:-2"},
        {"ceil(-1.2)", "integer:-1"},
        {"floor(1.9)", "integer:1"},
        {"ceil(7)", "integer:7"},
        {"floor(-9223372036854775808)", "integer:-9223372036854775808"},
        {"ceil('2.5')", "integer:3"},
        {"floor(x'')", "integer:0"},
        {"ceil(NULL)", "null"},
        // Results beyond the 64-bit range stay reals.
        {"ceil(1e300)", "real:1.0e+300"},
        {"floor(-1e300)", "real:-1.0e+300"},
        {"ceil(9223372036854775807.0)", "real:9.22337203685478e+18"},
        {"floor(-9223372036854775808.0)", "integer:-9223372036854775808"},
        {"floor(-9223372036854777856.0)", "real:-9.22337203685478e+18"},
        {"ceil(9223372036854774784.0)", "integer:9223372036854774784"},
        {"ceil(1e999)", "real:Inf"},
        {"floor(-1e999)", "real:-Inf"},
    };
    EXPECT_EXPRESSIONS(cases);
}

TEST_F(MathFunctionTest, LastRowsAffectedCountsTheLatestChange) {
    Exec("CREATE TABLE t(x); INSERT INTO t VALUES (1), (2), (3);");
    EXPECT_EQ(Eval("last_rows_affected()"), "integer:3");
    // Only the rows holding 2 and 3 match, so the count is 2. The SELECT run by Eval in between
    // does not change SQLite's count.
    Exec("UPDATE t SET x = x + 1 WHERE x > 1;");
    EXPECT_EQ(Eval("last_rows_affected()"), "integer:2");
    Exec("DELETE FROM t;");
    EXPECT_EQ(Eval("last_rows_affected()"), "integer:3");
}

// The engine's own math functions on a connection without the library's
// functions: the same values wherever ours give a value.
TEST_F(MathFunctionTest, ValuesAgreeWithTheEnginesBuiltInFunctions) {
    sqlite3* stock = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &stock), SQLITE_OK);
    // Gives false for a statement that fails to prepare, an error or a NULL, and leaves out
    // untouched then, so the caller can skip inputs without a value.
    auto value = [](sqlite3* connection, const std::string& sql, double x, double* out) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(connection, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return false;
        sqlite3_bind_double(st, 1, x);
        bool ok = sqlite3_step(st) == SQLITE_ROW && sqlite3_column_type(st, 0) != SQLITE_NULL;
        if (ok) *out = sqlite3_column_double(st, 0);
        sqlite3_finalize(st);
        return ok;
    };
    // Ours and the engine's name of each function; the engine's log is base 10.
    const char* const pairs[][2] = {
        {"sqrt", "sqrt"}, {"acos", "acos"}, {"asin", "asin"}, {"atan", "atan"}, {"acosh", "acosh"},
        {"asinh", "asinh"}, {"atanh", "atanh"}, {"sin", "sin"}, {"cos", "cos"}, {"tan", "tan"},
        {"sinh", "sinh"}, {"cosh", "cosh"}, {"tanh", "tanh"}, {"exp", "exp"}, {"log", "ln"},
        {"ln", "ln"}, {"log10", "log10"}, {"degrees", "degrees"}, {"radians", "radians"},
        {"ceil", "ceil"}, {"ceiling", "ceiling"}, {"floor", "floor"}, {"sign", "sign"},
    };
    int compared = 0;
    for (const auto& pair : pairs) {
        for (double x : {-3.5, -1.0, -0.25, 0.0, 0.3, 0.9, 1.0, 2.0, 7.75, 100.0, 1e5}) {
            double ours = 0;
            double theirs = 0;
            bool haveOurs = value(db, std::string("SELECT ") + pair[0] + "(?1)", x, &ours);
            // Outside the domain ours raises an error where the engine gives NULL, as for
            // sqrt(-1), so there is nothing to compare.
            if (!haveOurs || !value(stock, std::string("SELECT ") + pair[1] + "(?1)", x, &theirs)) continue;
            // The tolerance is relative, a little under two steps of 2^-52; where the engine gives
            // 0 it shrinks to 0 and the results must be equal.
            EXPECT_NEAR(ours, theirs, 4e-16 * std::fabs(theirs)) << pair[0] << "(" << x << ")";
            ++compared;
        }
    }
    // There are 23 pairs and 11 inputs, 253 combinations at most. Without this floor the test
    // would pass even if nearly all of them were skipped.
    EXPECT_GT(compared, 150);
    double pi = 0;
    // The lambda binds parameter 1, so the statement carries one; adding 0 leaves pi unchanged.
    ASSERT_TRUE(value(stock, "SELECT pi() + ?1", 0, &pi));
    EXPECT_EQ(Call("pi", {}), Exact(pi));
    sqlite3_close(stock);
}

// The library's names replace the engine's functions of the same names.
TEST_F(MathFunctionTest, LibraryFunctionsReplaceTheBuiltInOnes) {
    // Each case would come out differently with the engine's functions: its log(100) is 2, its
    // ceil(1.2) is a real, its sign gives an integer, and its sqrt(-1) is NULL.
    const ExprCase cases[] = {
        {"log(100) = ln(100)", "integer:1"},
        {"typeof(ceil(1.2))", "text:integer"},
        {"sign(2.5)", "real:1.0"},
        {"sqrt(-1)", "error:" + std::string(std::strerror(EDOM))},
    };
    EXPECT_EXPRESSIONS(cases);
}
