// Test fixture of the extension SQL functions: a connection opened the way
// the library opens every connection, and evaluation of expressions as
// "SELECT expr, typeof(expr)" with the outcome in a comparable text form.
#ifndef TESTS_SQLACCESS_SQLFUNCTIONFIXTURE_H
#define TESTS_SQLACCESS_SQLFUNCTIONFIXTURE_H

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <functional>
#include <string>

#include "dravabp/sqlaccess/CppSQLite3.h"

// Outcome of one evaluation: "<typeof>:<text of the value>", "null" or
// "error:<message>".
inline std::string DescribeRow(sqlite3_stmt* st) {
    std::string type = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
    if (type == "null") return "null";
    const unsigned char* text = sqlite3_column_text(st, 0);
    return type + ":" + std::string(reinterpret_cast<const char*>(text), sqlite3_column_bytes(st, 0));
}

class SqlFunctionTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(drav::sqlaccess::OpenSqlConnection(":memory:", &db), SQLITE_OK); }
    void TearDown() override { sqlite3_close(db); }

    // Runs sql (one row expected) with optional bindings; gives the error
    // text or what describe makes of the row.
    std::string Query(const std::string& sql, const std::function<void(sqlite3_stmt*)>& bind,
                      const std::function<std::string(sqlite3_stmt*)>& describe) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
            return "prepare:" + std::string(sqlite3_errmsg(db));
        if (bind) bind(st);
        std::string outcome;
        int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW)
            outcome = describe(st);
        else if (rc == SQLITE_DONE)
            outcome = "no row";
        else
            outcome = "error:" + std::string(sqlite3_errmsg(db));
        sqlite3_finalize(st);
        return outcome;
    }

    // "SELECT expr, typeof(expr)" described by DescribeRow.
    std::string Eval(const std::string& expr) {
        return Query("SELECT " + expr + ", typeof(" + expr + ")", nullptr, DescribeRow);
    }

    void Exec(const char* sql) {
        char* message = nullptr;
        ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "") << sql;
    }

    sqlite3* db = nullptr;
};

// A case of an expression table: the expression and its outcome.
struct ExprCase {
    const char* expr;
    std::string expected;
};

#define EXPECT_EXPRESSIONS(cases)                                            \
    for (const ExprCase& c : cases) EXPECT_EQ(Eval(c.expr), c.expected) << c.expr

#endif
