// Aggregate SQL functions: sample variance and standard deviation over a
// running mean, and the mode and percentiles over an ordered map of the
// group's distinct values with their occurrence counts.
#include "dravabp/sqlaccess/AggregateFunctions.h"

#include <sqlite3.h>

#include <cmath>
#include <map>

namespace drav {

namespace {

// Aggregate context of stdev and variance (Welford's method).
struct RunningVariance {
    double mean;
    double m2;  // sum of squared deviations from the mean
    int64_t count;
};

typedef std::map<sqlite3_int64, int64_t> IntegerCounts;
typedef std::map<double, int64_t> RealCounts;

// Aggregate context of mode and the percentiles. The engine hands it out
// zero-filled; the first non-NULL value makes the map of its kind, and the
// final frees it.
struct ValueCountTree {
    int64_t count;
    IntegerCounts* integers;
    RealCounts* reals;
};

void VarianceStep(sqlite3_context* ctx, int, sqlite3_value** argv) {
    RunningVariance* state = static_cast<RunningVariance*>(sqlite3_aggregate_context(ctx, sizeof(RunningVariance)));
    if (state == nullptr) return;
    if (sqlite3_value_numeric_type(argv[0]) == SQLITE_NULL) return;
    state->count += 1;
    double x = sqlite3_value_double(argv[0]);
    double delta = x - state->mean;
    state->mean += delta / static_cast<double>(state->count);
    state->m2 += delta * (x - state->mean);
}

// Sample variance of the group, 0.0 for fewer than two values.
double SampleVariance(sqlite3_context* ctx) {
    RunningVariance* state = static_cast<RunningVariance*>(sqlite3_aggregate_context(ctx, 0));
    if (state == nullptr || state->count <= 1) return 0.0;
    return state->m2 / static_cast<double>(state->count - 1);
}

void VarianceFinal(sqlite3_context* ctx) { sqlite3_result_double(ctx, SampleVariance(ctx)); }

void StdevFinal(sqlite3_context* ctx) { sqlite3_result_double(ctx, std::sqrt(SampleVariance(ctx))); }

void ValueCountStep(sqlite3_context* ctx, int, sqlite3_value** argv) {
    int type = sqlite3_value_numeric_type(argv[0]);
    if (type == SQLITE_NULL) return;
    ValueCountTree* state = static_cast<ValueCountTree*>(sqlite3_aggregate_context(ctx, sizeof(ValueCountTree)));
    if (state == nullptr) return;
    try {
        if (state->integers == nullptr && state->reals == nullptr) {
            if (type == SQLITE_INTEGER)
                state->integers = new IntegerCounts();
            else
                state->reals = new RealCounts();
        }
        if (state->integers != nullptr)
            ++(*state->integers)[sqlite3_value_int64(argv[0])];
        else
            ++(*state->reals)[sqlite3_value_double(argv[0])];
        state->count += 1;
    } catch (...) {
        sqlite3_result_error_nomem(ctx);
    }
}

// Takes the group's maps out of its context; the caller deletes them.
ValueCountTree TakeTree(sqlite3_context* ctx) {
    ValueCountTree taken = {0, nullptr, nullptr};
    ValueCountTree* state = static_cast<ValueCountTree*>(sqlite3_aggregate_context(ctx, 0));
    if (state == nullptr) return taken;
    taken = *state;
    state->integers = nullptr;
    state->reals = nullptr;
    return taken;
}

// The only value with the highest occurrence count, if there is one.
template <typename Map>
bool FindMode(const Map& counts, typename Map::key_type* mode) {
    int64_t best = 0;
    int64_t tied = 0;
    for (const auto& entry : counts) {
        if (entry.second == best) {
            ++tied;
        } else if (entry.second > best) {
            *mode = entry.first;
            best = entry.second;
            tied = 1;
        }
    }
    return tied == 1;
}

void ModeFinal(sqlite3_context* ctx) {
    ValueCountTree tree = TakeTree(ctx);
    if (tree.integers != nullptr) {
        sqlite3_int64 mode = 0;
        if (FindMode(*tree.integers, &mode)) sqlite3_result_int64(ctx, mode);
    } else if (tree.reals != nullptr) {
        double mode = 0;
        if (FindMode(*tree.reals, &mode)) sqlite3_result_double(ctx, mode);
    }
    delete tree.integers;
    delete tree.reals;
}

// Sum of 64-bit integer keys that moves to a wider form instead of
// overflowing.
class IntegerSum {
public:
    void Add(sqlite3_int64 v) {
        if (!m_bWide && !((v > 0 && m_nSum > INT64_MAX - v) || (v < 0 && m_nSum < INT64_MIN - v))) {
            m_nSum += v;
            return;
        }
        if (!m_bWide) {
            m_bWide = true;
            m_fWideSum = static_cast<long double>(m_nSum);
        }
        m_fWideSum += static_cast<long double>(v);
    }
    bool Wide() const { return m_bWide; }
    sqlite3_int64 Value() const { return m_nSum; }
    double Mean(int64_t count) const {
        if (m_bWide) return static_cast<double>(m_fWideSum / static_cast<long double>(count));
        return static_cast<double>(m_nSum) / static_cast<double>(count);
    }

private:
    sqlite3_int64 m_nSum = 0;
    bool m_bWide = false;
    long double m_fWideSum = 0;
};

class RealSum {
public:
    void Add(double v) { m_fSum += v; }
    double Mean(int64_t count) const { return m_fSum / static_cast<double>(count); }

private:
    double m_fSum = 0;
};

// Visits the distinct values in ascending order and sums those that lie on
// the percentile point p of n values; returns how many were summed.
template <typename Map, typename Sum>
int64_t SumAtPoint(const Map& counts, int64_t n, double p, Sum* sum) {
    int64_t before = 0;  // values smaller than the one visited
    int64_t summed = 0;
    for (const auto& entry : counts) {
        int64_t c = entry.second;
        if (static_cast<double>(before + c) >= p) {
            if (static_cast<double>(n - before) < static_cast<double>(n) - p) break;
            sum->Add(entry.first);
            ++summed;
        }
        before += c;
    }
    return summed;
}

// Percentile final: p is the group's count times numerator / 4.
void PercentileFinal(sqlite3_context* ctx, double numerator) {
    ValueCountTree tree = TakeTree(ctx);
    double p = static_cast<double>(tree.count) * numerator * 0.25;
    if (tree.integers != nullptr) {
        IntegerSum sum;
        int64_t summed = SumAtPoint(*tree.integers, tree.count, p, &sum);
        if (summed == 1 && !sum.Wide())
            sqlite3_result_int64(ctx, sum.Value());
        else if (summed > 0)
            sqlite3_result_double(ctx, sum.Mean(summed));
    } else if (tree.reals != nullptr) {
        RealSum sum;
        int64_t summed = SumAtPoint(*tree.reals, tree.count, p, &sum);
        if (summed > 0) sqlite3_result_double(ctx, sum.Mean(summed));
    }
    delete tree.integers;
    delete tree.reals;
}

void MedianFinal(sqlite3_context* ctx) { PercentileFinal(ctx, 2); }
void LowerQuartileFinal(sqlite3_context* ctx) { PercentileFinal(ctx, 1); }
void UpperQuartileFinal(sqlite3_context* ctx) { PercentileFinal(ctx, 3); }

}  // namespace

const AggregateFunctionEntry AggregateFunctionTable[] = {
    {"stdev", 1, kUserDataNone, 0, VarianceStep, StdevFinal},
    {"variance", 1, kUserDataNone, 0, VarianceStep, VarianceFinal},
    {"mode", 1, kUserDataNone, 0, ValueCountStep, ModeFinal},
    {"median", 1, kUserDataNone, 0, ValueCountStep, MedianFinal},
    {"lower_quartile", 1, kUserDataNone, 0, ValueCountStep, LowerQuartileFinal},
    {"upper_quartile", 1, kUserDataNone, 0, ValueCountStep, UpperQuartileFinal},
};

const size_t AggregateFunctionCount = sizeof AggregateFunctionTable / sizeof AggregateFunctionTable[0];

}  // namespace drav
