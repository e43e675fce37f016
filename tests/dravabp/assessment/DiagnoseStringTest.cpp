// DravABP_GetDiagnoseString over recording fixtures, checked against numbers
// worked out by hand and against the independent reference script.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "AssessmentFixtures.h"
#include "support/EnvGuard.h"
#include "support/ManualClock.h"
#include "support/ScratchFolder.h"
#include "support/TzGuard.h"

using namespace assess_test;

namespace {

// Night of falling pressure (day window 07:00-22:00), waking at 07:00.
// Morning: 07:00 140, 07:30 150, 08:00 146, 08:30 152, 09:00 148; the gaps
// after waking add up to 1800, 3600, 5400, 7200 s, so 09:00 is the last one
// counted and 09:30 (160) is left out: (140+150+146+152+148)/5 = 736/5 = 147;
// diastolic (90+95+92+96+94)/5 = 467/5 = 93.
// Night: going back from 06:30 the lows are 112, 106, 104 (05:00, index 3);
// its neighbours are 06:00 (106) and 04:00 (108): (106+104+108)/3 = 106.
// Surge 147 - 106 = 41.
std::vector<ResultRecord> SurgeRecording() {
    return {Rec(10, 2, 0, 120, 75, 88),  Rec(10, 3, 0, 115, 72, 85),  Rec(10, 4, 0, 108, 68, 80),
            Rec(10, 5, 0, 104, 66, 78),  Rec(10, 6, 0, 106, 67, 82),  Rec(10, 6, 30, 112, 70, 86),
            Rec(10, 7, 0, 140, 90, 105), Rec(10, 7, 30, 150, 95, 112), Rec(10, 8, 0, 146, 92, 110),
            Rec(10, 8, 30, 152, 96, 114), Rec(10, 9, 0, 148, 94, 111), Rec(10, 9, 30, 160, 99, 118)};
}

// Mean pressure 80 from 00:00 to 04:00, then 110 from 05:00 to 09:00, every
// half hour; systolic and diastolic follow the step.
std::vector<ResultRecord> StepRecording() {
    std::vector<ResultRecord> r;
    for (int slot = 0; slot <= 8; ++slot) r.push_back(Rec(10, slot / 2, slot % 2 * 30, 115 + slot % 3, 70, 80));
    for (int slot = 10; slot <= 18; ++slot) r.push_back(Rec(10, slot / 2, slot % 2 * 30, 140 + slot % 3, 88, 110));
    return r;
}

// As the step, but the mean pressure falls back to 80 from 07:00 on.
std::vector<ResultRecord> BumpRecording() {
    std::vector<ResultRecord> r = StepRecording();
    for (ResultRecord& m : r)
        if (m.Time[3] >= 7) m.MBP = 80;
    return r;
}

struct Fixture {
    const char* name;
    std::vector<ResultRecord> records;
    bool hasSettings;
    DiagnoseSettings settings;
};

std::vector<Fixture> Fixtures() {
    const DiagnoseSettings none{};
    std::vector<Fixture> all;
    // Entirely in the day: no day change; diastolic = systolic - 40 gives slope 1, index 0.
    all.push_back({"all-day",
                   {Rec(10, 8, 0, 120, 80, 95), Rec(10, 10, 0, 130, 90, 100), Rec(10, 12, 0, 125, 85, 98),
                    Rec(10, 14, 0, 140, 100, 110), Rec(10, 16, 0, 135, 95, 105)},
                   false, none});
    all.push_back({"surge", SurgeRecording(), false, none});
    // Invalid waking measurement (SBP 19); the night search starts against 300.
    all.push_back({"invalid-wake",
                   {Rec(10, 5, 0, 118, 70, 85), Rec(10, 6, 0, 122, 74, 88), Rec(10, 6, 30, 125, 76, 90),
                    Rec(10, 7, 0, 19, 70, 90), Rec(10, 7, 30, 150, 92, 110), Rec(10, 8, 0, 140, 88, 105)},
                   false, none});
    // Codes 0x80 (counts) and 0x81 (does not).
    all.push_back({"codes",
                   {Rec(10, 6, 0, 110, 70, 85), Rec(10, 6, 30, 108, 69, 84, 0x81), Rec(10, 7, 0, 130, 85, 100, 0x80),
                    Rec(10, 7, 30, 135, 88, 104, 0x81), Rec(10, 8, 0, 128, 84, 99)},
                   false, none});
    // Morning gaps of 3000 s and 4500 s, an invalid one between.
    all.push_back({"gaps",
                   {Rec(10, 6, 0, 110, 70, 85), Rec(10, 6, 30, 100, 65, 80), Rec(10, 7, 0, 130, 80, 100),
                    Rec(10, 7, 20, 131, 81, 101, 0x02), Rec(10, 7, 50, 150, 90, 110), Rec(10, 9, 5, 170, 95, 120),
                    Rec(10, 9, 35, 200, 99, 130)},
                   false, none});
    // Three valid measurements in one half hour: two curve points only.
    all.push_back({"few-points",
                   {Rec(10, 5, 0, 120, 80, 95), Rec(10, 5, 10, 130, 84, 99), Rec(10, 5, 20, 125, 83, 97)},
                   false, none});
    // Diastolic 0.45 * systolic: index 1 - 0.45 equals the reference 0.55.
    all.push_back({"index-at-reference",
                   {Rec(10, 9, 0, 100, 45, 60), Rec(10, 10, 0, 120, 54, 70), Rec(10, 11, 0, 140, 63, 80)},
                   false, none});
    // All systolic values equal: 0/0 slope, no index line.
    all.push_back({"equal-systolic",
                   {Rec(10, 9, 0, 120, 70, 90), Rec(10, 10, 0, 120, 75, 92), Rec(10, 11, 0, 120, 80, 94)},
                   false, none});
    // Day end 1500 (01:00 next day): 00:30 is day, 01:30 night, 07:00 wakes;
    // the lowest systolic value lies at 00:30, in the day.
    all.push_back({"day-past-midnight",
                   {Rec(9, 23, 30, 130, 80, 100), Rec(10, 0, 30, 100, 65, 80), Rec(10, 1, 30, 110, 70, 85),
                    Rec(10, 3, 0, 105, 66, 80), Rec(10, 5, 0, 112, 71, 86), Rec(10, 7, 0, 138, 88, 104),
                    Rec(10, 7, 30, 142, 90, 107)},
                   true, Settings(420, 1500, 30, 0.5f)});
    all.push_back({"step", StepRecording(), false, none});
    all.push_back({"bump", BumpRecording(), false, none});
    all.push_back({"step-late-day", StepRecording(), true, Settings(300, 1320, 35, 0.55f)});
    return all;
}

// The export's answer for the fixture of that name; a failure when there is none.
Answer RunFixture(const char* name, const char* codePage) {
    for (const Fixture& f : Fixtures())
        if (std::string(f.name) == name) return RunExport(f.records, f.hasSettings ? &f.settings : nullptr, codePage);
    ADD_FAILURE() << "no fixture " << name;
    return Answer();
}

double Num(const Json::Value& v) { return std::strtod(v.asCString(), nullptr); }

void ExpectSameResults(const PlainResults& r, const Json::Value& ref, const std::string& name) {
    SCOPED_TRACE(name);
    const float index = static_cast<float>(Num(ref["index"]));
    if (std::isnan(index))
        EXPECT_TRUE(std::isnan(r.ArteriosclerosisIndex));
    else
        EXPECT_EQ(r.ArteriosclerosisIndex, index);
    EXPECT_EQ(r.RiseFound, ref["found"].asInt());
    EXPECT_EQ(r.RiseTime, ref["rise_time"].asInt64());
    EXPECT_EQ(r.RiseStart, ref["rise_start"].asInt64());
    EXPECT_EQ(r.RiseEnd, ref["rise_end"].asInt64());
    EXPECT_EQ(r.RiseMinutes, ref["minutes"].asInt());
    EXPECT_EQ(r.RiseSize, Num(ref["size"]));
    EXPECT_EQ(r.MorningSurge, ref["surge"].asInt());
    EXPECT_EQ(r.MorningSystolic, ref["msys"].asInt());
    EXPECT_EQ(r.MorningDiastolic, ref["mdia"].asInt());
    EXPECT_EQ(r.Reserved36, 0);
    EXPECT_EQ(r.Reserved60, 0);
}

}  // namespace

