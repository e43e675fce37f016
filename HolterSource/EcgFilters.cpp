// Coefficient sets and the sample arithmetic of the baseline high-pass,
// the low-pass and the mains notch.
#include "HolterSource/EcgFilters.h"

#include <cstddef>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
// Selects the form of FirTable::Sum: SSE2 intrinsics here, a plain loop over the same lanes
// otherwise. Both give the same integer sum, so filtered data does not depend on the build.
#define HOLTER_FIR_SSE2 1
#else
#define HOLTER_FIR_SSE2 0
#endif

#include "HolterSource/NotchTables.h"
#include "HolterSource/Saturate.h"

namespace pexolin {

namespace {

// One second-order recursive section: b weighs the current and the two previous inputs, a the two
// previous outputs. a[0] is the normalised 1 and takes no part in the arithmetic.
struct BaselineSet {
    double b[3];
    double a[3];
};

// The b values sum to zero (2 x 0.99518889087062001 = 1.99037778174124), so a constant offset
// decays to nothing in the output.
const BaselineSet kBaseline500 = {{0.99518889087062001, -1.99037778174124, 0.99518889087062001},
                                  {1, -1.99035274726943, 0.99040281621305004}};
const BaselineSet kBaseline125 = {{0.98107376857149997, -1.9621455371430001, 0.98107376857149997},
                                  {1, -1.9617893028240001, 0.962505771462}};
const BaselineSet kBaseline250 = {{0.99071373747121405, -1.9814274749424281, 0.99071373747121405},
                                  {1, -1.9813412384114899, 0.98151371147336597}};

// The weighted sum is divided by divisor to restore the signal's scale. In the short sets it
// equals the coefficient sum, for example 1+2+3+4+3+2+1 = 16 for kLow7, so a constant signal
// passes unchanged.
struct LowPassSet {
    const int32_t* coefficients;
    int taps;
    int32_t divisor;
};

const int32_t kLow15[] = {1, 2, 3, 4, 5, 6, 7, 7, 7, 6, 5, 4, 3, 2, 1};
const int32_t kLow10[] = {1, 2, 3, 4, 5, 5, 4, 3, 2, 1};
const int32_t kLow7[] = {1, 2, 3, 4, 3, 2, 1};
const int32_t kLow5[] = {1, 2, 4, 2, 1};
const int32_t kLow3[] = {1, 1, 1};
// The three 125 Hz sets are scaled by 32768. Their sums are 32705, 32925 and 32894, so the gain
// for a constant signal is within half a percent of one.
const int32_t kLow125Narrow[] = {181, -435, -1587, 1277, 9598, 14637, 9598, 1277, -1587, -435, 181};
const int32_t kLow125Middle[] = {248, 540, -1753, -1338, 9697, 18137, 9697, -1338, -1753, 540, 248};
const int32_t kLow125Wide[] = {76,   229, -816, 909, 713,  -4298, 8218, 22832,
                               8218, -4298, 713, 909, -816, 229,  76};

// The set of a rate and a type that is not the off value: 3 narrow (about
// 20 Hz), 5 middle (about 30 Hz), anything else wide (about 40 Hz).
LowPassSet ChooseLowPass(int rate, int type) {
    if (rate == 500 || rate == 512) {
        if (type == 3) return {kLow15, 15, 63};
        if (type == 5) return {kLow10, 10, 30};
        return {kLow7, 7, 16};
    }
    if (rate == 125 || rate == 128) {
        if (type == 3) return {kLow125Narrow, 11, 32768};
        if (type == 5) return {kLow125Middle, 11, 32768};
        return {kLow125Wide, 15, 32768};
    }
    // Rates 250, 256 and any unlisted rate end here. kLow7 serves as the narrow set here and as
    // the wide set at 500: at half the rate the same taps span twice the time, which halves the
    // cut-off.
    if (type == 3) return {kLow7, 7, 16};
    if (type == 5) return {kLow5, 5, 10};
    return {kLow3, 3, 3};
}

}  // namespace

// The line begins with reach zeros, so the first real samples are filtered against a silent past.
// The 4096 places behind them let many samples be stored between two Rewind copies. A negative
// reach counts as zero.
void FirDelayLine::Reset(int reach) {
    m_reach = static_cast<std::size_t>(reach > 0 ? reach : 0);
    m_samples.assign(m_reach + 4096, 0);
    m_end = m_reach;
}

void FirDelayLine::Release() {
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    std::vector<int16_t>().swap(m_samples);
    m_reach = 0;
    m_end = 0;
}

// Moves the last reach samples back to the buffer's start.
void FirDelayLine::Rewind() {
    // Source and target overlap when fewer than reach samples were added since the last move, so
    // this must be memmove. It relies on m_end never being below m_reach.
    std::memmove(m_samples.data(), m_samples.data() + m_end - m_reach, m_reach * sizeof(int16_t));
    m_end = m_reach;
}

// Keeps the coefficients twice: in their own order for the newest sample and the 64-bit loop, and
// reversed in m_lanes to match the delay line's memory order. With eight lanes, 11 taps have 10
// older ones, padded to 16: tap 1 lands at index 15, tap 10 at index 6, and indexes 0 to 5 stay
// zero.
void FirTable::Set(const int32_t* coefficients, int taps) {
    m_coefficients.assign(coefficients, coefficients + taps);
    // The taps 1 .. taps-1 (the older samples), oldest first, padded in
    // front to whole lanes.
    int older = taps > 1 ? taps - 1 : 0;
    int padded = (older + kLanes - 1) / kLanes * kLanes;
    m_lanes.assign(static_cast<std::size_t>(padded), 0);
    // Partial sums run over pairs of neighbouring lanes (the vector form
    // adds two products per 32-bit sum): each stays within 32 bits when
    // 32768 times the sum of its coefficients' magnitudes does.
    int64_t pairBound[kLanes / 2] = {};
    // Any failed check below clears this, and Sum then uses the slower 64-bit loop, which has no
    // such limits.
    m_inLanes = true;
    for (int k = 1; k < taps; ++k) {
        int i = padded - k;  // sample k steps back
        int32_t c = coefficients[k];
        // Beyond 16 bits the cast below would change the coefficient. -32768 is excluded too,
        // since two products of -32768 x -32768 add up to 2^31, one more than a signed 32-bit sum
        // holds.
        if (c < -32767 || c > 32767) m_inLanes = false;
        m_lanes[static_cast<std::size_t>(i)] = static_cast<int16_t>(c);
        pairBound[(i % kLanes) / 2] += c < 0 ? -static_cast<int64_t>(c) : c;
    }
    // The largest bound that passes is 65535, as 65536 x 32768 is already 2^31. kLow125Wide peaks
    // at 31050 in one pair, so it runs in lanes.
    for (int64_t bound : pairBound)
        if (bound * 32768 > INT32_MAX) m_inLanes = false;
}

void FirTable::Release() {
    std::vector<int16_t>().swap(m_lanes);
    std::vector<int32_t>().swap(m_coefficients);
    m_inLanes = false;
}

std::size_t FirTable::HeldBytes() const {
    return m_lanes.capacity() * sizeof(int16_t) + m_coefficients.capacity() * sizeof(int32_t);
}

// older points at the place of x itself, so older[-k] is the sample k steps back. The newest
// product is taken separately, which lets the lanes hold older samples only.
inline int64_t FirTable::Sum(int16_t x, const int16_t* older) const {
    int64_t sum = m_coefficients.empty() ? 0 : static_cast<int64_t>(x) * m_coefficients[0];
    if (!m_inLanes) {
        for (std::size_t k = 1; k < m_coefficients.size(); ++k)
            sum += static_cast<int64_t>(older[-static_cast<std::ptrdiff_t>(k)]) * m_coefficients[k];
        return sum;
    }
    const int16_t* c = m_lanes.data();
    // The window includes the padding, so the delay line must hold m_lanes.size() samples before
    // x. The zero coefficients cancel the extra ones.
    const int16_t* w = older - m_lanes.size();
#if HOLTER_FIR_SSE2
    __m128i acc = _mm_setzero_si128();
    // Each round multiplies eight sample and coefficient pairs and adds neighbouring products into
    // four 32-bit sums. The loads are unaligned because the window moves on by one sample per
    // call.
    for (std::size_t b = 0; b < m_lanes.size(); b += kLanes)
        acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w + b)),
                                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + b))));
    alignas(16) int32_t lane[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lane), acc);
    // Adding from the 64-bit sum leftwards keeps the total in 64 bits; the four lanes together may
    // exceed 32 bits even though each one fits.
    return sum + lane[0] + lane[1] + lane[2] + lane[3];
