// The assessment of one ambulatory recording.
#include "dravabp/assessment/Assessment.h"

#include <cstring>
#include <vector>

#include "dravabp/assessment/AssessmentMath.h"
#include "dravabp/common/DateTime.h"

namespace drav {
namespace assessment {

namespace {

// Morning sums stop once the gaps counted add up to two hours.
constexpr int kMorningSeconds = 7200;
// Night search starts against this systolic value when waking is invalid.
constexpr int kNoNightValue = 300;
// Width of one point of the mean-pressure series, seconds.
constexpr int64_t kHalfHour = 1800;

int MinuteOfDay(int64_t seconds) {
    const DateTime t(seconds);
    return t.Hour() * 60 + t.Minute();
}

// BuildMeasurementList decides this flag; the assessment steps rely on it and do not test the
// pressures again.
bool Valid(const BpResultRecord& r) { return r.IsExclude == 0; }

// One valid measurement of the series behind the index and the curve.
struct ValidPoint {
    int16_t sbp;
    int16_t dbp;
    double mbp;
    double time;
    // The same moment as time, kept as an integer because the half-hour slots need whole division.
    int64_t seconds;
};

std::vector<ValidPoint> ValidSeries(const BpResultList& list) {
    std::vector<ValidPoint> series;
    for (const BpResultRecord& r : list) {
        if (!Valid(r)) continue;
        series.push_back({r.SBP, r.DBP, static_cast<double>(r.MBP),
                          static_cast<double>(r.MeasureTime), r.MeasureTime});
    }
    return series;
}

}  // namespace

DiagnoseSettings DefaultSettings() {
    DiagnoseSettings s;
    std::memset(&s, 0, sizeof s);
    // Day limits are minutes since midnight: 7 * 60 = 420 and 22 * 60 = 1320.
    s.DayStart = 420;
    s.DayEnd = 1320;
    s.SurgeReference = 35;
    s.IndexReference = 0.55f;
    return s;
}

// The measurements are expected in time order: the gaps, the search for waking and the half-hour
// runs all compare neighbours in the list.
BpResultList BuildMeasurementList(const ResultRecord* measurements, int count,
                                  const DiagnoseSettings& settings) {
    BpResultList list;
    list.reserve(static_cast<size_t>(count > 0 ? count : 0));
    int64_t previousValid = 0;
    for (int i = 0; i < count; ++i) {
        const ResultRecord& m = measurements[i];
        BpResultRecord r;
        r.SBP = m.SBP;
        r.MBP = m.MBP;
        r.DBP = m.DBP;
        r.PR = m.PR;
        r.Voltage = m.Voltage;
        r.Code = m.Code;
        r.Quality = m.Quality;
        r.PageCnt = 0;
        r.RecordID = i;

        uint8_t time[6];
        // The time is repaired in a copy, which leaves the host's record as it was; what
        // FixResultTime returns is kept in Reserved[2].
        std::memcpy(time, m.Time, sizeof time);
        r.Reserved[2] = static_cast<uint8_t>(FixResultTime(time));
        r.MeasureTime = DateTime(2000 + time[0], time[1], time[2], time[3], time[4], time[5]).GetTime();

        // The top bit of Code is masked out, so 0x80 alone does not exclude a measurement, while
        // one of the lower seven bits does.
        r.IsExclude = ((r.Code & 0x7F) != 0 || r.SBP < 20 || r.DBP < 10 || r.MBP < 15) ? 1 : 0;
        if (Valid(r)) {
            // The gap reaches back to the last valid measurement, across excluded ones: valid at
            // 10:00, excluded at 10:30 and valid at 11:00 gives 3600.
            if (previousValid > 0) r.GapSeconds = static_cast<uint16_t>(r.MeasureTime - previousValid);
            previousValid = r.MeasureTime;
        }
        r.IsDay = static_cast<uint8_t>(IsDayTime(MinuteOfDay(r.MeasureTime), settings.DayStart, settings.DayEnd));
        list.push_back(std::move(r));
    }
    return list;
}

void AssessMorningSurge(const BpResultList& list, DiagnoseResults& results) {
    const size_t n = list.size();
    size_t m = 0;
    // Waking is the first day measurement that directly follows a night one. Index 0 has no
    // predecessor, so m == 0 can stand for "not found".
    for (size_t k = 1; k < n && m == 0; ++k)
        if (list[k].IsDay == 1 && list[k - 1].IsDay == 0) m = k;
    if (m == 0) return;

    // Morning means: waking and the valid day measurements of the next two hours.
    int64_t sumSystolic = 0, sumDiastolic = 0, counted = 0;
    // Waking's own gap is not added to gapTotal, since it reaches back into the night.
    if (Valid(list[m])) {
        sumSystolic = list[m].SBP;
        sumDiastolic = list[m].DBP;
        counted = 1;
    }
    int gapTotal = 0;
    for (size_t j = m + 1; j < n && list[j].IsDay != 0; ++j) {
        if (!Valid(list[j])) continue;
        sumSystolic += list[j].SBP;
        sumDiastolic += list[j].DBP;
        ++counted;
        gapTotal += list[j].GapSeconds;
        // Tested after adding, so the measurement that completes the two hours still counts: with
        // a valid waking and gaps of 1800, five values enter the mean.
        if (gapTotal >= kMorningSeconds) break;
    }
    if (counted == 0) return;
    const int morningSystolic = static_cast<int>(sumSystolic / counted);
    results.MorningSystolic = morningSystolic;
    results.MorningDiastolic = static_cast<int>(sumDiastolic / counted);

    // Lowest systolic value of the night before waking (the latest among equals).
    int low = Valid(list[m]) ? list[m].SBP : kNoNightValue;
    // Fallback when no valid night value lies below the starting one: the last measurement before
    // waking.
    size_t w = m - 1;
    for (size_t k = m; k-- > 0;) {
        if (list[k].IsDay == 1) break;
        if (!Valid(list[k])) continue;
        if (list[k].SBP < low) {
            low = list[k].SBP;
            w = k;
        }
    }

    // Night value: the low with its two neighbours when all three are valid.
    const size_t e = w + 1 < m - 1 ? w + 1 : m - 1;
    // Both neighbours are held inside the range before waking, so at an edge the low stands in for
    // the missing one: 112 then 100 just before waking gives (100 + 100 + 112) / 3 = 104.
    const size_t f = w > 0 ? w - 1 : 0;
    int night = 0;
    if (Valid(list[e]) && Valid(list[w]) && Valid(list[f]))
        night = (list[e].SBP + list[w].SBP + list[f].SBP) / 3;
    else if (Valid(list[w]))
        night = list[w].SBP;
    // Without a valid night value the surge is not written, though the morning means above already
    // are.
    if (night > 0) results.MorningSurge = morningSystolic - night;
}

void AssessArteriosclerosis(const BpResultList& list, DiagnoseResults& results) {
    const std::vector<ValidPoint> series = ValidSeries(list);
    if (series.size() <= 2) return;
    std::vector<int16_t> x, y;
    for (const ValidPoint& p : series) {
        x.push_back(p.sbp);
        y.push_back(p.dbp);
    }
    float slope = 0.0f, intercept = 0.0f, rSquared = 0.0f;
    LinearFit(x.data(), y.data(), static_cast<int16_t>(series.size()), &slope, &intercept, &rSquared);
    results.ArteriosclerosisIndex = 1.0f - slope;
}

// Averages the valid mean pressures per half hour, resamples them to an even number of curve
// points, finds the steepest rise before the day and then walks out from it to both sides for
// start and end. An early return leaves the rise fields untouched.
void AssessFastestRise(const BpResultList& list, const DiagnoseSettings& settings,
                       DiagnoseResults& results) {
    const std::vector<ValidPoint> series = ValidSeries(list);
    if (series.size() <= 2) return;

    // Half-hour means, then the last measurement once more.
    std::vector<double> px, py;
    for (size_t i = 0; i < series.size();) {
        // Slots are whole multiples of 1800 seconds, not windows starting at the first
        // measurement. A slot without measurements gives no point.
        const int64_t slot = series[i].seconds / kHalfHour;
        double sum = 0.0;
        int runLength = 0;
        size_t j = i;
        for (; j < series.size() && series[j].seconds / kHalfHour == slot; ++j) {
            sum += series[j].mbp;
            ++runLength;
        }
        // The point sits at the time of the slot's first measurement, not at its middle.
        px.push_back(series[i].time);
        py.push_back(sum / runLength);
        i = j;
    }
    px.push_back(series.back().time);
    py.push_back(series.back().mbp);
    const int points = static_cast<int>(px.size());
    // Three valid measurements can still fall into one slot, which gives only two points.
    if (points < 3) return;

    // Control points relative to the first; the first value is smoothed.
    const double t0 = px[0];
    // t0 is copied beforehand because this loop turns px[0] itself into 0; secondsAt adds it back.
    for (double& t : px) t -= t0;
    py[0] = (py[0] + py[1]) / 2;

    double X[kCurvePoints] = {0}, Y[kCurvePoints] = {0}, D[kCurvePoints] = {0};
    BezierResample(px.data(), py.data(), points, X, Y, kCurvePoints);
    auto secondsAt = [&X, t0](int i) { return static_cast<int64_t>(t0 + X[i]); };
    auto minuteAt = [&secondsAt](int i) { return MinuteOfDay(secondsAt(i)); };

    // Rise of the curve over about an hour of samples.
    const int64_t hours = static_cast<int64_t>(X[kCurvePoints - 1] - X[0]) / 3600;
    // A curve of 24 hours gives 240 / 24 + 1 = 11 samples, one of 10 hours gives 25. Below two
    // full hours neighbouring samples are compared. Entries of D before step stay 0.
    const int step = hours > 1 ? static_cast<int>(kCurvePoints / hours) + 1 : 1;
    for (int i = step; i < kCurvePoints; ++i) D[i] = Y[i] - Y[i - step];

    // Largest rise before the day starts.
    int best = -1;
    double largest = 0.0;
    for (int i = step; i < kCurvePoints; ++i) {
        const int minute = minuteAt(i);
        // largest starts at 0, so a flat or falling curve finds nothing, and among equal rises the
        // earliest wins.
        if (minute <= settings.DayStart && minute + 1440 > settings.DayEnd && D[i] > largest) {
            largest = D[i];
            best = i;
        }
    }
    if (best < 0) return;

    // Start: back to where the rise begins or was steeper just before.
    int start = -1;
    for (int k = best; k >= 1; --k) {
        // Reaching day time ends the search with start still -1, and RiseFound then stays unset.
        if (IsDayTime(minuteAt(k), settings.DayStart, settings.DayEnd)) break;
        if ((D[k] > 0 && D[k - 1] <= 0) || D[k - 1] > D[k]) {
            start = k;
            results.RiseStart = secondsAt(k);
            break;
        }
    }

    // The search above ended at the start of the day; a rise still growing there is followed to
    // its peak. The start was already taken from the earlier peak.
    for (int i = best + 1; i < kCurvePoints && D[i] > largest; ++i) {
        best = i;
        largest = D[i];
    }
    results.RiseTime = secondsAt(best);
    // This is the rise across one step of samples, not the whole climb from RiseStart to RiseEnd.
    results.RiseSize = largest;

    // End: where the rise stops or its rate grows again.
    for (int j = best + 1; j < kCurvePoints - 1; ++j) {
        if ((D[j] > 0 && D[j + 1] <= 0) || D[j + 1] > D[j]) {
            results.RiseEnd = secondsAt(j);
            // The duration needs both ends, so RiseFound is set only here; RiseTime and RiseSize
            // can be filled while it is still 0.
            if (start >= 0) {
                results.RiseMinutes = static_cast<int>(static_cast<int64_t>(X[j] - X[start]) / 60);
                results.RiseFound = 1;
            }
            break;
        }
    }
}

DiagnoseResults Assess(const BpResultList& list, const DiagnoseSettings& settings) {
    DiagnoseResults results;
    // The steps write only what they find, so the zeros are the answer for everything else. Each
    // step fills its own fields and does not read those of another.
    std::memset(&results, 0, sizeof results);
    AssessMorningSurge(list, results);
    AssessArteriosclerosis(list, results);
    AssessFastestRise(list, settings, results);
    return results;
}

}  // namespace assessment
}  // namespace drav