TEST(DiagnoseString, FixturesMatchReferenceInUtcAndChinaTime) {
#ifdef _WIN32
    GTEST_SKIP() << "the Python reference runs in the Linux build; FixturesGiveTheRecordedAnswers holds here";
#endif
    ScopedManualClock clock(kNow);
    const std::vector<Fixture> all = Fixtures();
    for (const auto& zone : {std::make_pair("UTC0", 0), std::make_pair("CST-8", 28800)}) {
        TzGuard tz(zone.first);
        Json::Value input(Json::arrayValue);
        for (const Fixture& f : all)
            input.append(FixtureJson(f.records, f.hasSettings ? &f.settings : nullptr, zone.second));
        const Json::Value refs = Reference(input);
        ASSERT_TRUE(refs.isArray()) << "reference script failed";
        for (size_t i = 0; i < all.size(); ++i) {
            const Fixture& f = all[i];
            const Json::Value& ref = refs[static_cast<Json::ArrayIndex>(i)];
            for (const char* cp : {"UTF-8", "CP936"}) {
                const std::string name = std::string(f.name) + " " + zone.first + " " + cp;
                const Answer a = RunExport(f.records, f.hasSettings ? &f.settings : nullptr, cp);
                ASSERT_EQ(a.rc, 0) << name;
                ExpectSameResults(a.results, ref, name);
                const std::string expected = FromHex(ref[std::string(cp) == "UTF-8" ? "utf8" : "gbk"].asString());
                EXPECT_EQ(a.text, expected) << name;
            }
        }
    }
}

