// The pace blanker and the smoothing filter of the ECG filter chain.
#include "HolterSource/PaceBlanker.h"

#include <cstring>

#include "HolterSource/EcgRate.h"
#include "HolterSource/Saturate.h"

namespace pexolin {

namespace {

const int32_t kKernel125[] = {181, -435, -1587, 1277, 9598, 14637, 9598, 1277, -1587, -435, 181};
const int32_t kKernel250[] = {1, 2, 3, 4, 3, 2, 1};
const int32_t kKernel15[] = {1, 2, 3, 4, 5, 6, 7, 7, 7, 6, 5, 4, 3, 2, 1};

}  // namespace

int PaceWindow(int rate) {
    int ms = rate == 125 ? 24 : rate == 500 ? 18 : 20;
    int w = MsToSamples(ms, rate);
    // The value ring holds 2W samples, and the interpolation needs two ends.
    if (w < 2) w = 2;
    if (w > CPaceBlanker::kValueRing / 2) w = CPaceBlanker::kValueRing / 2;
    return w;
}

CPaceBlanker::CPaceBlanker() { Init(250, 0); }

CPaceBlanker::~CPaceBlanker() { Clear(); }

void CPaceBlanker::Clear() {
    m_markRing.clear();
    m_correctionRing.clear();
    m_queued = 0;
    m_queuePeak = 0;
}

void CPaceBlanker::Init(int rate, int chainDelay) {
    if (rate > 0) m_rate = rate;
    m_window = PaceWindow(m_rate);
    // d, the delay of the stages between Mark and Correct.
    int d = chainDelay >= m_window ? chainDelay - m_window : chainDelay;
    if (d < 0) d = 0;
    Clear();
    m_markLength = 2 * (m_window + d);
    m_markRing.assign(static_cast<std::size_t>(m_markLength), 0);
    m_correctionRing.assign(static_cast<std::size_t>(m_markLength), 0);
    m_valueLength = 2 * m_window;
    std::memset(m_values, 0, sizeof m_values);
    m_markRead = 0;
    m_markWrite = m_window + d;
    m_valueWrite = m_window;
    m_valueRead = 0;
    m_interpolating = false;
    m_countdown = 0;
}

void CPaceBlanker::Mark(int16_t& x, bool pace) {
    m_values[m_valueWrite] = x;
    if (++m_valueWrite == m_valueLength) m_valueWrite = 0;
    if (m_interpolating && --m_countdown <= 0) {
        Interpolate(m_valueRead);
        m_interpolating = false;
    }
    if (pace) {
        m_countdown = m_window / 2;
        m_interpolating = true;
        // The marks start at the first sample that the interpolation due
        // now covers, the one W - W/2 before this, so that each deviation
        // meets its sample.
        int s = m_markWrite - (m_window - m_window / 2);
        if (s < 0) s += m_markLength;
        for (int i = 0; i < m_window; ++i) {
            m_markRing[static_cast<std::size_t>(s)] |= kMarked;
            if (++s == m_markLength) s = 0;
        }
    }
    x = SaturateInt16(static_cast<int64_t>(m_values[m_valueRead]));
    if (++m_markWrite == m_markLength) m_markWrite = 0;
    if (++m_valueRead == m_valueLength) m_valueRead = 0;
}

// Replaces the W - 1 samples after position s by the straight line from s
// to the sample W later (just written), and adds each one's deviation from
// that line to what its sample gets back at the end. The mark write index
// belongs to the sample just written, so the sample at s has the entry W
// before it.
void CPaceBlanker::Interpolate(int s) {
    int32_t start = m_values[s];
    int32_t end = m_values[(s + m_window) % m_valueLength];
    int32_t step = SaturateInt16(static_cast<int64_t>((end - start) / m_window));
    int entry = m_markWrite - m_window;
    if (entry < 0) entry += m_markLength;
    for (int i = 1; i < m_window; ++i) {
        if (++entry == m_markLength) entry = 0;
        int k = (s + i) % m_valueLength;
        int32_t line = start + i * step;
        uint8_t& mark = m_markRing[static_cast<std::size_t>(entry)];
        if (!(mark & kReplaced)) {
            mark |= kReplaced;
            m_correctionRing[static_cast<std::size_t>(entry)] = 0;
            if (++m_queued > m_queuePeak) m_queuePeak = m_queued;
        }
        mark |= kMarked;
        m_correctionRing[static_cast<std::size_t>(entry)] += m_values[k] - line;
        m_values[k] = line;
    }
}

void CPaceBlanker::Correct(int16_t& x) {
    uint8_t& entry = m_markRing[static_cast<std::size_t>(m_markRead)];
    int32_t& correction = m_correctionRing[static_cast<std::size_t>(m_markRead)];
    if (++m_markRead == m_markLength) m_markRead = 0;
    if (entry & kReplaced) {
        x = SaturateInt16(static_cast<int64_t>(x) + correction);
        correction = 0;
        --m_queued;
    }
    entry = 0;
}

// A Mark writes marks from d + W/2 to d + W/2 + W - 1 samples after its
// own into a ring of 2 (W + d): MarkRun may lead by W/2 + d samples before
// a mark would land on one that CorrectRun has yet to read.
int CPaceBlanker::RunLength() const {
    int lead = m_markLength / 2 - m_window + m_window / 2;
    return lead < 1 ? 1 : lead;
}

void CPaceBlanker::MarkRun(int16_t* values, int count, int stride, const uint8_t* pace) {
    int i = 0;
    while (i < count) {
        // Samples with no pace mark and no interpolation pending are only
        // delayed: Mark's ring steps with the positions held in locals.
        int valueWrite = m_valueWrite, valueRead = m_valueRead, markWrite = m_markWrite;
        if (!m_interpolating) {
            for (; i < count && pace[i] == 0; ++i) {
                int16_t& x = values[static_cast<std::ptrdiff_t>(i) * stride];
                m_values[valueWrite] = x;
                if (++valueWrite == m_valueLength) valueWrite = 0;
                x = SaturateInt16(static_cast<int64_t>(m_values[valueRead]));
                if (++markWrite == m_markLength) markWrite = 0;
                if (++valueRead == m_valueLength) valueRead = 0;
            }
        }
        m_valueWrite = valueWrite;
        m_valueRead = valueRead;
        m_markWrite = markWrite;
        if (i < count) {
            Mark(values[static_cast<std::ptrdiff_t>(i) * stride], pace[i] != 0);
            ++i;
        }
    }
}

void CPaceBlanker::CorrectRun(int16_t* values, int count, int stride) {
    for (int i = 0; i < count; ++i) Correct(values[static_cast<std::ptrdiff_t>(i) * stride]);
}

void CSmoothFilter::Init(int rate, bool twoChannel) {
    if (rate != -1) m_rate = rate;
    m_window = MsToSamples(40, m_rate);
    if (m_window < 1) m_window = 1;
    m_primed = false;
    m_half = m_window / 2;
    m_write = m_half;
    m_ringA.assign(static_cast<std::size_t>(m_window), 0);
    m_ringB.assign(twoChannel ? static_cast<std::size_t>(m_window) : 0, 0);
    if (m_rate == 125) {
        m_kernel = kKernel125;
        m_taps = 11;
        m_divisor = 32768;
    } else if (m_rate == 250) {
        m_kernel = kKernel250;
        m_taps = 7;
        m_divisor = 16;
    } else {
        m_kernel = kKernel15;
        m_taps = 15;
        m_divisor = 63;
    }
}

bool CSmoothFilter::IsFlat(const int32_t* ring) const {
    int32_t lo = ring[0];
    int32_t hi = ring[0];
    for (int i = 1; i < m_window; ++i) {
        int32_t v = ring[i];
        if (v > hi)
            hi = v;
        else if (v < lo)
            lo = v;
        if (hi - lo > 50) return false;
    }
    return true;
}

// The kernel centred on ring position c; where the kernel is longer than
// the window it wraps around the ring and meets its samples more than once.
int32_t CSmoothFilter::Smooth(int c, const int32_t* ring) const {
    int h = m_taps / 2;
    int64_t sum = static_cast<int64_t>(ring[c]) * m_kernel[h];
    for (int i = 1; i <= h; ++i) {
        int after = (c + i) % m_window;
        int before = ((c - i) % m_window + m_window) % m_window;
        sum += static_cast<int64_t>(ring[after] + ring[before]) * m_kernel[h - i];
    }
    return SaturateInt16(sum / m_divisor);
}

int CSmoothFilter::Advance(int16_t x0, const int16_t* x1) {
    if (m_ringA.empty()) return -1;
    if (!m_primed && m_write + 1 == m_window) {
        for (int i = 0; i < m_half; ++i) {
            m_ringA[static_cast<std::size_t>(i)] = m_ringA[static_cast<std::size_t>(m_half)];
            if (!m_ringB.empty()) m_ringB[static_cast<std::size_t>(i)] = m_ringB[static_cast<std::size_t>(m_half)];
        }
        m_primed = true;
    }
    m_ringA[static_cast<std::size_t>(m_write)] = x0;
    if (x1 && !m_ringB.empty()) m_ringB[static_cast<std::size_t>(m_write)] = *x1;
    if (++m_write == m_window) m_write = 0;
    if (!m_primed) return -1;
    // Half the window behind the newest sample, so the delay is half.
    int c = m_write - 1 - m_half;
    if (c < 0) c += m_window;
    return c;
}

void CSmoothFilter::ApplyOne(int16_t& x) {
    int c = Advance(x, nullptr);
    if (c < 0) return;
    const int32_t* ring = m_ringA.data();
    x = IsFlat(ring) ? static_cast<int16_t>(Smooth(c, ring)) : static_cast<int16_t>(ring[c]);
}

void CSmoothFilter::ApplyTwo(int16_t& x0, int16_t& x1) {
    if (m_ringB.empty()) {
        ApplyOne(x0);
        return;
    }
    int c = Advance(x0, &x1);
    if (c < 0) return;
    const int32_t* a = m_ringA.data();
    const int32_t* b = m_ringB.data();
    if (IsFlat(a) && IsFlat(b)) {
        x0 = static_cast<int16_t>(Smooth(c, a));
        x1 = static_cast<int16_t>(Smooth(c, b));
    } else {
        x0 = static_cast<int16_t>(a[c]);
        x1 = static_cast<int16_t>(b[c]);
    }
}

}  // namespace pexolin
