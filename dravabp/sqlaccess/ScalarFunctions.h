// The scalar extension SQL functions and the table they are registered from.
#ifndef DRAVABP_SQLACCESS_SCALARFUNCTIONS_H
#define DRAVABP_SQLACCESS_SCALARFUNCTIONS_H

#include <cstddef>
#include <cstdint>

#include "dravabp/sqlaccess/ExtraFunctions.h"

// Connects the SQL function implementations with the code that registers them. Each callback has
// the signature SQLite expects, and a table row pairs it with a name, an argument count and its
// options. SQLite's types are only forward declared, since pointers to them are enough here.
struct sqlite3_context;
struct sqlite3_value;

namespace drav {
namespace sqlaccess {

// The int is the number of arguments in the call. The callback returns nothing and reports its
// result or error through the context.
typedef void (*SqlScalarCallback)(sqlite3_context*, int, sqlite3_value**);

// One scalar registration.
struct ScalarFunctionEntry {
    const char* name;
    // SQLite rejects a call with another count before the callback runs, so callbacks may index
    // their arguments up to it.
    int8_t argumentCount;
    // A SqlUserDataKind value, turned into the actual pointer at registration because the
    // connection is not known earlier.
    uint8_t userDataKind;
    // Passed to SQLite as the preferred text encoding.
    uint8_t textRepresentation;
    SqlScalarCallback function;
};

// The extern here also gives the definition external linkage; a const object at namespace scope is
// otherwise local to its source file.
extern const ScalarFunctionEntry ScalarFunctionTable[];
// Needed for loops over the table, since sizeof cannot be applied to an array declared without a
// bound.
extern const size_t ScalarFunctionCount;

// Math (MathFunctions.cpp).
void Acos(sqlite3_context*, int, sqlite3_value**);
void Asin(sqlite3_context*, int, sqlite3_value**);
void Atan(sqlite3_context*, int, sqlite3_value**);
// Takes y first, then x; NULL in either gives NULL.
void Atan2(sqlite3_context*, int, sqlite3_value**);
void Acosh(sqlite3_context*, int, sqlite3_value**);
void Asinh(sqlite3_context*, int, sqlite3_value**);
void Atanh(sqlite3_context*, int, sqlite3_value**);
void Degrees(sqlite3_context*, int, sqlite3_value**);
void Radians(sqlite3_context*, int, sqlite3_value**);
void Cos(sqlite3_context*, int, sqlite3_value**);
void Sin(sqlite3_context*, int, sqlite3_value**);
void Tan(sqlite3_context*, int, sqlite3_value**);
void Cot(sqlite3_context*, int, sqlite3_value**);
void Cosh(sqlite3_context*, int, sqlite3_value**);
void Sinh(sqlite3_context*, int, sqlite3_value**);
void Tanh(sqlite3_context*, int, sqlite3_value**);
void Coth(sqlite3_context*, int, sqlite3_value**);
void Exp(sqlite3_context*, int, sqlite3_value**);
void Log(sqlite3_context*, int, sqlite3_value**);
void Log10(sqlite3_context*, int, sqlite3_value**);
void Power(sqlite3_context*, int, sqlite3_value**);
// Keeps the kind of number: -7 gives the integer -1, -2.5 the real -1.0.
void Sign(sqlite3_context*, int, sqlite3_value**);
void Sqrt(sqlite3_context*, int, sqlite3_value**);
// Integers wrap at 64 bits, so 4294967296 gives 0, while 4294967296.0 is squared as a real.
void Square(sqlite3_context*, int, sqlite3_value**);
// A real becomes an integer if the result fits 64 bits: 2.1 gives 3, but 1e300 stays real.
void Ceil(sqlite3_context*, int, sqlite3_value**);
void Floor(sqlite3_context*, int, sqlite3_value**);
void Pi(sqlite3_context*, int, sqlite3_value**);
// Finds its connection through the context, so its row needs no user data.
void LastRowsAffected(sqlite3_context*, int, sqlite3_value**);

// Text (TextFunctions.cpp).
void Difference(sqlite3_context*, int, sqlite3_value**);
void Replicate(sqlite3_context*, int, sqlite3_value**);
// Registered for two argument counts, so the int may be 2 or 3.
void CharIndex(sqlite3_context*, int, sqlite3_value**);
void LeftStr(sqlite3_context*, int, sqlite3_value**);
void RightStr(sqlite3_context*, int, sqlite3_value**);
void Reverse(sqlite3_context*, int, sqlite3_value**);
void Proper(sqlite3_context*, int, sqlite3_value**);
void PadLeft(sqlite3_context*, int, sqlite3_value**);
void PadRight(sqlite3_context*, int, sqlite3_value**);
void PadCenter(sqlite3_context*, int, sqlite3_value**);
void StrFilter(sqlite3_context*, int, sqlite3_value**);

}  // namespace sqlaccess
}  // namespace drav

#endif