#else
    int32_t lane[kLanes] = {};
    for (std::size_t b = 0; b < m_lanes.size(); b += kLanes, c += kLanes, w += kLanes)
        for (int j = 0; j < kLanes; ++j) lane[j] += static_cast<int32_t>(w[j]) * c[j];
    for (int j = 0; j < kLanes; ++j) sum += lane[j];
    return sum;
#endif
}

void CBaselineFilter::Init(int rate, int type) {
    m_type = type;
    // The off type leaves the old coefficients in place; the passes test m_type before using them.
    if (type == kBaselineFilterOff) return;
    // 512 shares the 500 set and 128 the 125 set; every other rate, 256 included, gets the 250
    // set.
    const BaselineSet& set = (rate == 500 || rate == 512)   ? kBaseline500
                             : (rate == 125 || rate == 128) ? kBaseline125
                                                            : kBaseline250;
    for (int i = 0; i < 3; ++i) {
        m_b[i] = set.b[i];
        m_a[i] = set.a[i];
    }
}

// One pass from rest over values[first], values[first + step], ... while
// the index stays within [0, end); step is negative for the backward pass.
void CBaselineFilter::Pass(int16_t* values, int end, int first, int step) {
    // The histories are local, so nothing carries over between calls and each pass starts as if
    // zeros came before it.
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    const double b0 = m_b[0], b1 = m_b[1], b2 = m_b[2], a1 = m_a[1], a2 = m_a[2];
    for (int i = first; i >= 0 && i < end; i += step) {
        double x0 = values[i];
        double s = b2 * x2 + b1 * x1 + b0 * x0;
        double f = a2 * y2 + a1 * y1;
        double y = s - f;
        x2 = x1;
        x1 = x0;
        y2 = y1;
        // The history keeps the unrounded, unclipped output. Feeding back the stored 16-bit value
        // instead would let rounding errors circulate in the recursion.
        y1 = y;
        values[i] = SaturateInt16(y);
    }
}

