// Math, trigonometric, rounding and sign SQL functions.
#include <sqlite3.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <string>

#include "dravabp/platform/ErrorText.h"
#include "dravabp/sqlaccess/ScalarFunctions.h"

namespace drav {
namespace sqlaccess {

namespace {

const double kPi = 3.141592653589793;

// Sets the result of a computation that ran with errno cleared: the C
// library's message for a flagged error, else the real value.
void SetMathResult(sqlite3_context* ctx, double value, int error) {
    if (error == 0) {
        sqlite3_result_double(ctx, value);
        return;
    }
    try {
        std::string text = platform::ErrorText(error);
        sqlite3_result_error(ctx, text.c_str(), -1);
    } catch (...) {
        sqlite3_result_error_nomem(ctx);
    }
}

// One real argument through fn under the error-indicator rule.
void UnaryMath(sqlite3_context* ctx, sqlite3_value* arg, double (*fn)(double)) {
    if (sqlite3_value_type(arg) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    double x = sqlite3_value_double(arg);
    // Called through a volatile pointer: an inlined call may be replaced by
    // the compiler's own expansion, which leaves the error indicator alone.
    double (*volatile call)(double) = fn;
    errno = 0;
    double value = call(x);
    SetMathResult(ctx, value, errno);
}

// Sets NULL and returns true when either argument is NULL.
bool NullOfEither(sqlite3_context* ctx, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) != SQLITE_NULL && sqlite3_value_type(argv[1]) != SQLITE_NULL) return false;
    sqlite3_result_null(ctx);
    return true;
}

// Ceiling or floor of x: an integer when it fits 64 bits, else the real value.
void SetRounded(sqlite3_context* ctx, double rounded) {
    if (rounded >= -9223372036854775808.0 && rounded < 9223372036854775808.0)
        sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(rounded));
    else
        sqlite3_result_double(ctx, rounded);
}

// Integer arguments go to onInteger, NULL gives NULL, and anything else
// (real, text, blob) goes to onReal as a real.
template <typename OnInteger, typename OnReal>
void ByStorageType(sqlite3_context* ctx, sqlite3_value* arg, OnInteger onInteger, OnReal onReal) {
    switch (sqlite3_value_type(arg)) {
    case SQLITE_INTEGER:
        onInteger(sqlite3_value_int64(arg));
        break;
    case SQLITE_NULL:
        sqlite3_result_null(ctx);
        break;
    default:
        onReal(sqlite3_value_double(arg));
        break;
    }
}

// The low 64 bits of n * n, computed unsigned so that it wraps.
sqlite3_int64 WrappedSquare(sqlite3_int64 n) {
    uint64_t u = static_cast<uint64_t>(n);
    uint64_t square = u * u;
    if (square <= static_cast<uint64_t>(INT64_MAX)) return static_cast<sqlite3_int64>(square);
    return -static_cast<sqlite3_int64>(~square) - 1;
}

}  // namespace

// A function of one real argument under the error-indicator rule.
#define UNARY_MATH(name, expression)                                              \
    void name(sqlite3_context* ctx, int, sqlite3_value** argv) {                  \
        UnaryMath(ctx, argv[0], [](double x) { return expression; });             \
    }

UNARY_MATH(Sqrt, std::sqrt(x))
UNARY_MATH(Acos, std::acos(x))
UNARY_MATH(Asin, std::asin(x))
UNARY_MATH(Atan, std::atan(x))
UNARY_MATH(Acosh, std::acosh(x))
UNARY_MATH(Asinh, std::asinh(x))
UNARY_MATH(Atanh, std::atanh(x))
UNARY_MATH(Sin, std::sin(x))
UNARY_MATH(Cos, std::cos(x))
UNARY_MATH(Tan, std::tan(x))
UNARY_MATH(Cot, 1 / std::tan(x))
UNARY_MATH(Sinh, std::sinh(x))
UNARY_MATH(Cosh, std::cosh(x))
UNARY_MATH(Tanh, std::tanh(x))
UNARY_MATH(Coth, 1 / std::tanh(x))
UNARY_MATH(Exp, std::exp(x))
UNARY_MATH(Log, std::log(x))
UNARY_MATH(Log10, std::log10(x))
UNARY_MATH(Degrees, x * 180.0 / kPi)
UNARY_MATH(Radians, x * kPi / 180.0)

#undef UNARY_MATH

void Power(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (NullOfEither(ctx, argv)) return;
    double x = sqlite3_value_double(argv[0]);
    double y = sqlite3_value_double(argv[1]);
    errno = 0;
    double value = std::pow(x, y);
    SetMathResult(ctx, value, errno);
}

void Atan2(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (NullOfEither(ctx, argv)) return;
    sqlite3_result_double(ctx, std::atan2(sqlite3_value_double(argv[0]), sqlite3_value_double(argv[1])));
}

void Pi(sqlite3_context* ctx, int, sqlite3_value**) { sqlite3_result_double(ctx, kPi); }

void Square(sqlite3_context* ctx, int, sqlite3_value** argv) {
    ByStorageType(
        ctx, argv[0], [ctx](sqlite3_int64 n) { sqlite3_result_int64(ctx, WrappedSquare(n)); },
        [ctx](double x) { sqlite3_result_double(ctx, x * x); });
}

void Sign(sqlite3_context* ctx, int, sqlite3_value** argv) {
    ByStorageType(
        ctx, argv[0], [ctx](sqlite3_int64 n) { sqlite3_result_int64(ctx, n > 0 ? 1 : (n < 0 ? -1 : 0)); },
        [ctx](double x) { sqlite3_result_double(ctx, x > 0 ? 1.0 : (x < 0 ? -1.0 : 0.0)); });
}

void Ceil(sqlite3_context* ctx, int, sqlite3_value** argv) {
    ByStorageType(
        ctx, argv[0], [ctx](sqlite3_int64 n) { sqlite3_result_int64(ctx, n); },
        [ctx](double x) { SetRounded(ctx, std::ceil(x)); });
}

void Floor(sqlite3_context* ctx, int, sqlite3_value** argv) {
    ByStorageType(
        ctx, argv[0], [ctx](sqlite3_int64 n) { sqlite3_result_int64(ctx, n); },
        [ctx](double x) { SetRounded(ctx, std::floor(x)); });
}

void LastRowsAffected(sqlite3_context* ctx, int, sqlite3_value**) {
    sqlite3_result_int64(ctx, sqlite3_changes64(sqlite3_context_db_handle(ctx)));
}

}  // namespace sqlaccess
}  // namespace drav
