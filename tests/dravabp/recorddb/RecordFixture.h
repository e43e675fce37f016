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

#include "dravabp/device/BpResultRecord.h"
#include "dravabp/device/RecorderBlocks.h"
#include "support/ScratchFolder.h"
#include "support/ToolRun.h"

namespace recordtest {

// Identity bytes 61 62 63 64 0A 05 ("YWJJZA-A5"), initialised 2023-05-06
// 07:08:09, patient "Zhang San" / "P-0042", sex 1, day window 480..1260.
inline drav::SystemInfoBlock MakeBlock() {
    drav::SystemInfoBlock block;
    block.Clear();
    const uint8_t identity[6] = {0x61, 0x62, 0x63, 0x64, 0x0A, 0x05};
    std::memcpy(block.bytes + drav::SystemInfoBlock::Identity, identity, sizeof identity);
    const uint8_t init[6] = {23, 5, 6, 7, 8, 9};
    std::memcpy(block.bytes + drav::SystemInfoBlock::InitTime, init, sizeof init);
    std::memcpy(block.bytes + drav::SystemInfoBlock::PatientName, "Zhang San", 9);
    std::memcpy(block.bytes + drav::SystemInfoBlock::PatientID, "P-0042", 6);
    block.bytes[drav::SystemInfoBlock::PatientSex] = 1;
    block.SetU16(drav::SystemInfoBlock::DayStart, 480);
    block.SetU16(drav::SystemInfoBlock::DayEnd, 1260);
    for (int i = 100; i < 128; ++i) block.bytes[i] = static_cast<uint8_t>(i);
    return block;
}

// n measurements 15 minutes apart from start, with distinct values.
inline BpResultList MakeRecords(int n, int64_t start = 1683356889) {
    BpResultList list;
    for (int i = 0; i < n; ++i) {
        BpResultRecord r;
        r.RecordID = i;
        r.MeasureTime = start + 900LL * i;
        r.Code = static_cast<uint8_t>(0x80 | (i & 0x7F));
        r.Voltage = 200;
        r.Quality = static_cast<uint8_t>(i % 4);
        r.SBP = static_cast<int16_t>(120 + i % 30);
        r.MBP = static_cast<int16_t>(95 + i % 10);
        r.DBP = static_cast<int16_t>(80 + i % 20);
        r.PR = static_cast<int16_t>(70 + i % 15);
        r.Reserved[0] = static_cast<uint8_t>(i & 0xFF);
        list.push_back(std::move(r));
    }
    return list;
}

// The 256-byte page information filled with a byte pattern.
inline std::unique_ptr<uint8_t[]> MakePage(uint8_t seed, int pages = 1) {
    std::unique_ptr<uint8_t[]> page(new uint8_t[256 * pages]);
    for (int i = 0; i < 256 * pages; ++i) page[i] = static_cast<uint8_t>(seed + i);
    return page;
}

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
