// Shared pieces of the record-file tests: a recorder block and measurements
// to write, the expected schema, and read-backs through the sqlite3 shell
// and Python's sqlite3.
#ifndef TESTS_DRAVABP_RECORDDB_RECORDFIXTURE_H
#define TESTS_DRAVABP_RECORDDB_RECORDFIXTURE_H

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/RecordSamples.h"
#include "support/ScratchFolder.h"
#include "support/ToolRun.h"

namespace recordtest {

using recordsample::MakeBlock;
using recordsample::MakePage;
using recordsample::MakeRecords;

inline std::string SourceFile(const std::string& relative) {
    const char* root = getenv("DRAV_SOURCE_DIR");
    return std::string(root ? root : ".") + "/" + relative;
}

// The expected .schema lines of a record file: the eleven tables of a new
// file, plus DravABPResult0 when withUpgrade.
inline std::string ExpectedSchema(bool withUpgrade) {
    std::ifstream in(SourceFile("tests/dravabp/recorddb/record-schema.sql"));
    std::string line, text;
    std::vector<std::string> lines;
    while (std::getline(in, line)) {
        if (line.rfind("CREATE TABLE", 0) == 0) lines.push_back(line);
    }
    EXPECT_EQ(12u, lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i == 11 && !withUpgrade) break;
        text += lines[i] + "\n";
    }
    return text;
}

// What the sqlite3 shell's .schema shows of a file.
inline std::string SchemaOf(const std::string& file) { return RunSqliteShell(file, ".schema").output; }

// The file's bytes.
inline std::string FileBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Runs a Python program on a database; the program finds the file in
// sys.argv[1] and opens it with text_factory bytes.
inline ToolResult Python(const ScratchFolder& scratch, const std::string& file, const std::string& body) {
    std::string program =
        "import sqlite3, sys\n"
        "con = sqlite3.connect(sys.argv[1])\n"
        "con.text_factory = bytes\n"
        "def q(sql, *args):\n"
        "    return con.execute(sql, args).fetchall()\n" +
        body;
    return RunPython(scratch.File("check.py"), program, {file});
}

}  // namespace recordtest

#endif
