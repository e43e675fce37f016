// The QRS detector: timing lengths, band-pass and integration, the peak
// finder, the adaptive threshold with search-back and reset, and the beat
// ring.
#include "HolterSource/Rhythm2.h"

#include <cstdlib>

#include "HolterSource/Saturate.h"

namespace pexolin {

namespace {

// Filter peaks below this are treated as no peak at all, before holding and learning.
constexpr int kMinimumPeak = 15;
constexpr int32_t kIntegratorCap = 32000;
constexpr double kThresholdFactor = 0.3125;

// Shared by the detectors: each copies it in Reset, so a changed rate reaches a detector at its
// next Reset and not in the middle of a signal.
RhythmTiming g_timing = MakeRhythmTiming(250);

// A length of ms milliseconds: ms / period rounded to a float, truncated.
int Samples(float ms, float period) { return static_cast<int>(static_cast<float>(ms / period)); }

// Steps a ring position on by one.
inline int Next(int position, int length) { return ++position == length ? 0 : position; }

// The sum is 64-bit, so eight large 32-bit values cannot overflow it.
int32_t MeanOf8(const int32_t* v) {
    int64_t sum = 0;
    for (int i = 0; i < 8; ++i) sum += v[i];
    return static_cast<int32_t>(sum / 8);
}

// Every buffer length is at least 1, so no position is taken modulo 0.
inline int AtLeastOne(int n) { return n < 1 ? 1 : n; }

}  // namespace

// Converts fixed durations to sample counts, cutting fractions off. At 250 Hz the period is 4 ms,
// so the derivative span is 2 (from 2.5), the low-pass 12, the high-pass 31, the integrator 20 and
// the peak hold 48 samples.
RhythmTiming MakeRhythmTiming(int rate) {
    RhythmTiming t;
    if (rate <= 0) rate = 250;
    t.rate = rate;
    float period = 1000.0f / static_cast<float>(rate);
    t.derivativeSpan = AtLeastOne(Samples(10, period));
    t.lowPassLength = AtLeastOne(static_cast<int>(2.0f * static_cast<float>(25.0f / period)));
    t.highPassLength = AtLeastOne(Samples(125, period));
    t.integratorWidth = AtLeastOne(Samples(80, period));
    t.peakTimeout = Samples(95, period);
    t.matchWindow = Samples(120, period);
    t.beatSpacing = Samples(150, period);
    t.peakHold = Samples(195, period);
    t.slopeScan = AtLeastOne(Samples(220, period));
    t.searchBackLockout = Samples(360, period);
    t.oneSecond = AtLeastOne(Samples(1000, period));
    t.initialSearchBack = Samples(1500, period);
    // Adds the delays of the filter stages and the peak hold. At 250 Hz: 12/2 - 1 + 2/2 + 30/2 +
    // 48 = 69 samples.
    double delay = t.lowPassLength / 2.0 - 1.0 + t.derivativeSpan / 2.0 + (t.highPassLength - 1) / 2.0 + t.peakHold;
    t.detectorDelay = static_cast<int>(delay);
    t.slopeHistoryLength =
        static_cast<int>(t.detectorDelay + t.integratorWidth + static_cast<double>(static_cast<float>(100.0f / period)));
    // IsBaselineShift steps through slopeScan slots, and a shorter history would make it visit the
    // same slots twice.
    if (t.slopeHistoryLength < t.slopeScan) t.slopeHistoryLength = t.slopeScan;
    return t;
}

void SetRhythmTiming(int rate) {
    if (rate <= 0) rate = 250;
    if (rate != g_timing.rate) g_timing = MakeRhythmTiming(rate);
}

const RhythmTiming& CurrentRhythmTiming() { return g_timing; }

// Leaves out one lowest and one highest value, so a single outlier does not move the mean. For 10,
// 20, 30, 40, 50, 60, 70 and 800 the sum is 1080, and (1080 - 10 - 800) / 6 gives 45.
int32_t TrimmedMean8(const int32_t* v) {
    int32_t lo = v[0];
    int32_t hi = v[0];
    int64_t sum = 0;
    for (int i = 0; i < 8; ++i) {
        if (v[i] > hi)
            hi = v[i];
        else if (v[i] < lo)
            lo = v[i];
        sum += v[i];
    }
    return static_cast<int32_t>((sum - lo - hi) / 6);
}

void CRhythm2::AllocBuffers() {
    const int L = m_timing.lowPassLength;
    // A quarter of the squared length is the low-pass gain for an even length: 12 gives 36. Length
    // 1 would give 0, so the divisor is held at 1.
    m_lowPassDivisor = (L * L) >> 2 > 0 ? (L * L) >> 2 : 1;
    m_lowPassInverse = 1.0 / m_lowPassDivisor;
    m_highPassInverse = 1.0 / m_timing.highPassLength;
    m_integratorInverse = 1.0 / m_timing.integratorWidth;
    m_slopePosition = 0;
    m_slopeHistory.assign(static_cast<std::size_t>(m_timing.slopeHistoryLength), 0);
    m_firstDifference.assign(static_cast<std::size_t>(m_timing.derivativeSpan), 0);
    m_secondDifference.assign(static_cast<std::size_t>(m_timing.derivativeSpan), 0);
    m_lowPassBuffer.assign(static_cast<std::size_t>(m_timing.lowPassLength), 0);
    m_highPassBuffer.assign(static_cast<std::size_t>(m_timing.highPassLength), 0);
    m_integratorBuffer.assign(static_cast<std::size_t>(m_timing.integratorWidth), 0);
}

void CRhythm2::Reset() {
    // The order matters: the timing is copied first because AllocBuffers sizes the buffers from
    // it, and the initialising AddSample needs both.
    m_timing = CurrentRhythmTiming();
    AllocBuffers();
    m_ringRead = 0;
    m_ringWrite = 0;
    m_refused = 0;
    for (int32_t& slot : m_ring) slot = 0;
    m_candidates.clear();
    AddSample(0, 0, true);
}

// Low-pass, high-pass, difference over the derivative span and moving-window
// integration of the absolute difference, capped at 32000.
int32_t CRhythm2::QrsFilter(int32_t x, bool initialise) {
    const int L = m_timing.lowPassLength;
    const int H = m_timing.highPassLength;
    const int W = m_timing.integratorWidth;
    const int span = m_timing.derivativeSpan;
    if (initialise) {
        // Each stage starts from zero and has taken one value 0.
        m_lowPassBuffer.assign(static_cast<std::size_t>(L), 0);
        m_highPassBuffer.assign(static_cast<std::size_t>(H), 0);
        m_integratorBuffer.assign(static_cast<std::size_t>(W), 0);
        m_lowPassY1 = m_lowPassY2 = 0;
        m_highPassSum = 0;
        m_integratorSum = 0;
        // The remainder keeps the position inside the buffer when its length is 1.
        m_lowPassPosition = 1 % L;
        m_highPassPosition = 1 % H;
        m_integratorPosition = 1 % W;
        m_firstDifference.assign(static_cast<std::size_t>(span), 0);
        m_secondDifference.assign(static_cast<std::size_t>(span), 0);
        m_firstDifferencePosition = 0;
        m_secondDifferencePosition = 0;
    }
    int P = m_lowPassPosition;
    // Slot P holds the oldest input, L samples back, and the slot half a buffer on holds the
    // middle one. Both must be read before P is overwritten with x.
    int middle = P + L / 2;
    if (middle >= L) middle -= L;
    // Two running sums in one recursion give a triangular moving window without adding up the
    // buffer each time. With L = 12, a steady input of 10 settles at 360, which the divisor 36
    // brings back to 10. Past outputs feed the next one, so they are kept undivided; rounding them
    // would build up an error.
    int64_t y0 = 2 * m_lowPassY1 - 2 * static_cast<int64_t>(m_lowPassBuffer[static_cast<std::size_t>(middle)]) -
                 m_lowPassY2 + m_lowPassBuffer[static_cast<std::size_t>(P)] + x;
    m_lowPassY2 = m_lowPassY1;
    m_lowPassY1 = y0;
    m_lowPassBuffer[static_cast<std::size_t>(P)] = x;
    m_lowPassPosition = Next(P, L);
    int64_t l = TruncatingDivide(y0, m_lowPassDivisor, m_lowPassInverse);

    int Q = m_highPassPosition;
    // The sum must stay equal to the buffer's contents, so the value leaving is subtracted as the
    // new one enters.
    m_highPassSum += l - m_highPassBuffer[static_cast<std::size_t>(Q)];
    int centre = Q + H / 2;
    if (centre >= H) centre -= H;
    // Subtracting the window's mean from a value near its centre removes slow drift: a steady
    // input gives 0.
    int64_t z = m_highPassBuffer[static_cast<std::size_t>(centre)] - TruncatingDivide(m_highPassSum, H, m_highPassInverse);
    m_highPassBuffer[static_cast<std::size_t>(Q)] = l;
    m_highPassPosition = Next(Q, H);
    int32_t z32 = SaturateInt32(z);

    int R = m_secondDifferencePosition;
    // The slot still holds the value from span samples ago. The 64-bit difference has room for two
    // values at opposite 32-bit limits.
    int64_t d = static_cast<int64_t>(z32) - m_secondDifference[static_cast<std::size_t>(R)];
    m_secondDifference[static_cast<std::size_t>(R)] = z32;
    m_secondDifferencePosition = Next(R, span);

    // With the sign dropped, rising and falling flanks both add to the integrator instead of
    // cancelling.
    int64_t a = d < 0 ? -d : d;
    int S = m_integratorPosition;
    m_integratorSum += a - m_integratorBuffer[static_cast<std::size_t>(S)];
    m_integratorBuffer[static_cast<std::size_t>(S)] = a;
    m_integratorPosition = Next(S, W);
    int64_t out = TruncatingDivide(m_integratorSum, W, m_integratorInverse);
    return out > kIntegratorCap ? kIntegratorCap : static_cast<int32_t>(out);
}

// The peak finder: a peak is reported when the signal falls below half the
// maximum or when the maximum is older than the peak timeout.
int32_t CRhythm2::Peak(int32_t y, bool initialise) {
    if (initialise) {
        m_peakMaximum = 0;
        m_timeSinceMaximum = 0;
    }
    int32_t result = 0;
    // Zero means that no maximum is being timed, so the counter advances only once it has been
    // started.
    if (m_timeSinceMaximum > 0) ++m_timeSinceMaximum;
    // Requiring a rise over the last value keeps the falling flank of a peak just reported from
    // starting another one.
    if (y > m_lastValue && y > m_peakMaximum) {
        m_peakMaximum = y;
        if (y > 2) m_timeSinceMaximum = 1;
    } else if (y < (m_peakMaximum >> 1) || m_timeSinceMaximum > m_timing.peakTimeout) {
        result = m_peakMaximum;
        m_peakMaximum = 0;
        m_timeSinceMaximum = 0;
    }
    m_lastValue = y;
    return result;
}

// True when the slope history looks like a baseline shift: no steep slope
// of each sign, or the two far apart.
bool CRhythm2::IsBaselineShift() {
    // The next slot to be written holds the oldest slope, so the scan covers the oldest part of
    // the history, where the held peak's complex lies because of the detector delay. AddSample
    // must therefore store the current slope before calling this.
    const int length = m_timing.slopeHistoryLength;
    int position = m_slopePosition;
    int64_t hi = m_slopeHistory[static_cast<std::size_t>(position)];
    int64_t lo = hi;
    int tHi = 0;
    int tLo = 0;
    for (int t = 0; t < m_timing.slopeScan; ++t) {
        int64_t v = m_slopeHistory[static_cast<std::size_t>(position)];
        if (v > hi) {
            hi = v;
            tHi = t;
        } else if (v < lo) {
            lo = v;
            tLo = t;
        }
        position = Next(position, length);
    }
    // Stored whatever the answer is: AddSample reads it to decide whether a peak becomes a
    // candidate for the threshold reset.
    m_slopeMaximum = static_cast<int32_t>(hi);
    // Each sign must exceed an eighth of the other. A rise of 800 with a fall of 90 fails, since
    // 90 is below 100; a fall of 120 passes. The two extremes must also lie less than beatSpacing
    // apart.
    bool steepBoth = hi > ((-lo) >> 3) && -lo > (hi >> 3);
    return !(steepBoth && std::abs(tHi - tLo) < m_timing.beatSpacing);
}

void CRhythm2::UpdateThreshold() {
    // Places the threshold 0.3125 of the way from the noise mean to the QRS mean: 200 and 1000
    // give 450.
    m_threshold = m_noiseMean + static_cast<int32_t>(kThresholdFactor * (m_qrsMean - m_noiseMean));
}

// A beat's peak joins the QRS peaks and its interval the RR intervals; the
// means and the threshold follow.
void CRhythm2::LearnBeat(int32_t peak, int32_t interval) {
    // The oldest of eight entries is replaced. The peak mean is trimmed, while the interval mean
    // takes all eight values.
    m_qrsPeaks[m_qrsPosition] = peak;
    m_qrsPosition = Next(m_qrsPosition, 8);
    m_qrsMean = TrimmedMean8(m_qrsPeaks);
    UpdateThreshold();
    m_rrIntervals[m_rrPosition] = interval;
    m_rrPosition = Next(m_rrPosition, 8);
    m_rrMean = MeanOf8(m_rrIntervals);
}

// Queues a position; a full ring keeps what it holds and refuses the new one.
void CRhythm2::Push(int32_t position) {
    // One slot stays free because equal read and write positions mean an empty ring.
    if (Fill() >= kRingSize - 1) {
        ++m_refused;
        return;
    }
    m_ring[m_ringWrite] = position;
    m_ringWrite = Next(m_ringWrite, kRingSize);
}

// Takes one sample and answers 0, or how many samples before index a beat lies; the same position
// is queued in the ring. Positions queued by the threshold reset go to the ring alone and do not
// show in the answer.
int32_t CRhythm2::AddSample(int32_t x, int32_t index, bool initialise) {
    const RhythmTiming& t = m_timing;
    if (initialise) {
        for (int i = 0; i < 8; ++i) {
            m_noisePeaks[i] = 0;
            m_rrIntervals[i] = t.oneSecond;
        }
        m_searchBackInterval = t.initialSearchBack;
        m_searchBackPeak = 0;
        m_count = 0;
        m_slopeMaximum = 0;
        m_learningCount = 0;
        m_lastValue = 0;
        m_slopePosition = 0;
        m_holdCounter = 0;
        m_oneSecondMaximum = 0;
        m_oneSecondCounter = 0;
        m_noisePosition = 0;
        m_rrPosition = 0;
        m_qrsPosition = 0;
        m_resetCount = 0;
        m_slopeHistory.assign(static_cast<std::size_t>(t.slopeHistoryLength), 0);
    }
    // With initialise set, QrsFilter also clears the first-difference buffer and position used for
    // the slope below, so it must run before them.
    int32_t y = QrsFilter(x, initialise);
    int32_t a = Peak(y, initialise);
    if (a < kMinimumPeak) a = 0;

    // Peak holding: a peak counts once no larger one followed within the hold.
    int32_t n = 0;
    // A larger peak restarts the hold, a smaller or equal one does not. At 250 Hz a peak of 100 is
    // released 48 samples later; if 150 follows after 20 samples, 150 is released 48 samples after
    // that instead.
    if (a && m_holdCounter == 0) {
        m_heldPeak = a;
        m_holdCounter = t.peakHold;
    } else if (a && a > m_heldPeak) {
        m_heldPeak = a;
        m_holdCounter = t.peakHold;
    } else if (m_holdCounter > 0 && --m_holdCounter == 0) {
        n = m_heldPeak;
    }

    int F = m_firstDifferencePosition;
    // This slope comes from the unfiltered input and keeps its sign, which IsBaselineShift needs
    // and the filter output no longer has.
    int32_t slope = x - m_firstDifference[static_cast<std::size_t>(F)];
    m_firstDifference[static_cast<std::size_t>(F)] = x;
    m_firstDifferencePosition = Next(F, t.derivativeSpan);
    m_slopeHistory[static_cast<std::size_t>(m_slopePosition)] = slope;
    m_slopePosition = Next(m_slopePosition, t.slopeHistoryLength);

    // Counts samples since the last beat on top of an offset of integratorWidth, so intervals are
    // m_count less that width: with a width of 20, a count of 220 means 200 samples.
    ++m_count;
    int32_t delay = 0;

    // Learning gathers eight one-second maxima. A second without a peak adds no entry, so a flat
    // signal prolongs it, and no beat is reported meanwhile.
    if (m_learningCount < 8) {
        if (n > 0) m_count = t.integratorWidth;
        if (++m_oneSecondCounter >= t.oneSecond) {
            m_oneSecondCounter = 0;
            if (m_oneSecondMaximum != 0) {
                m_qrsPeaks[m_learningCount++] = m_oneSecondMaximum;
                m_oneSecondMaximum = 0;
                if (m_learningCount == 8) {
                    m_qrsMean = TrimmedMean8(m_qrsPeaks);
                    m_noiseMean = 0;
                    m_rrMean = t.oneSecond;
                    m_searchBackInterval = t.beatSpacing + t.initialSearchBack;
                    m_threshold = static_cast<int32_t>(m_qrsMean * kThresholdFactor);
                }
            }
        }
        if (n > m_oneSecondMaximum) m_oneSecondMaximum = n;
        // Returning here keeps the shared one-second counter from being advanced a second time
        // further down.
        if (m_learningCount < 8) return 0;
    } else {
        if (n > 0 && !IsBaselineShift()) {
            if (n > m_threshold) {
                LearnBeat(n, m_count - t.integratorWidth);
                m_count = t.integratorWidth;
                // Search-back is due after one and a half mean intervals: a mean of 200 with a
                // width of 20 gives 320.
                m_searchBackInterval = m_rrMean + (m_rrMean >> 1) + t.integratorWidth;
                // At 250 Hz this is 20 + 69 = 89, so a beat recognised at index 1000 is queued at
                // 911.
                delay = t.integratorWidth + t.detectorDelay;
                Push(index - delay);
                m_searchBackPeak = 0;
                // Zero keeps the candidate test below from listing this beat again. Clearing the
                // reset count and the candidates restarts the eight-second watch from here.
                m_slopeMaximum = 0;
                m_resetCount = 0;
                m_oneSecondMaximum = 0;
                m_oneSecondCounter = 0;
                m_candidates.clear();
            } else {
                m_noisePeaks[m_noisePosition] = n;
                m_noisePosition = Next(m_noisePosition, 8);
                m_noiseMean = MeanOf8(m_noisePeaks);
                UpdateThreshold();
                // Of the peaks passed over, the largest is remembered for search-back, provided it
                // came at least 360 ms after the last beat.
                if (n > m_searchBackPeak && m_count - t.integratorWidth >= t.searchBackLockout) {
                    m_searchBackPeak = n;
                    m_searchBackLocation = m_count - t.integratorWidth;
                }
            }
        }
        // An overdue beat is accepted above 45 percent of the threshold: at 450 the limit is 202,
        // so a peak of 203 is enough.
        if (m_count > m_searchBackInterval && m_searchBackPeak > (9 * m_threshold) / 20) {
            LearnBeat(m_searchBackPeak, m_searchBackLocation);
            // Moves the start of counting to the recovered beat. With a width of 20, a peak
            // remembered at 150 and a count of 321, the count becomes 171 and the delay 171 + 69 =
            // 240 at 250 Hz, which is the peak's own position.
            m_count -= m_searchBackLocation;
            m_searchBackInterval = m_rrMean + (m_rrMean >> 1) + t.integratorWidth;
            delay = m_count + t.detectorDelay;
            Push(index - delay);
            m_searchBackPeak = 0;
            m_resetCount = 0;
            m_oneSecondMaximum = 0;
            m_oneSecondCounter = 0;
            m_slopeMaximum = 0;
            m_candidates.clear();
        }
    }

    // Candidates and the threshold reset after eight seconds with peaks and
    // no detection.
    if (n > 0 && m_slopeMaximum != 0) m_candidates.push_back(index - t.detectorDelay - t.integratorWidth);
    if (++m_oneSecondCounter >= t.oneSecond) {
        m_oneSecondCounter = 0;
        if (m_oneSecondMaximum != 0) {
            // Each detected beat clears the reset count, so reaching eight means eight seconds
            // with peaks since the last beat or reset; seconds without a peak do not count.
            m_resetPeaks[m_resetCount++] = m_oneSecondMaximum;
            m_oneSecondMaximum = 0;
            if (m_resetCount == 8) {
                // The learned state is rebuilt from the recent peaks, so a threshold left too high
                // by earlier large beats comes down to the present signal.
                for (int i = 0; i < 8; ++i) {
                    m_qrsPeaks[i] = m_resetPeaks[i];
                    m_noisePeaks[i] = 0;
                    m_rrIntervals[i] = 0;
                }
                m_qrsMean = TrimmedMean8(m_resetPeaks);
                m_noiseMean = 0;
                m_rrMean = t.oneSecond;
                m_searchBackPeak = 0;
                m_searchBackInterval = t.beatSpacing + t.initialSearchBack;
                m_threshold = static_cast<int32_t>(m_qrsMean * kThresholdFactor);
                m_rrPosition = 0;
                m_qrsPosition = 0;
                m_noisePosition = 0;
                m_resetCount = 0;
                m_oneSecondMaximum = 0;
                m_oneSecondCounter = 0;
                // The peaks passed over while the threshold was unsuitable are queued as beats
                // after all, in the rising order in which they were collected.
                for (int32_t position : m_candidates) Push(position);
                m_candidates.clear();
            }
        }
    }
    // Done after the second is closed, so a peak arriving on the boundary counts towards the next
    // one.
    if (n > m_oneSecondMaximum) m_oneSecondMaximum = n;
    return delay;
}

bool CRhythm2::PopFront() {
    if (m_ringRead == m_ringWrite) return false;
    m_ringRead = Next(m_ringRead, kRingSize);
    return true;
}

// With a window of 30 and the front at 1000, mode 0 is true up to position 969, when the front
// lies clearly after it. Any other mode is true up to 1030, when the front is near the position or
// after it.
bool CRhythm2::FrontMatches(int32_t position, int mode) const {
    int32_t f = Front();
    int64_t gap = static_cast<int64_t>(position) - f;
    int64_t distance = gap < 0 ? -gap : gap;
    if (mode == 0) return position < f && distance > m_timing.matchWindow;
    return distance <= m_timing.matchWindow || position < f;
}

// Discards front entries until one satisfies FrontMatches or the ring is empty. Mode 0 therefore
// also drops entries lying within the window of the position.
void CRhythm2::SkipBefore(int32_t position, int mode) {
    while (!FrontMatches(position, mode) && PopFront()) {
    }
}

// Counts the entries ahead of the one that matches position and removes nothing. With 100, 300 and
// 500 queued and a window of 30, position 505 gives true and a count of 2. An empty ring, or a
// position at or before the front, gives false and 0.
bool CRhythm2::CountBefore(int32_t position, int& count) const {
    count = 0;
    if (m_ringRead == m_ringWrite) return false;
    int fill = Fill();
    int64_t d = static_cast<int64_t>(position) - m_ring[m_ringRead];
    for (int i = 1; i <= fill; ++i) {
        if (d <= 0) return false;
        ++count;
        d = static_cast<int64_t>(position) - m_ring[(m_ringRead + i) % kRingSize];
        if ((d < 0 ? -d : d) <= m_timing.matchWindow) return true;
    }
    return false;
}

}  // namespace pexolin
