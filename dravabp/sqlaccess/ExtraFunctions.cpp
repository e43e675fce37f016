// Registration of the scalar and aggregate extension SQL functions.
#include "dravabp/sqlaccess/ExtraFunctions.h"

#include <sqlite3.h>

#include <cstdint>

#include "dravabp/sqlaccess/AggregateFunctions.h"
#include "dravabp/sqlaccess/ScalarFunctions.h"

namespace drav {
namespace sqlaccess {

namespace {

// The user data a row's kind selects.
void* UserData(sqlite3* db, uint8_t kind) {
    switch (kind) {
    case drav::sqlaccess::kUserDataConnection:
        return db;
    case drav::sqlaccess::kUserDataAllOnes:
        // Inverting a zero of pointer width sets every bit for 32-bit and 64-bit builds alike.
        return reinterpret_cast<void*>(~static_cast<uintptr_t>(0));
    default:
        // An unknown kind is treated like kUserDataNone.
        return nullptr;
    }
}

}  // namespace

int RegisterExtraFunctions(sqlite3* db) {
    // SQLite identifies a function by name, argument count and encoding. A later row that repeats
    // all three replaces the earlier one, so table order matters.
    for (size_t i = 0; i < drav::sqlaccess::ScalarFunctionCount; ++i) {
        const drav::sqlaccess::ScalarFunctionEntry& row = drav::sqlaccess::ScalarFunctionTable[i];
        // A scalar row fills the function slot and leaves step and final null. The last null means
        // no destructor runs for the user data, which SQLite does not own.
        sqlite3_create_function_v2(db, row.name, row.argumentCount, row.textRepresentation,
                                   UserData(db, row.userDataKind), row.function, nullptr, nullptr, nullptr);
    }
    for (size_t i = 0; i < drav::sqlaccess::AggregateFunctionCount; ++i) {
        const drav::sqlaccess::AggregateFunctionEntry& row = drav::sqlaccess::AggregateFunctionTable[i];
        // An aggregate is the reverse: no scalar function, but a step for each row and a final for
        // the result.
        sqlite3_create_function(db, row.name, row.argumentCount, SQLITE_UTF8, UserData(db, row.userDataKind),
                                nullptr, row.step, row.final);
    }
    return 0;
}

}  // namespace sqlaccess
}  // namespace drav
