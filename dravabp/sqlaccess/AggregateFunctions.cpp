// Aggregate SQL functions: sample variance and standard deviation over a
// running mean, and the mode and percentiles over the group's distinct
// values in ascending order with their occurrence counts.
#include "dravabp/sqlaccess/AggregateFunctions.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace drav {
namespace sqlaccess {

namespace {

// Aggregate context of stdev and variance (Welford's method).
struct RunningVariance {
    double mean;
    double m2;  // sum of squared deviations from the mean
    int64_t count;
};

// The values of a group with their occurrence counts, gathered in runs: a
// value equal to the last one only counts up, any other is appended. Once
// the runs have doubled since the last merge they are sorted (stably, so the
// first of equal values stays) and equal ones merged, which bounds memory by
// about twice the distinct values and costs O(n log n) in all.
template <typename Key>
class ValueCounts {
public:
    using Entry = std::pair<Key, int64_t>;

    void Add(Key value) {
        if (!m_runs.empty() && m_runs.back().first == value) {
            ++m_runs.back().second;
            return;
        }
        m_runs.emplace_back(value, 1);
        if (m_runs.size() >= m_mergeAt) Merge();
    }

    // The distinct values in ascending order with their counts.
    const std::vector<Entry>& Sorted() {
        Merge();
        return m_runs;
    }

private:
    void Merge() {
        if (m_runs.size() > m_merged) {
            std::stable_sort(m_runs.begin(), m_runs.end(),
                             [](const Entry& a, const Entry& b) { return a.first < b.first; });
            size_t out = 0;
            for (size_t i = 1; i < m_runs.size(); ++i) {
                if (m_runs[i].first == m_runs[out].first)
                    m_runs[out].second += m_runs[i].second;
                else
                    m_runs[++out] = m_runs[i];
            }
            m_runs.resize(out + 1);
        }
        m_merged = m_runs.size();
        m_mergeAt = std::max<size_t>(kFirstMerge, 2 * m_merged);
    }

    static constexpr size_t kFirstMerge = 4096;
    std::vector<Entry> m_runs;
    size_t m_merged = 0;
    size_t m_mergeAt = kFirstMerge;
};

typedef ValueCounts<sqlite3_int64> IntegerCounts;
typedef ValueCounts<double> RealCounts;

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
            state->integers->Add(sqlite3_value_int64(argv[0]));
        else
            state->reals->Add(sqlite3_value_double(argv[0]));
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
template <typename Counts, typename Key>
bool FindMode(const Counts& counts, Key* mode) {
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
        if (FindMode(tree.integers->Sorted(), &mode)) sqlite3_result_int64(ctx, mode);
    } else if (tree.reals != nullptr) {
        double mode = 0;
        if (FindMode(tree.reals->Sorted(), &mode)) sqlite3_result_double(ctx, mode);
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
template <typename Counts, typename Sum>
int64_t SumAtPoint(const Counts& counts, int64_t n, double p, Sum* sum) {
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
        int64_t summed = SumAtPoint(tree.integers->Sorted(), tree.count, p, &sum);
        if (summed == 1 && !sum.Wide())
            sqlite3_result_int64(ctx, sum.Value());
        else if (summed > 0)
            sqlite3_result_double(ctx, sum.Mean(summed));
    } else if (tree.reals != nullptr) {
        RealSum sum;
        int64_t summed = SumAtPoint(tree.reals->Sorted(), tree.count, p, &sum);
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
    {"stdev", 1, kUserDataNone, VarianceStep, StdevFinal},
    {"variance", 1, kUserDataNone, VarianceStep, VarianceFinal},
    {"mode", 1, kUserDataNone, ValueCountStep, ModeFinal},
    {"median", 1, kUserDataNone, ValueCountStep, MedianFinal},
    {"lower_quartile", 1, kUserDataNone, ValueCountStep, LowerQuartileFinal},
    {"upper_quartile", 1, kUserDataNone, ValueCountStep, UpperQuartileFinal},
};

const size_t AggregateFunctionCount = sizeof AggregateFunctionTable / sizeof AggregateFunctionTable[0];

}  // namespace sqlaccess
}  // namespace drav
