// The three linear filters of the ECG filter chain of the coded format:
// the zero-phase baseline high-pass (run forward and backward over a block),
// the integer low-pass and the mains notch (both symmetric FIRs run sample
// by sample, their state carried from block to block).
#ifndef HOLTERSOURCE_ECGFILTERS_H
#define HOLTERSOURCE_ECGFILTERS_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pexolin {

// The host's filter choices; each filter's off value switches it off.
constexpr int kBaselineFilterOff = 19;
constexpr int kLowPassFilterOff = 12;
constexpr int kNotchFilterOff = 2;

// Integer coefficients of an FIR, laid out for a sum formed in 32-bit
// partial sums over lanes of eight samples (SSE2 where the target has it)
// over the older samples, plus the newest sample's product. The lanes are
// used only when no partial sum can overflow for any 16-bit input;
// otherwise every product is summed in 64 bits. Either way the sum is the exact sum of
// coefficient times sample.
class FirTable {
public:
    static constexpr int kLanes = 8;
    void Set(const int32_t* coefficients, int taps);
    // older points one past the sample before x, the older samples lying
    // before it oldest first; Reach() of them are read.
    int64_t Sum(int16_t x, const int16_t* older) const;
    int Reach() const { return static_cast<int>(m_lanes.size()); }
    // Frees the table (a filter switched off keeps none).
    void Release();
    std::size_t HeldBytes() const;

private:
    std::vector<int16_t> m_lanes;        // lane coefficients, oldest sample first, zero-padded in front
    std::vector<int32_t> m_coefficients;  // the table as given, newest sample first
    bool m_inLanes = false;
};

// Delay line of an FIR: samples appended oldest first to a buffer that is
// moved back to its start when full, so that the samples a sum reads lie in
// one run and were stored before the current one.
class FirDelayLine {
public:
    void Reset(int reach);
    // Frees the buffer (a filter switched off keeps none).
    void Release();
    std::size_t HeldBytes() const { return m_samples.capacity() * sizeof(int16_t); }
    // Appends x and gives the end of the older samples (just before x).
    const int16_t* Push(int16_t x) {
        if (m_end == m_samples.size()) Rewind();
        m_samples[m_end] = x;
        return &m_samples[m_end++];
    }

private:
    void Rewind();

    std::vector<int16_t> m_samples;
    std::size_t m_reach = 0;
    std::size_t m_end = 0;
};

// Second-order recursive high-pass near 0.54 Hz (0.66 Hz forward and
// backward), in double precision, direct form I.
class CBaselineFilter {
public:
    void Init(int rate, int type);
    // Filters values[first], values[first + stride], ... below end in place,
    // from rest; the backward pass runs from the last such index down.
    void ForwardPass(int16_t* values, int end, int first, int stride);
    void BackwardPass(int16_t* values, int end, int first, int stride);
    // Both passes for the first channels values of every record at once
    // (each channel with its own histories, all with this filter's
    // coefficients): the same result as each channel's forward and backward
    // pass, with the channels' recursions side by side.
    void ForwardBackwardChannels(int16_t* values, int end, int channels, int stride) const;
    int Type() const { return m_type; }
    bool SameCoefficients(const CBaselineFilter& other) const;

private:
    void Pass(int16_t* values, int end, int first, int step);

    double m_b[3] = {};
    double m_a[3] = {};
    int m_type = kBaselineFilterOff;
};

// Symmetric FIR low-pass with integer coefficients and a divisor.
class CLowPassFilter {
public:
    void Init(int rate, int type);
    // Shifts x in and gives the sum of coefficient times sample; the chain
    // divides it by Divisor().
    int64_t Apply(int16_t x);
    // The chain's low-pass stage on values[0], values[stride], ... (count
    // of them) in place: each becomes its sum divided by Divisor().
    void FilterRun(int16_t* values, int count, int stride);
    // Half the tap count of the set this rate and type choose, 0 when off.
    int GetDelay(int rate) const;
    int Type() const { return m_type; }
    int Taps() const { return m_taps; }
    int32_t Divisor() const { return m_divisor; }
    // Bytes of the delay line and table; 0 when off.
    std::size_t HeldBytes() const { return m_line.HeldBytes() + m_table.HeldBytes(); }

private:
    FirDelayLine m_line;
    FirTable m_table;
    const int32_t* m_coefficients = nullptr;
    int m_taps = 0;
    int32_t m_divisor = 1;
    int m_type = kLowPassFilterOff;
};

// Symmetric Q15 FIR with a zero at the mains frequency. At 500 and 512 Hz it
// keeps several delay lines, each seeing every 5th (50 Hz) or 4th (60 Hz)
// sample, so it acts on a stream at a fifth or a quarter of the rate.
class CNotchFilter {
public:
    virtual ~CNotchFilter() = default;
    void Init(int type, int rate);
    void Filter(int16_t& x);
    // Filter on values[0], values[stride], ... (count of them) in place.
    void FilterRun(int16_t* values, int count, int stride);
    int Type() const { return m_type; }
    int Taps() const { return m_taps; }
    int Phases() const { return m_phases; }
    // The table in use (Taps() values), null when off.
    const int32_t* Coefficients() const { return m_coefficients; }
    // Bytes of the delay lines and table; 0 when off.
    std::size_t HeldBytes() const;

private:
    int m_type = kNotchFilterOff;
    std::vector<FirDelayLine> m_lines;
    FirTable m_table;
    const int32_t* m_coefficients = nullptr;
    int m_taps = 0;
    int m_phases = 0;
    int m_phase = 0;
};

}  // namespace pexolin

#endif
