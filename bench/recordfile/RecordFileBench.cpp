// Writes a record file of 1,000 measurements with WriteRecordFile and, as
// the floor, the same statements and rows in the same transactions through
// the bare engine, and prints the time of each and their ratio (goal: at
// most 1.1). Run: bench_recordfile [repetitions].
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
#include "dravabp/recorddb/RecordSchema.h"
#include "dravabp/recorddb/RecordWriters.h"
#include "support/RecordSamples.h"

namespace {

constexpr int kMeasurements = 1000;

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// One record file from nothing: schema, patient, measure and result rows.
double TimeRecordFile(const std::string& folder, const drav::BpResultList& records) {
    drav::SystemInfoBlock block = recordsample::MakeBlock();
    std::string name;
    auto start = std::chrono::steady_clock::now();
    int rc = drav::WriteRecordFile(block, records, name, drav::NarrowToWide(folder), L"1.2.3", false);
    double elapsed = Seconds(start);
    if (rc != 0) std::fprintf(stderr, "WriteRecordFile failed: %d\n", rc);
    std::filesystem::remove(folder + "/" + name);
    return elapsed;
}

// Steps a prepared statement to its end and finalizes it.
void RunToEnd(sqlite3_stmt* statement) {
    while (sqlite3_step(statement) == SQLITE_ROW) {
    }
    sqlite3_finalize(statement);
}

sqlite3_stmt* Prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    return statement;
}

// Binds count texts of up to 31 bytes from index first on.
void BindTexts(sqlite3_stmt* statement, int first, int count, const char* text) {
    for (int i = 0; i < count; ++i) sqlite3_bind_text(statement, first + i, text, -1, SQLITE_TRANSIENT);
}

void Exec(sqlite3* db, const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

// The floor: the statements WriteRecordFile runs on a new file, with the
// same rows and in the same transactions, through the bare engine - the
// eleven tables in one transaction, the patient rows in the next, the
// measure rows (after the query that picks their number) in the next, and
// the result rows in the last.
double TimeBareLoop(const std::string& folder, const drav::BpResultList& records) {
    std::string path = folder + "/bare.db";
    const uint8_t block[128] = {1, 2, 3};
    auto start = std::chrono::steady_clock::now();
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);

    Exec(db, "begin transaction;");
    for (size_t i = 0; i < drav::kNewFileTableCount; ++i) Exec(db, drav::kNewFileTables[i]);
    Exec(db, "commit transaction;");

    Exec(db, "begin transaction;");
    Exec(db, drav::kDeletePatient);
    Exec(db, drav::kDeletePatientEx);
    sqlite3_stmt* patient = Prepare(db, drav::kInsertPatient);
    sqlite3_bind_int(patient, 1, 0);
    BindTexts(patient, 2, 5, "YWJJZA23U86HL");
    sqlite3_bind_int64(patient, 7, 0);
    sqlite3_bind_int(patient, 8, 1);
    sqlite3_bind_double(patient, 9, 0);
    sqlite3_bind_double(patient, 10, 0);
    sqlite3_bind_int(patient, 11, 0);
    BindTexts(patient, 12, 11, "");
    RunToEnd(patient);
    sqlite3_stmt* patientEx = Prepare(db, drav::kInsertPatientEx);
    BindTexts(patientEx, 1, 14, "1.2.3");
    RunToEnd(patientEx);
    Exec(db, "commit transaction;");

    RunToEnd(Prepare(db, drav::kSelectMeasures));
    Exec(db, "begin transaction;");
    for (const char* sql : {drav::kDeleteMeasure, drav::kDeleteMeasure0}) {
        sqlite3_stmt* remove = Prepare(db, sql);
        sqlite3_bind_int64(remove, 1, 1683356889);
        RunToEnd(remove);
    }
    sqlite3_stmt* measure = Prepare(db, drav::kInsertMeasure);
    for (int i = 1; i <= 10; ++i) sqlite3_bind_int64(measure, i, 1683356889 + i);
    BindTexts(measure, 11, 8, "abcdA5");
    RunToEnd(measure);
    sqlite3_stmt* measure0 = Prepare(db, drav::kInsertMeasure0);
    sqlite3_bind_int(measure0, 1, 1);
    sqlite3_bind_int64(measure0, 2, 1683356889);
    sqlite3_bind_blob(measure0, 3, block, sizeof block, SQLITE_TRANSIENT);
    sqlite3_bind_blob(measure0, 6, block, sizeof block, SQLITE_TRANSIENT);
    RunToEnd(measure0);
    Exec(db, "commit transaction;");

    Exec(db, "begin transaction;");
    RunToEnd(Prepare(db, drav::kSelectResultIds));
    sqlite3_stmt* remove = Prepare(db, drav::kDeleteResult);
    sqlite3_stmt* insert = Prepare(db, drav::kInsertResult);
    for (const drav::BpResultRecord& r : records) {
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
    sqlite3_finalize(remove);
    sqlite3_finalize(insert);
    Exec(db, "commit transaction;");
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
    drav::BpResultList records = recordsample::MakeRecords(kMeasurements);
    for (drav::BpResultRecord& r : records) r.PageInfo = recordsample::MakePage(static_cast<uint8_t>(r.RecordID));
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
    std::printf("bare engine, same statements and transactions: %.3f ms\n", bare * 1e3);
    std::printf("ratio: %.2f (goal 1.1)\n", bare > 0 ? record / bare : 0.0);
    return 0;
}
