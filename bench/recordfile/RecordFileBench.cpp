// Writes a record file of 1,000 measurements with WriteRecordFile and the
// same result rows with a bare SQLite loop in one transaction, and prints
// the time of each and their ratio. Run: bench_recordfile [repetitions].
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dravabp/common/DateTime.h"
#include "dravabp/recorddb/RecordFile.h"
#include "support/RecordSamples.h"

namespace {

constexpr int kMeasurements = 1000;

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// One record file from nothing: schema, patient, measure and result rows.
double TimeRecordFile(const std::string& folder, const BpResultList& records) {
    drav::SystemInfoBlock block = recordsample::MakeBlock();
    std::string name;
    auto start = std::chrono::steady_clock::now();
    int rc = drav::WriteRecordFile(block, records, name, NarrowToWide(folder), L"1.2.3", false);
    double elapsed = Seconds(start);
    if (rc != 0) std::fprintf(stderr, "WriteRecordFile failed: %d\n", rc);
    std::filesystem::remove(folder + "/" + name);
    return elapsed;
}

// The same result rows through the engine alone: one table, one transaction.
double TimeBareLoop(const std::string& folder, const BpResultList& records) {
    std::string path = folder + "/bare.db";
    auto start = std::chrono::steady_clock::now();
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db,
                 "create table DravABPResult (MeasureID INTEGER, RecordID INTEGER, MeasureTime INTEGER, "
                 "Code INTEGER, PageCnt INTEGER, Voltage INTEGER, Quality INTEGER, SBP INTEGER, MBP INTEGER, "
                 "DBP INTEGER, PR INTEGER, IsExclude INTEGER, Reserved INTEGER, Activity VARCHAR, "
                 "PageInfo BLOB, Data BLOB); begin transaction;",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "insert into DravABPResult values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)", -1, &insert,
                       nullptr);
    for (const BpResultRecord& r : records) {
        sqlite3_bind_int(insert, 1, 1);
        sqlite3_bind_int(insert, 2, r.RecordID);
        sqlite3_bind_int64(insert, 3, r.MeasureTime);
        sqlite3_bind_int(insert, 4, r.Code);
        sqlite3_bind_int(insert, 5, r.PageCnt);
        sqlite3_bind_int(insert, 6, r.Voltage);
        sqlite3_bind_int(insert, 7, r.Quality);
        sqlite3_bind_int(insert, 8, r.SBP);
        sqlite3_bind_int(insert, 9, r.MBP);
        sqlite3_bind_int(insert, 10, r.DBP);
        sqlite3_bind_int(insert, 11, r.PR);
        sqlite3_bind_int(insert, 12, r.IsExclude);
        sqlite3_bind_int(insert, 13, r.Reserved[0]);
        sqlite3_bind_text(insert, 14, r.Activity, -1, SQLITE_TRANSIENT);
        sqlite3_bind_blob(insert, 15, r.PageInfo.get(), 256, SQLITE_TRANSIENT);
        sqlite3_bind_null(insert, 16);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "commit transaction;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    double elapsed = Seconds(start);
    std::filesystem::remove(path);
    return elapsed;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    int repetitions = argc > 1 ? std::max(1, atoi(argv[1])) : 9;
    std::string folder = (std::filesystem::temp_directory_path() / "drav-bench-recordfile").string();
    std::filesystem::create_directories(folder);
    BpResultList records = recordsample::MakeRecords(kMeasurements);
    for (BpResultRecord& r : records) r.PageInfo = recordsample::MakePage(static_cast<uint8_t>(r.RecordID));
    std::vector<double> recordTimes, bareTimes;
    for (int i = 0; i < repetitions; ++i) {
        recordTimes.push_back(TimeRecordFile(folder, records));
        bareTimes.push_back(TimeBareLoop(folder, records));
    }
    std::filesystem::remove_all(folder);
    double record = Median(recordTimes);
    double bare = Median(bareTimes);
    std::printf("measurements: %d, repetitions: %d (medians)\n", kMeasurements, repetitions);
    std::printf("WriteRecordFile:  %.3f ms\n", record * 1e3);
    std::printf("bare SQLite loop: %.3f ms\n", bare * 1e3);
    std::printf("ratio: %.2f\n", bare > 0 ? record / bare : 0.0);
    return 0;
}