void CBaselineFilter::ForwardPass(int16_t* values, int end, int first, int stride) {
    // A stride of 0 would never move the index and the loop in Pass would not end.
    if (m_type == kBaselineFilterOff || stride < 1) return;
    Pass(values, end, first, stride);
}

void CBaselineFilter::BackwardPass(int16_t* values, int end, int first, int stride) {
    if (m_type == kBaselineFilterOff || stride < 1) return;
    // Starts at the channel's value in the last record: end 24, stride 8 and first 2 visit 18, 10
    // and 2. This meets the same channel as the forward pass only when end is a multiple of
    // stride. Running backward over the forward output cancels its phase shift, so waves keep
    // their position.
    Pass(values, end, end - stride + first, -stride);
}

bool CBaselineFilter::SameCoefficients(const CBaselineFilter& other) const {
    if (m_type != other.m_type) return false;
    // Exact comparison is enough, because Init copies the values from fixed tables without
    // computing on them.
    for (int i = 0; i < 3; ++i)
        if (m_b[i] != other.m_b[i] || m_a[i] != other.m_a[i]) return false;
    return true;
}

namespace {

// SaturateInt16 of a double as selects the compiler can run side by side:
// the clip to the rails and NaN to 0 before the truncation give the same
// value.
inline int16_t ClipToSample(double v) {
    // Comparisons with NaN are false, so NaN passes both clips unchanged and is caught by v == v.
    // It has to be gone before the cast, which is undefined for NaN and for values out of range.
    v = v >= 32767.0 ? 32767.0 : v;
    v = v <= -32768.0 ? -32768.0 : v;
    v = v == v ? v : 0.0;
    return static_cast<int16_t>(static_cast<int32_t>(v));
}

// Both baseline passes over the first N values of every record, each
// channel with its own histories.
template <int N>
void BaselineSweep(int16_t* values, int records, int stride, const double* b, const double* a, int channels) {
    // A template count above zero makes the loop length a compile-time constant; N = 0 falls back
    // to the channels argument.
    const int n = N > 0 ? N : channels;
    const double b0 = b[0], b1 = b[1], b2 = b[2], a1 = a[1], a2 = a[2];
    for (int direction = 0; direction < 2; ++direction) {
        // Declared inside the direction loop, so the backward sweep starts from rest as well. The
        // size of 12 is the channel limit that ForwardBackwardChannels enforces.
        double x1[12] = {}, x2[12] = {}, y1[12] = {}, y2[12] = {};
        for (int r = 0; r < records; ++r) {
            // With 3 records the second sweep visits records 2, 1 and 0, reading what the first
            // sweep stored.
            int16_t* record = values + static_cast<std::ptrdiff_t>(direction == 0 ? r : records - 1 - r) * stride;
            double y[12];
            for (int c = 0; c < n; ++c) {
                double x0 = record[c];
                double s = b2 * x2[c] + b1 * x1[c] + b0 * x0;
                double f = a2 * y2[c] + a1 * y1[c];
                y[c] = s - f;
                x2[c] = x1[c];
                x1[c] = x0;
                y2[c] = y1[c];
                y1[c] = y[c];
            }
            for (int c = 0; c < n; ++c) record[c] = ClipToSample(y[c]);
        }
    }
}

}  // namespace

