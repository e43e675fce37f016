// The table of scalar extension SQL functions, in registration order.
#include "dravabp/sqlaccess/ScalarFunctions.h"

#include <sqlite3.h>

namespace drav {
namespace sqlaccess {

// Lists the SQL names, argument counts and callbacks that RegisterExtraFunctions walks from first
// row to last. The macro fills in the two fields that are the same throughout, no user data and
// UTF-8, and is undefined again after the table. A new function needs a declaration in the header
// and a row here; the count follows by itself.
#define ROW(name, args, fn) {name, args, kUserDataNone, SQLITE_UTF8, sqlaccess::fn}

// Several names may share a callback, as "log" and "ln" do. "charindex" has one row for 2 and one
// for 3 arguments, and SQLite picks by the count in the call.
const ScalarFunctionEntry ScalarFunctionTable[] = {
    ROW("acos", 1, Acos),
    ROW("asin", 1, Asin),
    ROW("atan", 1, Atan),
    ROW("atn2", 2, Atan2),
    ROW("atan2", 2, Atan2),
    ROW("acosh", 1, Acosh),
    ROW("asinh", 1, Asinh),
    ROW("atanh", 1, Atanh),
    ROW("difference", 2, Difference),
    ROW("degrees", 1, Degrees),
    ROW("radians", 1, Radians),
    ROW("cos", 1, Cos),
    ROW("sin", 1, Sin),
    ROW("tan", 1, Tan),
    ROW("cot", 1, Cot),
    ROW("cosh", 1, Cosh),
    ROW("sinh", 1, Sinh),
    ROW("tanh", 1, Tanh),
    ROW("coth", 1, Coth),
    ROW("exp", 1, Exp),
    ROW("log", 1, Log),
    ROW("ln", 1, Log),
    ROW("log10", 1, Log10),
    ROW("power", 2, Power),
    ROW("sign", 1, Sign),
    ROW("sqrt", 1, Sqrt),
    ROW("square", 1, Square),
    ROW("ceil", 1, Ceil),
    ROW("ceiling", 1, Ceil),
    ROW("floor", 1, Floor),
    ROW("pi", 0, Pi),
    ROW("last_rows_affected", 0, LastRowsAffected),
    ROW("replicate", 2, Replicate),
    ROW("charindex", 2, CharIndex),
    ROW("charindex", 3, CharIndex),
    ROW("leftstr", 2, LeftStr),
    ROW("rightstr", 2, RightStr),
    ROW("reverse", 1, Reverse),
    ROW("proper", 1, Proper),
    ROW("padl", 2, PadLeft),
    ROW("padr", 2, PadRight),
    ROW("padc", 2, PadCenter),
    ROW("strfilter", 2, StrFilter),
};

#undef ROW

// Computed here because the array's size is known only where its rows are.
const size_t ScalarFunctionCount = sizeof ScalarFunctionTable / sizeof ScalarFunctionTable[0];

}  // namespace sqlaccess
}  // namespace drav
