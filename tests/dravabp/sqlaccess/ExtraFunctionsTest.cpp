// Registration of the extension SQL functions on the library's connections.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <utility>

#include "SqlFunctionFixture.h"
#include "dravabp/sqlaccess/AggregateFunctions.h"
#include "dravabp/sqlaccess/CppSQLite3.h"
#include "dravabp/sqlaccess/ExtraFunctions.h"
#include "dravabp/sqlaccess/ScalarFunctions.h"

TEST(ExtraFunctionTables, RowsInRegistrationOrder) {
    const char* const scalars[] = {
        "acos", "asin", "atan", "atn2", "atan2", "acosh", "asinh", "atanh", "difference", "degrees", "radians",
        "cos", "sin", "tan", "cot", "cosh", "sinh", "tanh", "coth", "exp", "log", "ln", "log10", "power", "sign",
        "sqrt", "square", "ceil", "ceiling", "floor", "pi", "last_rows_affected", "replicate", "charindex",
        "charindex", "leftstr", "rightstr", "reverse", "proper", "padl", "padr", "padc", "strfilter"};
    ASSERT_EQ(drav::sqlaccess::ScalarFunctionCount, sizeof scalars / sizeof scalars[0]);
    std::set<std::string> distinct;
    for (size_t i = 0; i < drav::sqlaccess::ScalarFunctionCount; ++i) {
        const drav::sqlaccess::ScalarFunctionEntry& row = drav::sqlaccess::ScalarFunctionTable[i];
        EXPECT_STREQ(row.name, scalars[i]) << i;
        EXPECT_EQ(row.userDataKind, drav::sqlaccess::kUserDataNone) << row.name;
        EXPECT_EQ(row.textRepresentation, SQLITE_UTF8) << row.name;
        distinct.insert(row.name);
    }
    EXPECT_EQ(distinct.size(), 42u);
    EXPECT_EQ(drav::sqlaccess::ScalarFunctionTable[33].argumentCount, 2);
    EXPECT_EQ(drav::sqlaccess::ScalarFunctionTable[34].argumentCount, 3);
    EXPECT_EQ(drav::sqlaccess::ScalarFunctionTable[33].function, drav::sqlaccess::ScalarFunctionTable[34].function);
    EXPECT_EQ(drav::sqlaccess::ScalarFunctionTable[3].function, drav::sqlaccess::ScalarFunctionTable[4].function);

    const char* const aggregates[] = {"stdev", "variance", "mode", "median", "lower_quartile", "upper_quartile"};
    ASSERT_EQ(drav::sqlaccess::AggregateFunctionCount, 6u);
    for (size_t i = 0; i < drav::sqlaccess::AggregateFunctionCount; ++i) {
        EXPECT_STREQ(drav::sqlaccess::AggregateFunctionTable[i].name, aggregates[i]);
        EXPECT_EQ(drav::sqlaccess::AggregateFunctionTable[i].argumentCount, 1);
    }
}

class RegistrationTest : public SqlFunctionTest {};

// Every row is on the connection with its argument count, as a function of
// the application (not the engine's built-in one of the same name).
TEST_F(RegistrationTest, EveryRowIsOnTheConnection) {
    std::set<std::pair<std::string, int>> listed;
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT name, narg, type FROM pragma_function_list WHERE builtin = 0", -1, &st,
                                 nullptr),
              SQLITE_OK);
    while (sqlite3_step(st) == SQLITE_ROW) {
        std::string name = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        std::string type = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
        listed.insert({type + ":" + name, sqlite3_column_int(st, 1)});
    }
    sqlite3_finalize(st);
    for (size_t i = 0; i < drav::sqlaccess::ScalarFunctionCount; ++i) {
        const drav::sqlaccess::ScalarFunctionEntry& row = drav::sqlaccess::ScalarFunctionTable[i];
        EXPECT_EQ(listed.count({std::string("s:") + row.name, row.argumentCount}), 1u) << row.name;
    }
    for (size_t i = 0; i < drav::sqlaccess::AggregateFunctionCount; ++i)
        EXPECT_EQ(listed.count({std::string("a:") + drav::sqlaccess::AggregateFunctionTable[i].name, 1}), 1u)
            << drav::sqlaccess::AggregateFunctionTable[i].name;
}

TEST_F(RegistrationTest, RegisteringAgainReplacesTheRows) {
    EXPECT_EQ(drav::sqlaccess::RegisterExtraFunctions(db), 0);
    EXPECT_EQ(Eval("charindex('c', 'abc')"), "integer:3");
    EXPECT_EQ(Eval("(SELECT median(value) FROM json_each('[1,2,3]'))"), "integer:2");
}

// A record file opened through the access layer has the functions too.
TEST(ExtraFunctionsOnFiles, ConnectionsOfTheAccessLayerHaveThem) {
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("sqlfunc-open-" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(dir);
    {
        drav::sqlaccess::CppSQLite3DB file;
        file.Open((dir / "functions.zpk").string().c_str());
        file.Execute("CREATE TABLE t(x); INSERT INTO t VALUES (1), (2), (2), (7);");
        drav::sqlaccess::CppSQLite3Query query =
            file.RunQuery("SELECT mode(x), padl(charindex('b', 'abc'), 3), square(median(x)) FROM t");
        ASSERT_FALSE(query.AtEnd());
        EXPECT_EQ(query.Int64Value(0), 2);
        EXPECT_STREQ(query.TextValue(1), "  2");
        EXPECT_EQ(query.Int64Value(2), 4);
        query.Release();
        file.Close();
    }
    std::filesystem::remove_all(dir);
}
