// The single-lead QRS detector of the beat detector. It band-passes the
// lead, differentiates it, integrates the absolute slope over a moving
// window, finds peaks of the integrated signal and classifies each against
// an adaptive threshold, with a search-back for missed beats, a slope test
// that rejects baseline shifts and a threshold reset after eight seconds
// without a detection. Each detection queues the QRS position (the sample
// index set back by the filter and integration delays) in a ring that the
// beat detector empties.
#ifndef HOLTERSOURCE_RHYTHM2_H
#define HOLTERSOURCE_RHYTHM2_H

#include <cstdint>
#include <vector>

namespace pexolin {

// Every length of time of the detector in samples at one rate.
struct RhythmTiming {
    int rate = 0;
    int derivativeSpan = 0;    // 10 ms
    int lowPassLength = 0;     // 2 x 25 ms
    int highPassLength = 0;    // 125 ms
    int integratorWidth = 0;   // 80 ms
    int peakTimeout = 0;       // 95 ms
    int matchWindow = 0;       // 120 ms
    int beatSpacing = 0;       // 150 ms
    int peakHold = 0;          // 195 ms
    int slopeScan = 0;         // 220 ms
    int searchBackLockout = 0; // 360 ms
    int oneSecond = 0;         // 1000 ms
    int initialSearchBack = 0; // 1500 ms
    int detectorDelay = 0;
    int slopeHistoryLength = 0;
};

// The lengths at a rate (a rate of 0 or less counts as 250 per second).
RhythmTiming MakeRhythmTiming(int rate);

// Sets the process-wide lengths that detectors reset afterwards take; the
// lengths are recomputed only when the rate differs from the last call's.
void SetRhythmTiming(int rate);
const RhythmTiming& CurrentRhythmTiming();

// n / d truncated toward zero (d > 0, inverse = 1.0 / d). Within 2^50 the
// product with the inverse is off by less than one, and one correction step
// makes the quotient exact, without a 64-bit integer division per stage and
// sample.
inline int64_t TruncatingDivide(int64_t n, int32_t d, double inverse) {
    constexpr int64_t kExact = int64_t{1} << 50;
    if (n >= kExact || n <= -kExact) return n / d;
    int64_t q = static_cast<int64_t>(static_cast<double>(n) * inverse);
    int64_t r = n - q * d;
    if (n >= 0) {
        if (r < 0)
            --q;
        else if (r >= d)
            ++q;
    } else {
        if (r > 0)
            ++q;
        else if (r <= -d)
            --q;
    }
    return q;
}

// Mean of eight values without their minimum and maximum, truncated.
int32_t TrimmedMean8(const int32_t* v);

class CRhythm2 {
public:
    static constexpr int kRingSize = 5000;

    CRhythm2() = default;
    virtual ~CRhythm2() = default;

    // Takes the current timing lengths, empties the ring and starts
    // learning again.
    void Reset();

    // Feeds one lead value with its sample index; gives the delay of the
    // position queued in this call, 0 when none.
    int32_t AddSample(int32_t x, int32_t index, bool initialise);

    // The beat ring: positions queued first in, first out.
    int Fill() const {
        int fill = m_ringWrite - m_ringRead;
        return fill < 0 ? fill + kRingSize : fill;
    }
    int32_t Front() const { return m_ringRead == m_ringWrite ? -1 : m_ring[m_ringRead]; }
    bool PopFront();
    // Queues a position; a full ring (4999 positions) refuses it.
    void Push(int32_t position);
    bool FrontMatches(int32_t position, int mode) const;
    void SkipBefore(int32_t position, int mode);
    bool CountBefore(int32_t position, int& count) const;

    const RhythmTiming& Timing() const { return m_timing; }
    int32_t Threshold() const { return m_threshold; }
    bool Learning() const { return m_learningCount < 8; }
    // Positions refused because the ring was full.
    int64_t RefusedPositions() const { return m_refused; }

private:
    int32_t QrsFilter(int32_t x, bool initialise);
    int32_t Peak(int32_t y, bool initialise);
    bool IsBaselineShift();
    void UpdateThreshold();
    void LearnBeat(int32_t peak, int32_t interval);
    void AllocBuffers();

    RhythmTiming m_timing;
    int32_t m_threshold = 0;
    int32_t m_learningCount = 0;
    int32_t m_qrsPeaks[8] = {};
    int32_t m_qrsPosition = 0;
    int32_t m_noisePeaks[8] = {};
    int32_t m_noisePosition = 0;
    int32_t m_rrIntervals[8] = {};
    int32_t m_rrPosition = 0;
    int32_t m_resetPeaks[8] = {};
    int32_t m_resetCount = 0;
    int32_t m_noiseMean = 0;
    int32_t m_qrsMean = 0;
    int32_t m_rrMean = 0;
    int32_t m_count = 0;
    int32_t m_searchBackPeak = 0;
    int32_t m_searchBackLocation = 0;
    int32_t m_searchBackInterval = 0;
    int32_t m_slopeMaximum = 0;
    int32_t m_oneSecondCounter = 0;
    int32_t m_oneSecondMaximum = 0;
    int32_t m_holdCounter = 0;
    int32_t m_heldPeak = 0;
    int32_t m_peakMaximum = 0;
    int32_t m_timeSinceMaximum = 0;
    int32_t m_lastValue = 0;
    // The band-pass keeps 64-bit state: with an odd low-pass length (500 and
    // 512 Hz) the low-pass integrates its input, and 32 bits would overflow
    // within hours of a signal with an offset.
    int64_t m_highPassSum = 0;
    int64_t m_lowPassY1 = 0;
    int64_t m_lowPassY2 = 0;
    int64_t m_integratorSum = 0;
    int32_t m_lowPassDivisor = 1;  // (L x L) / 4
    double m_lowPassInverse = 1.0;
    double m_highPassInverse = 1.0;
    double m_integratorInverse = 1.0;
    int m_lowPassPosition = 0;
    int m_highPassPosition = 0;
    int m_integratorPosition = 0;
    std::vector<int32_t> m_lowPassBuffer;
    std::vector<int64_t> m_highPassBuffer;
    std::vector<int64_t> m_integratorBuffer;
    int m_slopePosition = 0;
    int m_firstDifferencePosition = 0;
    int m_secondDifferencePosition = 0;
    std::vector<int32_t> m_slopeHistory;
    std::vector<int32_t> m_firstDifference;
    std::vector<int32_t> m_secondDifference;
    std::vector<int32_t> m_candidates;
    int m_ringRead = 0;
    int m_ringWrite = 0;
    int64_t m_refused = 0;
    int32_t m_ring[kRingSize] = {};
};

}  // namespace pexolin

#endif