// Every fixture's answer as this build gives it, one line per fixture, zone
// and code page: the return code, the bytes of DiagnoseResults and of the
// text, in hexadecimal.
static std::vector<std::string> FixtureAnswerLines() {
    ScopedManualClock clock(kNow);
    std::vector<std::string> lines;
    for (const char* zone : {"UTC0", "CST-8"}) {
        TzGuard tz(zone);
        for (const Fixture& f : Fixtures()) {
            for (const char* cp : {"UTF-8", "CP936"}) {
                const Answer a = RunExport(f.records, f.hasSettings ? &f.settings : nullptr, cp);
                const std::string raw(reinterpret_cast<const char*>(&a.raw), sizeof a.raw);
                lines.push_back(std::string(f.name) + " " + zone + " " + cp + " " + std::to_string(a.rc) + " " +
                                HexText(raw) + " " + HexText(a.text));
            }
        }
    }
    return lines;
}

// The fixtures give byte for byte the answers recorded in fixture-answers.txt.
// The Linux build vouches for the recording with the reference test above;
// the Windows build, whose runtime differs, must give the same bytes.
// DRAV_RECORD_FIXTURE_ANSWERS=FILE writes this build's answers there.
TEST(DiagnoseString, FixturesGiveTheRecordedAnswers) {
    const std::vector<std::string> lines = FixtureAnswerLines();
    if (const char* record = getenv("DRAV_RECORD_FIXTURE_ANSWERS")) {
        std::ofstream out(record, std::ios::binary);
        for (const std::string& line : lines) out << line << "\n";
        GTEST_SKIP() << "answers written to " << record;
    }
    std::ifstream in(FolderFile("fixture-answers.txt"), std::ios::binary);
    ASSERT_TRUE(in.good()) << FolderFile("fixture-answers.txt");
    std::vector<std::string> recorded;
    for (std::string line; std::getline(in, line);) recorded.push_back(line);
    ASSERT_EQ(recorded.size(), lines.size());
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], recorded[i]);
}