// For whole records this does the work of a ForwardPass and a BackwardPass on each channel, but
// walks memory once per direction. Unsuitable arguments leave the values untouched; more channels
// than the stride would run into the next record.
void CBaselineFilter::ForwardBackwardChannels(int16_t* values, int end, int channels, int stride) const {
    constexpr int kMax = 12;
    if (m_type == kBaselineFilterOff || stride < 1 || channels < 1 || channels > kMax || channels > stride) return;
    // A partial record at the end is left unfiltered: 803 values with stride 8 give 100 records
    // and leave 3 values.
    const int records = end / stride;
    if (channels == 8)
        BaselineSweep<8>(values, records, stride, m_b, m_a, channels);
    else if (channels == 3)
        BaselineSweep<3>(values, records, stride, m_b, m_a, channels);
    else
        BaselineSweep<0>(values, records, stride, m_b, m_a, channels);
}

void CLowPassFilter::Init(int rate, int type) {
    m_type = type;
    m_coefficients = nullptr;
    m_taps = 0;
    m_divisor = 1;
    if (type == kLowPassFilterOff) {
        m_line.Release();
        m_table.Release();
        return;
    }
    LowPassSet set = ChooseLowPass(rate, type);
    m_coefficients = set.coefficients;
    m_taps = set.taps;
    m_divisor = set.divisor;
    // The table must be set before the line is reset, because the reach comes from the padded
    // table.
    m_table.Set(m_coefficients, m_taps);
    m_line.Reset(m_table.Reach());
}

// Returns the weighted sum before division, so the caller has to scale it: a steady input of 100
// through kLow7 gives 1600, which over 16 is 100. When the filter is off, x comes back as it is.
int64_t CLowPassFilter::Apply(int16_t x) {
    if (m_taps == 0) return x;
    return m_table.Sum(x, m_line.Push(x));
}

// Pushes into the same delay line as Apply, so consecutive runs continue one signal and a block
// boundary leaves no seam. Each object can therefore serve one channel only.
void CLowPassFilter::FilterRun(int16_t* values, int count, int stride) {
    if (m_taps == 0) {
        for (int i = 0; i < count; ++i) {
            int16_t& x = values[static_cast<std::ptrdiff_t>(i) * stride];
            x = SaturateInt16(static_cast<int64_t>(x) / m_divisor);
        }
        return;
    }
    // Integer division drops the fraction toward zero, so a sum of -31 over 16 gives -1.
    // NotchOutput rounds differently.
    const int32_t divisor = m_divisor;
    for (int i = 0; i < count; ++i) {
        int16_t& x = values[static_cast<std::ptrdiff_t>(i) * stride];
        int64_t sum = m_table.Sum(x, m_line.Push(x));
        // A sum within 32 bits takes the (same, quicker) 32-bit division.
        if (sum >= INT32_MIN && sum <= INT32_MAX)
            x = SaturateInt16(static_cast<int64_t>(static_cast<int32_t>(sum) / divisor));
        else
            x = SaturateInt16(sum / divisor);
    }
}

