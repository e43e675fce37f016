// The extension SQL functions and aggregates, called with fuzzed arguments
// on a connection opened as the library opens its own.
#include <sqlite3.h>

#include <string>

#include "FuzzInput.h"
#include "dravabp/sqlaccess/AggregateFunctions.h"
#include "dravabp/sqlaccess/CppSQLite3.h"
#include "dravabp/sqlaccess/ScalarFunctions.h"

namespace {

// Binds one value whose type and bytes come from the input.
void BindValue(sqlite3_stmt* statement, int index, FuzzInput& input) {
    switch (input.Byte() % 6) {
    case 0:
        sqlite3_bind_null(statement, index);
        break;
    case 1:
        sqlite3_bind_int64(statement, index, static_cast<sqlite3_int64>(input.U64()));
        break;
    case 2: {
        // All 64-bit patterns are possible here, infinities and NaN included; SQLite binds a NaN
        // as NULL.
        uint64_t bits = input.U64();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        sqlite3_bind_double(statement, index, value);
        break;
    }
    case 3: {
        std::string text = input.Text();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, since the string dies at the end of this
        // case, before the statement is stepped. The explicit length keeps embedded NULs.
        sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        break;
    }
    case 4: {
        std::string bytes = input.Text();
        sqlite3_bind_blob(statement, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
        break;
    }
    default:
        // Small values from -128 to 127, so byte 0xFF binds -1.
        sqlite3_bind_int64(statement, index, static_cast<int8_t>(input.Byte()));
        break;
    }
}

// Prepares, binds and steps one statement to its end. A null input binds nothing; SQL that fails
// to prepare is dropped before it consumes input.
void RunAll(sqlite3* db, const std::string& sql, FuzzInput* input, int parameters) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) return;
    for (int i = 1; input && i <= parameters; ++i) BindValue(statement, i, *input);
    // An error from a function ends the loop just as the last row does, and the statement is still
    // finalized.
    while (sqlite3_step(statement) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(statement); ++c) sqlite3_column_text(statement, c);
    }
    sqlite3_finalize(statement);
}

// A count of 3 gives "?1,?2,?3"; 0 gives an empty argument list.
std::string Placeholders(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += (i > 1 ? ",?" : "?") + std::to_string(i);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One connection serves every run, so table t outlives a run. Its columns have no declared
    // type and store values as bound.
    static sqlite3* db = [] {
        sqlite3* connection = nullptr;
        drav::sqlaccess::OpenSqlConnection(":memory:", &connection);
        sqlite3_exec(connection, "create table t (a, b)", nullptr, nullptr, nullptr);
        return connection;
    }();
    FuzzInput input(data, size);
    uint8_t pick = input.Byte();
    if (pick & 1) {
        const drav::sqlaccess::ScalarFunctionEntry& f =
            drav::sqlaccess::ScalarFunctionTable[input.Byte() % drav::sqlaccess::ScalarFunctionCount];
        // A negative count leaves the number of arguments, 0 to 3, to the input.
        int argc = f.argumentCount >= 0 ? f.argumentCount : input.Byte() % 4;
        RunAll(db, std::string("select ") + f.name + "(" + Placeholders(argc) + ")", &input, argc);
        return 0;
    }
    const drav::sqlaccess::AggregateFunctionEntry& f =
        drav::sqlaccess::AggregateFunctionTable[input.Byte() % drav::sqlaccess::AggregateFunctionCount];
    // Rows left by an earlier run would make the result depend on more than this input.
    sqlite3_exec(db, "delete from t", nullptr, nullptr, nullptr);
    int rows = input.Byte() % 64;
    for (int r = 0; r < rows && !input.Empty(); ++r) RunAll(db, "insert into t values (?1, ?2)", &input, 2);
    std::string args = f.argumentCount == 2 ? "a, b" : f.argumentCount == 0 ? "" : "a";
    // Without grouping, an empty table still yields one row, so the aggregate is finished without
    // having seen a value.
    RunAll(db, std::string("select ") + f.name + "(" + args + ") from t", nullptr, 0);
    RunAll(db, std::string("select ") + f.name + "(" + args + ") from t group by b", nullptr, 0);
    return 0;
}