TEST(DiagnoseString, HandWorkedMorningSurges) {
    ScopedManualClock clock(kNow);
    TzGuard tz("UTC0");
    struct Case { const char* name; int surge, systolic, diastolic; };
    // surge: see SurgeRecording.
    // invalid-wake: morning 07:30 150 (gap 3600 from 06:30) and 08:00 140 (5400):
    //   295/2 = 145, diastolic 180/2 = 90; lows from 300: 125, 122, 118 (index 0);
    //   neighbours e = 1 (122), f = 0 (118 twice): 358/3 = 119; surge 26.
    // codes: waking at 07:00 (code 0x80 counts) 130, 07:30 skipped (0x81),
    //   08:00 128: 258/2 = 129, diastolic 169/2 = 84; night low 110 at 06:00
    //   (06:30 invalid); e = min(1, 1) = 1 invalid -> night value 110; surge 19.
    // gaps: 07:00 130, 07:50 150 (3000 from 07:00; 07:20 invalid), 09:05 170
    //   (4500, total 7500, still counted), 09:35 left out: 450/3 = 150,
    //   diastolic 265/3 = 88; low 100 at 06:30, e = 1, f = 0: 310/3 = 103; 47.
    // day-past-midnight: 00:30 (SBP 100) is day, so the night search stops
    //   before it; wakes at 07:00 (01:30..05:00 night): 138, 142 ->
    //   140, 89; low 105 at 03:00, neighbours 110 and 112: 327/3 = 109; 31.
    const Case cases[] = {{"surge", 41, 147, 93},      {"invalid-wake", 26, 145, 90}, {"codes", 19, 129, 84},
                          {"gaps", 47, 150, 88},       {"all-day", 0, 0, 0},          {"day-past-midnight", 31, 140, 89}};
    for (const Case& c : cases) {
        int matched = 0;
        for (const Fixture& f : Fixtures()) {
            if (std::string(f.name) != c.name) continue;
            ++matched;
            const Answer a = RunExport(f.records, f.hasSettings ? &f.settings : nullptr, "UTF-8");
            EXPECT_EQ(a.results.MorningSurge, c.surge) << c.name;
            EXPECT_EQ(a.results.MorningSystolic, c.systolic) << c.name;
            EXPECT_EQ(a.results.MorningDiastolic, c.diastolic) << c.name;
        }
        EXPECT_EQ(matched, 1) << c.name;
    }
}

TEST(DiagnoseString, HandWorkedTexts) {
    ScopedManualClock clock(kNow);
    TzGuard tz("UTC0");
    auto text = [](const char* name) { return RunFixture(name, "UTF-8"); };
    // No day change and slope exactly 1 (index 0): the surge line alone.
    const Answer allDay = text("all-day");
    EXPECT_EQ(allDay.text, "1. 血压晨峰：0 mmHg (参考值：<35 mmHg)。\r\n");
    EXPECT_EQ(allDay.results.ArteriosclerosisIndex, 0.0f);
    EXPECT_EQ(allDay.results.RiseTime, 0);

    // Slope (360*162 - 3*19800) / (360^2 - 3*44000) = -1080 / -2400 = 0.45;
    // 1 - 0.45f is 0.55f exactly: the remark for a high index.
    const Answer atRef = text("index-at-reference");
    EXPECT_EQ(atRef.results.ArteriosclerosisIndex, 0.55f);
    EXPECT_EQ(atRef.text,
              "1. 血压晨峰：0 mmHg (参考值：<35 mmHg)。\r\n"
              "2. 动脉硬化指数（0.55，参考值：<0.55）偏高，提示可能存在动脉硬化。\r\n");

    const Answer equal = text("equal-systolic");
    EXPECT_TRUE(std::isnan(equal.results.ArteriosclerosisIndex));
    EXPECT_EQ(equal.text, "1. 血压晨峰：0 mmHg (参考值：<35 mmHg)。\r\n");

    // One half-hour run plus the repeated last point: no curve, no rise.
    const Answer few = text("few-points");
    EXPECT_EQ(few.results.RiseTime, 0);
    EXPECT_EQ(few.results.RiseSize, 0.0);
    EXPECT_EQ(few.results.RiseFound, 0);
}