int CLowPassFilter::GetDelay(int rate) const {
    if (m_type == kLowPassFilterOff) return 0;
    // A symmetric filter delays by half its length: 15 taps give 7 samples and 7 taps give 3. The
    // even set of 10 has a true delay of 4.5 and reports 5. The set is chosen again from the rate
    // passed in, so that must be the rate given to Init.
    return ChooseLowPass(rate, m_type).taps / 2;
}

// Everything from an earlier setup is released first, so the filter can be set up again at any
// time and starts with empty histories.
void CNotchFilter::Init(int type, int rate) {
    m_phase = 0;
    m_type = type;
    std::vector<FirDelayLine>().swap(m_lines);
    m_table.Release();
    m_coefficients = nullptr;
    m_taps = 0;
    m_phases = 0;
    if (type == kNotchFilterOff) return;
    // Type 0 selects 50 Hz; any other type that is not the off value selects 60 Hz.
    bool fifty = type == 0;
    switch (rate) {
    case 125: m_coefficients = fifty ? kNotch125Hz50 : kNotch125Hz60; break;
    case 128: m_coefficients = fifty ? kNotch128Hz50 : kNotch128Hz60; break;
    case 256: m_coefficients = fifty ? kNotch256Hz50 : kNotch256Hz60; break;
    case 500: m_coefficients = fifty ? kNotch500Hz50 : kNotch500Hz60; break;
    case 512: m_coefficients = fifty ? kNotch512Hz50 : kNotch512Hz60; break;
    default: m_coefficients = fifty ? kNotch250Hz50 : kNotch250Hz60; break;
    }
    if (rate == 125 || rate == 128) {
        m_taps = 55;
        m_phases = 1;
    } else if (rate == 500 || rate == 512) {
        m_taps = 51;
        // At the high rates samples are dealt in turn to several delay lines, so each line sees a
        // slower signal: 500 / 5 = 100 per second for 50 Hz, 500 / 4 = 125 for 60 Hz. 51 taps on
        // every fifth sample reach back 250 samples at the cost of 51 products.
        m_phases = fifty ? 5 : 4;
    } else {
        m_taps = fifty ? 101 : 121;
        m_phases = 1;
    }
    m_table.Set(m_coefficients, m_taps);
    m_lines.resize(static_cast<std::size_t>(m_phases));
    for (FirDelayLine& line : m_lines) line.Reset(m_table.Reach());
}

std::size_t CNotchFilter::HeldBytes() const {
    // The capacity term counts the line objects themselves; the loop adds the sample buffers they
    // own.
    std::size_t bytes = m_table.HeldBytes() + m_lines.capacity() * sizeof(FirDelayLine);
    for (const FirDelayLine& line : m_lines) bytes += line.HeldBytes();
    return bytes;
}

namespace {

// Division by 32768 rounding toward minus infinity.
inline int16_t NotchOutput(int64_t sum) { return SaturateInt16(sum >= 0 ? sum / 32768 : -((-sum + 32767) / 32768)); }

}  // namespace

void CNotchFilter::Filter(int16_t& x) {
    if (m_type == kNotchFilterOff || m_taps == 0) return;
    FirDelayLine& line = m_lines[static_cast<std::size_t>(m_phase)];
    // The phase moves on only after the line was picked and wraps at m_phases, so samples must
    // arrive one by one without gaps or they reach the wrong line.
    if (m_phases > 1 && ++m_phase == m_phases) m_phase = 0;
    x = NotchOutput(m_table.Sum(x, line.Push(x)));
}

void CNotchFilter::FilterRun(int16_t* values, int count, int stride) {
    if (m_type == kNotchFilterOff || m_taps == 0) return;
    // Pointer, phase count and phase are held in locals for the loop; the phase is stored back at
    // the end so that the next run or Filter call goes on with the right line.
    FirDelayLine* lines = m_lines.data();
    const int phases = m_phases;
    int phase = m_phase;
    for (int i = 0; i < count; ++i) {
        int16_t& x = values[static_cast<std::ptrdiff_t>(i) * stride];
        FirDelayLine& line = lines[phase];
        if (phases > 1 && ++phase == phases) phase = 0;
        // The line takes the unfiltered sample before x is overwritten, so filtered output never
        // enters the history.
        x = NotchOutput(m_table.Sum(x, line.Push(x)));
    }
    m_phase = phase;
}

}  // namespace pexolin
