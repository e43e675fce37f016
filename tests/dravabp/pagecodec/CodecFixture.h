// Test fixture of the page codec: a scratch folder, connections opened the
// way the library opens them, and SQL run with its outcome as text.
#ifndef TESTS_PAGECODEC_CODECFIXTURE_H
#define TESTS_PAGECODEC_CODECFIXTURE_H

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <iterator>
#include <string>

#include "dravabp/sqlaccess/CppSQLite3.h"
#include "support/FaultVfs.h"
#include "support/ScratchFolder.h"
#include "support/ToolRun.h"

// The rows of sql as "a|b" lines joined by ";", or "error: <message>".
inline std::string RunSql(sqlite3* db, const std::string& sql) {
    std::string out;
    char* message = nullptr;
    int rc = sqlite3_exec(
        db, sql.c_str(),
        [](void* text, int n, char** values, char**) {
            std::string& rows = *static_cast<std::string*>(text);
            if (!rows.empty()) rows += ";";
            for (int i = 0; i < n; ++i) rows += (i ? "|" : "") + std::string(values[i] ? values[i] : "NULL");
            return 0;
        },
        &out, &message);
    if (rc != SQLITE_OK) out = "error: " + std::string(message ? message : sqlite3_errstr(rc));
    sqlite3_free(message);
    return out;
}

inline std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Text no page of an encrypted file may show.
constexpr char kMarker[] = "clinical-marker-text";

class CodecTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (sqlite3*& db : m_open) sqlite3_close(db);
    }

    // A connection of the library's kind on a file of the scratch folder (or
    // a URI); closed at the end of the test unless closed before.
    sqlite3* Open(const std::string& nameOrUri) {
        sqlite3* db = nullptr;
        std::string target = nameOrUri.rfind("file:", 0) == 0 ? nameOrUri : scratch.File(nameOrUri);
        EXPECT_EQ(drav::sqlaccess::OpenSqlConnection(target.c_str(), &db), SQLITE_OK);
        m_open.push_back(db);
        return db;
    }

    void Close(sqlite3* db) {
        for (sqlite3*& open : m_open) {
            if (open == db) {
                sqlite3_close(open);
                open = nullptr;
            }
        }
    }

    // A keyed file holding rows with the marker text.
    void MakeEncrypted(const std::string& name, const std::string& keyPragma, int pageSize = 4096) {
        sqlite3* db = Open(name);
        ASSERT_EQ(RunSql(db, keyPragma), "");
        ASSERT_EQ(RunSql(db, "PRAGMA page_size=" + std::to_string(pageSize) +
                                 "; CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT);"
                                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<300) "
                                 "INSERT INTO t(v) SELECT '" + std::string(kMarker) + "-' || i FROM n"),
                  "");
        Close(db);
    }

    // The writes sql makes on an existing file after setup ran on the same
    // connection; -1 when sql fails.
    int CountWrites(const std::string& name, const std::string& setup, const std::string& sql) {
        FaultVfs counter;
        sqlite3* db = Open(name);
        RunSql(db, setup);
        counter.FailWrite(0);
        std::string outcome = RunSql(db, sql);
        int writes = counter.Writes();
        Close(db);
        return outcome.empty() ? writes : -1;
    }

    bool FileShowsMarker(const std::string& name) {
        return ReadFileBytes(scratch.File(name)).find(kMarker) != std::string::npos;
    }

    ScratchFolder scratch;

private:
    std::vector<sqlite3*> m_open;
};

#endif