TEST(DiagnoseString, RiseLiesAtTheStep) {
    ScopedManualClock clock(kNow);
    TzGuard tz("UTC0");
    const int64_t midnight = 1717977600;  // 2024-06-10 00:00 UTC
    // The 30 mmHg step between 04:00 and 05:00 is the only change, so the
    // curve's rise over about an hour peaks near it, before 07:00, and is
    // smaller than the step since the curve smooths it. The curve starts to
    // rise where the differences over an hour begin (one hour in); without a
    // fall afterwards the rise never ends: the short line without duration.
    const Answer step = RunExport(StepRecording(), nullptr, "UTF-8");
    ASSERT_EQ(step.rc, 0);
    EXPECT_EQ(step.results.RiseFound, 0);
    EXPECT_EQ(step.results.RiseEnd, 0);
    EXPECT_EQ(step.results.RiseMinutes, 0);
    EXPECT_GT(step.results.RiseSize, 0.0);
    EXPECT_LT(step.results.RiseSize, 30.0);
    EXPECT_GT(step.results.RiseTime, midnight + 4 * 3600);
    EXPECT_LT(step.results.RiseTime, midnight + 7 * 3600);
    EXPECT_GE(step.results.RiseStart, midnight + 3600);
    EXPECT_LT(step.results.RiseStart, step.results.RiseTime);
    EXPECT_NE(step.text.find("2. 清晨血压升高最快时间发生在："), std::string::npos) << step.text;
    EXPECT_EQ(step.text.find("持续时间："), std::string::npos) << step.text;

    // Falling back at 07:00 ends the rise before the fall: the full line.
    const Answer bump = RunExport(BumpRecording(), nullptr, "UTF-8");
    EXPECT_EQ(bump.results.RiseFound, 1);
    EXPECT_GT(bump.results.RiseSize, 0.0);
    EXPECT_LT(bump.results.RiseSize, 30.0);
    EXPECT_LT(bump.results.RiseStart, bump.results.RiseTime);
    EXPECT_LT(bump.results.RiseTime, bump.results.RiseEnd);
    EXPECT_LT(bump.results.RiseEnd, midnight + 7 * 3600);
    EXPECT_NEAR(bump.results.RiseMinutes, (bump.results.RiseEnd - bump.results.RiseStart) / 60.0, 1.0);
    EXPECT_NE(bump.text.find("持续时间："), std::string::npos) << bump.text;
}

TEST(DiagnoseString, BadInputReturnsMinusOneAndTouchesNothing) {
    std::vector<ResultRecord> records = SurgeRecording();
    char text[32];
    std::memset(text, 'X', sizeof text);
    DiagnoseResults results;
    std::memset(&results, 0x5A, sizeof results);
    EXPECT_EQ(DravABP_GetDiagnoseString(records.data(), 0, text, sizeof text, &results, nullptr), -1);
    EXPECT_EQ(DravABP_GetDiagnoseString(records.data(), -3, text, sizeof text, &results, nullptr), -1);
    EXPECT_EQ(DravABP_GetDiagnoseString(nullptr, 5, text, sizeof text, &results, nullptr), -1);
    for (char c : text) EXPECT_EQ(c, 'X');
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&results);
    for (size_t i = 0; i < sizeof results; ++i) EXPECT_EQ(bytes[i], 0x5A) << i;
}

TEST(DiagnoseString, TextBufferLengths) {
    ScopedManualClock clock(kNow);
    TzGuard tz("UTC0");
    CodePageGuard cp("CP936");
    const std::vector<ResultRecord> records = SurgeRecording();
    const Answer full = RunExport(records, nullptr, "CP936");
    const std::string& ansi = full.text;
    // "1. " then 血压晨峰 in two bytes each: byte 10 is the lead byte of 峰.
    ASSERT_GT(ansi.size(), 12u);
    EXPECT_EQ(ansi.substr(0, 9), "1. \xD1\xAA\xD1\xB9\xB3\xBF");
    EXPECT_EQ(static_cast<unsigned char>(ansi[9]), 0xB7);
    EXPECT_EQ(static_cast<unsigned char>(ansi[10]), 0xE5);

    const int n = static_cast<int>(ansi.size());
    struct Case { int length; std::string expected; };
    const Case cases[] = {
        {0, ""},
        {-1, ""},
        {10, ansi.substr(0, 10)},                 // cut inside 峰, no terminator
        {n, ansi},                                // whole text, no terminator
        {n + 1, ansi + std::string(1, '\0')},     // terminator fits
        {n + 2, ansi + std::string(2, '\0')},     // one more: zero-filled
    };
    for (const Case& c : cases) {
        std::vector<char> buffer(n + 8, 'X');
        DiagnoseResults results{};
        ASSERT_EQ(DravABP_GetDiagnoseString(records.data(), static_cast<int>(records.size()), buffer.data(),
                                            c.length, &results, nullptr),
                  0);
        const size_t used = c.length > 0 ? static_cast<size_t>(c.length) : 0;
        EXPECT_EQ(std::string(buffer.data(), used), c.expected) << c.length;
        for (size_t i = used; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 'X') << c.length << " at " << i;
        EXPECT_EQ(results.MorningSurge, 41) << c.length;
    }

    // No text buffer: the results still come back.
    DiagnoseResults results{};
    EXPECT_EQ(DravABP_GetDiagnoseString(records.data(), static_cast<int>(records.size()), nullptr, 100, &results,
                                        nullptr),
              0);
    EXPECT_EQ(results.MorningSurge, 41);
    // No results pointer: the text alone.
    std::vector<char> buffer(n + 1, 'X');
    EXPECT_EQ(DravABP_GetDiagnoseString(records.data(), static_cast<int>(records.size()), buffer.data(), n + 1,
                                        nullptr, nullptr),
              0);
    EXPECT_EQ(std::string(buffer.data()), ansi);
}

