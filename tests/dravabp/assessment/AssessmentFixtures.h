// Measurement fixtures of the assessment tests and a runner of the
// independent reference script (diagnose_reference.py).
#ifndef TESTS_DRAVABP_ASSESSMENT_ASSESSMENTFIXTURES_H
#define TESTS_DRAVABP_ASSESSMENT_ASSESSMENTFIXTURES_H

#include <json/json.h>
#include <stdlib.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "DravABPDevice.h"
#include "support/CodePageGuard.h"
#include "support/HexText.h"
#include "support/ScratchFolder.h"

namespace assess_test {

// The manual clock of every fixture: 2024-06-10 06:13:20 UTC.
constexpr int64_t kNow = 1718000000;

// One measurement on June 2024, day 'day', at hour:minute:00 local time.
inline ResultRecord Rec(int day, int hour, int minute, int sbp, int dbp, int mbp, int code = 0) {
    ResultRecord r;
    std::memset(&r, 0, sizeof r);
    const uint8_t time[6] = {24, 6, static_cast<uint8_t>(day), static_cast<uint8_t>(hour),
                             static_cast<uint8_t>(minute), 0};
    std::memcpy(r.Time, time, sizeof time);
    r.SBP = static_cast<int16_t>(sbp);
    r.DBP = static_cast<int16_t>(dbp);
    r.MBP = static_cast<int16_t>(mbp);
    r.PR = 70;
    r.Voltage = 50;
    r.Quality = 1;
    r.Code = static_cast<uint8_t>(code);
    return r;
}

inline DiagnoseSettings Settings(int dayStart, int dayEnd, int surgeRef, float indexRef) {
    DiagnoseSettings s;
    std::memset(&s, 0, sizeof s);
    s.DayStart = dayStart;
    s.DayEnd = dayEnd;
    s.SurgeReference = surgeRef;
    s.IndexReference = indexRef;
    return s;
}

inline std::string FromHex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// A file of this test folder. Under wine the Linux path is reached through
// drive Z:.
inline std::string FolderFile(const std::string& name) {
    const char* source = getenv("DRAV_SOURCE_DIR");
    std::string root = source ? source : std::string(__FILE__).substr(0, std::string(__FILE__).rfind("/tests/"));
#ifdef _WIN32
    if (!root.empty() && root[0] == '/') root = "Z:" + root;
#endif
    return root + "/tests/dravabp/assessment/" + name;
}

inline std::string ScriptPath() { return FolderFile("diagnose_reference.py"); }

// One fixture of the reference script.
inline Json::Value FixtureJson(const std::vector<ResultRecord>& records, const DiagnoseSettings* settings,
                               int tzOffset) {
    Json::Value fx;
    fx["now"] = static_cast<Json::Int64>(kNow);
    fx["tz_offset"] = tzOffset;
    if (settings) {
        fx["settings"].append(settings->DayStart);
        fx["settings"].append(settings->DayEnd);
        fx["settings"].append(settings->SurgeReference);
        fx["settings"].append(static_cast<double>(settings->IndexReference));
    }
    fx["records"] = Json::Value(Json::arrayValue);
    for (const ResultRecord& r : records) {
        Json::Value row(Json::arrayValue);
        for (int i = 0; i < 6; ++i) row.append(r.Time[i]);
        row.append(r.SBP);
        row.append(r.DBP);
        row.append(r.MBP);
        row.append(r.PR);
        row.append(r.Code);
        fx["records"].append(row);
    }
    return fx;
}

// Runs the reference script on a list of fixtures; its answers in the same
// order, or a null Json::Value on failure.
inline Json::Value Reference(const Json::Value& fixtures) {
#ifdef _WIN32
    (void)fixtures;
    return Json::Value();  // no python3 in the Windows test prefix
#else
    Json::Value input;
    input["fixtures"] = fixtures;
    ScratchFolder folder;
    if (folder.Path().empty()) return Json::Value();
    const std::string path = folder.Write("fixtures.json", Json::FastWriter().write(input));
    const std::string command = "python3 '" + ScriptPath() + "' '" + path + "'";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
        pclose(pipe);
    }
    Json::Value answer;
    Json::Reader reader;
    if (!reader.parse(output, answer) || !answer.isArray() || answer.size() != fixtures.size()) return Json::Value();
    return answer;
#endif
}

// DiagnoseResults with its fields naturally aligned: the host struct is
// packed to 4 bytes, so gtest must not bind references to its 64-bit fields.
struct PlainResults {
    explicit PlainResults(const DiagnoseResults& r)
        : ArteriosclerosisIndex(r.ArteriosclerosisIndex), RiseFound(r.RiseFound), RiseTime(r.RiseTime),
          RiseStart(r.RiseStart), RiseEnd(r.RiseEnd), RiseMinutes(r.RiseMinutes), Reserved36(r.Reserved36),
          RiseSize(r.RiseSize), MorningSurge(r.MorningSurge), MorningSystolic(r.MorningSystolic),
          MorningDiastolic(r.MorningDiastolic), Reserved60(r.Reserved60) {}
    float ArteriosclerosisIndex;
    int RiseFound;
    int64_t RiseTime, RiseStart, RiseEnd;
    int RiseMinutes, Reserved36;
    double RiseSize;
    int MorningSurge, MorningSystolic, MorningDiastolic, Reserved60;
};

// The export's answer in one code page.
struct Answer {
    int rc = 0;
    DiagnoseResults raw{};
    PlainResults results{DiagnoseResults{}};
    std::string text;  // up to the first NUL
};

inline Answer RunExport(const std::vector<ResultRecord>& records, const DiagnoseSettings* settings,
                        const char* codePage) {
    CodePageGuard cp(codePage);
    Answer a;
    std::vector<char> buffer(4096, 'X');
    a.rc = DravABP_GetDiagnoseString(records.data(), static_cast<int>(records.size()), buffer.data(),
                                     static_cast<int>(buffer.size()), &a.raw, settings);
    a.results = PlainResults(a.raw);
    a.text = std::string(buffer.data());
    return a;
}

}  // namespace assess_test

#endif
