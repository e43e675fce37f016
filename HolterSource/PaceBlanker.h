// Two per-channel stages of the ECG filter chain of the coded format.
//
// CPaceBlanker is the first and the last stage of every channel: at the
// start it delays the signal by a short window W and, around every sample
// that carries the pace mark, replaces the window by a straight line and
// keeps each replaced sample's deviation from that line; at the end, after
// the notch, low-pass or smoothing stages, it adds those deviations back at
// the same samples, so the pace spike passes the filters unsmeared.
//
// A pace mark that comes while an interpolation is still due puts it off:
// one interpolation follows the last mark of a run, and every mark's
// samples stay marked. The deviations are therefore kept by sample, beside
// the marks, not in arrival order: a sample that two overlapping
// interpolations replace keeps the sum of both deviations, a marked sample
// that none replaced gets nothing added, and only the samples replaced and
// not yet restored hold a deviation. With nothing but a delay between Mark
// and Correct, the output is the input delayed, for any pattern of marks.
//
// CSmoothFilter stands in for the low-pass when that is off: it smooths a
// sample only when the whole 40 ms window around it is flat (spans 50 units
// or less) and otherwise passes the sample through, delayed by half the
// window.
#ifndef HOLTERSOURCE_PACEBLANKER_H
#define HOLTERSOURCE_PACEBLANKER_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pexolin {

// W, the pace window in samples: 24 ms at 125 Hz, 18 ms at 500 Hz, 20 ms at
// any other rate, each divided by 1000 / rate with integer divisions.
int PaceWindow(int rate);

class CPaceBlanker {
public:
    static constexpr int kValueRing = 48;

    CPaceBlanker();
    ~CPaceBlanker();

    // Sets the blanker up for a read: a rate above 0 is stored (otherwise
    // the previous one is kept), chainDelay is D, which includes W.
    void Init(int rate, int chainDelay);

    // First stage: delays x by W samples and blanks around pace marks.
    void Mark(int16_t& x, bool pace);
    // Last stage: restores the blanked deviation at a marked sample.
    void Correct(int16_t& x);
    // Mark and Correct on values[0], values[stride], ... (count of them) in
    // place; pace[i] is the pace mark of the i-th.
    // The MarkRun of a run may go ahead of its CorrectRun by at most
    // RunLength() samples (at least 1) and still give what Mark and Correct
    // sample by sample give.
    void MarkRun(int16_t* values, int count, int stride, const uint8_t* pace);
    void CorrectRun(int16_t* values, int count, int stride);
    int RunLength() const;

    int Window() const { return m_window; }
    int Rate() const { return m_rate; }
    // Replaced samples whose deviation Correct has yet to add back, and the
    // most there were at once since Init.
    int QueuedCorrections() const { return m_queued; }
    int QueuePeak() const { return m_queuePeak; }

private:
    // Bits of a mark ring entry.
    static constexpr uint8_t kMarked = 1;    // a pace mark covers the sample
    static constexpr uint8_t kReplaced = 2;  // its deviation is in the correction ring
    void Interpolate(int s);
    void Clear();

    bool m_interpolating = false;
    int m_countdown = 0;
    std::vector<uint8_t> m_markRing;
    // Deviation of each replaced sample, at its mark ring position.
    std::vector<int32_t> m_correctionRing;
    int m_window = 0;
    int m_rate = 250;
    int32_t m_values[kValueRing] = {};
    int m_markWrite = 0;
    int m_markRead = 0;
    int m_markLength = 0;
    int m_valueWrite = 0;
    int m_valueRead = 0;
    int m_valueLength = 0;
    int m_queued = 0;
    int m_queuePeak = 0;
};

class CSmoothFilter {
public:
    // Sets the filter up for a rate (-1 keeps the stored one); twoChannel
    // keeps a second ring for channel 1 of the pair that ApplyTwo serves.
    void Init(int rate, bool twoChannel);

    void ApplyOne(int16_t& x);
    void ApplyTwo(int16_t& x0, int16_t& x1);

    // Delay in samples once primed: half the window.
    int Delay() const { return m_half; }
    int Window() const { return m_window; }

private:
    bool IsFlat(const int32_t* ring) const;
    int32_t Smooth(int c, const int32_t* ring) const;
    // Stores the sample(s) and gives the ring position to read, or -1 while
    // the rings are not yet primed.
    int Advance(int16_t x0, const int16_t* x1);

    bool m_primed = false;
    int m_window = 0;
    int m_half = 0;
    int m_write = 0;
    std::vector<int32_t> m_ringA;
    std::vector<int32_t> m_ringB;
    const int32_t* m_kernel = nullptr;
    int m_taps = 0;
    int32_t m_divisor = 1;
    int m_rate = 0;
};

}  // namespace pexolin

#endif