TEST(DiagnoseString, SettingsReplaceTheDefaults) {
    ScopedManualClock clock(kNow);
    TzGuard tz("UTC0");
    const std::vector<ResultRecord> records = SurgeRecording();
    const DiagnoseSettings defaults = Settings(420, 1320, 35, 0.55f);
    const Answer byNull = RunExport(records, nullptr, "UTF-8");
    const Answer byDefaults = RunExport(records, &defaults, "UTF-8");
    EXPECT_EQ(byNull.text, byDefaults.text);
    EXPECT_EQ(std::memcmp(&byNull.raw, &byDefaults.raw, sizeof byNull.raw), 0);

    // Every value comes from the host's copy, also the references of the text.
    const DiagnoseSettings own = Settings(420, 1320, 40, 0.9f);
    const Answer a = RunExport(records, &own, "UTF-8");
    EXPECT_EQ(a.text.rfind("1. 血压晨峰：41 mmHg (参考值：<40 mmHg)。\r\n", 0), 0u) << a.text;
    EXPECT_NE(a.text.find("参考值：<0.90）"), std::string::npos) << a.text;
}

#ifndef _WIN32
// Makes a locale with a decimal comma current for LC_NUMERIC: an installed
// one, else one built by localedef into folder, which locPath then names as
// LOCPATH. Empty when it worked, else why not.
static std::string SetCommaLocale(const std::string& folder, std::optional<EnvGuard>& locPath) {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"})
        if (std::setlocale(LC_NUMERIC, name) != nullptr) return "";
    // -c: warnings of the locale sources do not stop the build.
    const std::string command =
        std::string("localedef -c -i de_DE -f UTF-8 '") + folder + "/de_DE.UTF-8' >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    const int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    locPath.emplace("LOCPATH", folder.c_str());
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr) return "";
    return "no locale with a decimal comma is installed, and localedef -i de_DE (exit status " +
           std::to_string(exitStatus) + ") did not build one: install the locale sources (package locales)";
}

TEST(DiagnoseString, NumbersIgnoreTheHostLocale) {
    ScratchFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    std::optional<EnvGuard> locPath;
    // LC_NUMERIC goes back to "C" however the test ends.
    struct NumericLocaleReset {
        ~NumericLocaleReset() { std::setlocale(LC_NUMERIC, "C"); }
    } numericReset;
    const std::string failure = SetCommaLocale(folder.Path(), locPath);
    if (failure.empty()) {
        ScopedManualClock clock(kNow);
        TzGuard tz("UTC0");
        char probe[16];
        std::snprintf(probe, sizeof probe, "%.2f", 0.5);
        EXPECT_STREQ(probe, "0,50");
        const Answer index = RunFixture("index-at-reference", "UTF-8");
        EXPECT_NE(index.text.find("（0.55，参考值：<0.55）"), std::string::npos) << index.text;
        // The size of the rise, "%.1f".
        const Answer rise = RunExport(BumpRecording(), nullptr, "UTF-8");
        const std::string mark = "血压最大升高值：";
        const size_t at = rise.text.find(mark);
        ASSERT_NE(at, std::string::npos) << rise.text;
        const std::string size = rise.text.substr(at + mark.size(), rise.text.find(" mmHg", at) - at - mark.size());
        char expected[32];
        std::setlocale(LC_NUMERIC, "C");
        std::snprintf(expected, sizeof expected, "%.1f", rise.results.RiseSize);
        EXPECT_EQ(size, expected) << rise.text;
    }
    if (!failure.empty()) GTEST_SKIP() << failure;
}
#endif
