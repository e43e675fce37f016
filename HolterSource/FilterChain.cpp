// Set-up, chain delay, per-sample stages, mark bookkeeping and the block
// scheme of the ECG filter chain.
#include "HolterSource/FilterChain.h"

#include <algorithm>
#include <cstring>

#include "HolterSource/EcgRate.h"
#include "HolterSource/Saturate.h"
#include "pexolin/base/Log.h"

namespace pexolin {

// Runs blocks of interleaved records through each channel's pace blanker, smoother or low-pass,
// and notch, gives the blanked pace deviations back, then applies the baseline high-pass to the
// block. Init must come first: it builds the filters of every slot and derives the chain delay
// that the blankers need. ProcessBlock hands new records to FilterRecords, which works record by
// record or, with the low-pass on, column by column. Those stages carry their state from block to
// block, while the baseline filter restarts on each block and relies on the saved overlap.
void FilterChain::Init(int rate, int notchType, int baselineType, int lowPassType) {
    if (!IsEcgRate(rate)) {
        PEX_LOG(LogError, "Invalid sample rate(%d), set default sample rate(250)", rate);
        rate = kDefaultEcgRate;
    }
    m_rate = rate;
    m_smooth[0].Init(rate, true);
    for (int slot = 0; slot < kChainSlots; ++slot) {
        m_baseline[slot].Init(rate, baselineType);
        m_lowPass[slot].Init(rate, lowPassType);
        m_notch[slot].Init(notchType, rate);
        m_smooth[slot + 1].Init(rate, false);
        if (slot == 0) {
            // Reads slot 0's low-pass and notch, so it must follow their Init and precede the
            // first blanker's.
            m_delay = GetProcessDelay(rate);
            m_gap = 0;
            m_pending = 0;
            // Uses the whole-millisecond period: 120 / 4 = 30 records at 250 Hz, but 120 / 1 = 120
            // at 512 Hz.
            m_debounce = MsToSamples(120, rate);
        }
        m_blankers[slot].Init(rate, m_delay);
    }
}

void FilterChain::SetOutputChannels(int channels) { m_channels = std::clamp(channels, 0, kChainSlots); }

// Half the notch taps are scaled by the phases because each delay line sees only one sample in
// that many. With the low-pass off, the smoother's 20 ms count instead. At 250 Hz with both
// filters off this gives 0 + 5 + 5 = 10 samples.
int FilterChain::GetProcessDelay(int rate) const {
    int notch = m_notch[0].Type() == kNotchFilterOff ? 0 : (m_notch[0].Taps() / 2) * m_notch[0].Phases();
    int lowPass = m_lowPass[0].Type() == kLowPassFilterOff ? MsToSamples(20, rate) : m_lowPass[0].GetDelay(rate);
    return notch + lowPass + PaceWindow(rate);
}

// Channels must be called in ascending order for each record: with eight channels and no low-pass,
// the call for channel 0 stops after Mark and the call for channel 1 finishes both.
void FilterChain::FilterSample(int c, int16_t* record, bool pace) {
    int16_t& x = record[c];
    m_blankers[c].Mark(x, pace);
    if (m_lowPass[0].Type() == kLowPassFilterOff) {
        if (m_channels == 8 && c < 2) {
            // Channels 0 and 1 are smoothed as a pair (both or neither),
            // once both have passed their blankers.
            if (c == 0) return;
            m_smooth[0].ApplyTwo(record[0], record[1]);
            m_notch[0].Filter(record[0]);
            m_notch[1].Filter(record[1]);
            m_blankers[0].Correct(record[0]);
            m_blankers[1].Correct(record[1]);
            return;
        }
        m_smooth[c].ApplyOne(x);
    }
    m_notch[c].Filter(x);
    if (m_lowPass[c].Type() != kLowPassFilterOff) x = SaturateInt16(m_lowPass[c].Apply(x) / m_lowPass[c].Divisor());
    m_blankers[c].Correct(x);
}

// Turns a burst of pace bits into one mark at its first record, written once m_debounce quiet
// records have passed. With a debounce of 30, bits at 1000 and 1010 list 1000 when record 1040
// arrives. Events are listed without debouncing.
void FilterChain::UpdateMarks(int32_t& sampleCounter, bool pace, bool event, std::vector<int32_t>& paceList,
                              std::vector<int32_t>& eventList) {
    if (pace) {
        if (m_gap >= m_debounce) m_pending = sampleCounter;
        m_gap = 0;
    } else {
        ++m_gap;
        if (m_pending != 0 && m_gap >= m_debounce) {
            paceList.push_back(m_pending);
            m_pending = 0;
        }
    }
    if (event) eventList.push_back(sampleCounter);
    ++sampleCounter;
}

void FilterChain::FilterRecords(int16_t* values, int first, int stride, int end, bool marks, int32_t& sampleCounter,
                                std::vector<int32_t>& paceList, std::vector<int32_t>& eventList,
                                RecordConverter& converter) {
    if (stride < 1) return;
    // The smoother can couple channels 0 and 1 within a record, so only the low-pass path may go
    // column by column.
    if (m_lowPass[0].Type() != kLowPassFilterOff) {
        FilterColumns(values, first, stride, end, marks, sampleCounter, paceList, eventList, converter);
        return;
    }
    for (int i = first; i < end; i += stride) {
        int16_t* record = values + i;
        bool event = false;
        bool pace = false;
        converter.ConvertRecord(record, stride, event, pace);
        if (marks) UpdateMarks(sampleCounter, pace, event, paceList, eventList);
        for (int c = 0; c < m_channels; ++c) FilterSample(c, record, pace);
    }
}

// With the low-pass on, every channel's stages depend on that channel
// alone: the records are converted a run at a time and each channel's
// stages then go down the run, one stage after the other, which gives the
// same values as the record-by-record order (a run is short enough for the
// pace blankers to take their marks and corrections in that order).
void FilterChain::FilterColumns(int16_t* values, int first, int stride, int end, bool marks, int32_t& sampleCounter,
                                std::vector<int32_t>& paceList, std::vector<int32_t>& eventList,
                                RecordConverter& converter) {
    constexpr int kRun = 1024;
    uint8_t pace[kRun];
    int length = kRun;
    // The shortest blanker limit holds for all channels, since they share one run and one pace
    // array. It is at least 1, so the loop advances.
    for (int c = 0; c < m_channels; ++c) length = std::min(length, m_blankers[c].RunLength());
    for (int i = first; i < end;) {
        int16_t* run = values + i;
        int count = 0;
        for (; count < length && i < end; ++count, i += stride) {
            bool event = false;
            bool p = false;
            converter.ConvertRecord(values + i, stride, event, p);
            if (marks) UpdateMarks(sampleCounter, p, event, paceList, eventList);
            pace[count] = p ? 1 : 0;
        }
        for (int c = 0; c < m_channels; ++c) {
            // MarkRun finishes the whole run before CorrectRun reads its first entry; a run longer
            // than RunLength would let new marks land on unread ones.
            m_blankers[c].MarkRun(run + c, count, stride, pace);
            m_notch[c].FilterRun(run + c, count, stride);
            if (m_lowPass[c].Type() != kLowPassFilterOff) m_lowPass[c].FilterRun(run + c, count, stride);
            m_blankers[c].CorrectRun(run + c, count, stride);
        }
    }
}

void FilterChain::ShiftOverlap(int16_t* block, int end, int stride, int h) {
    if (stride < 1 || end - h < stride) return;
    int chosen = h;
    for (int i = h; i + stride <= end; i += stride) {
        // Works on unconverted values, where the low bit of a record's second value is the pace
        // bit. Copying a record with it set would make the whole lead-in look paced.
        if ((block[i + 1] & 1) == 0) {
            chosen = i;
            break;
        }
    }
    for (int i = 0; i + stride <= h; i += stride) std::memcpy(block + i, block + chosen, sizeof(int16_t) * stride);
}

void FilterChain::ProcessBlock(int16_t* block, int16_t* overlap, int valuesRead, int stride, int h, bool notFirst,
                               int32_t& sampleCounter, std::vector<int32_t>& paceList,
                               std::vector<int32_t>& eventList, RecordConverter& converter) {
    if (valuesRead < 0) valuesRead = 0;
    int end;
    if (!notFirst) {
        end = h + valuesRead;
        ShiftOverlap(block, end, stride, h);
        // The lead-in only settles the filters: its records go to a throwaway counter and leave no
        // marks, so counting starts at the first real record.
        int32_t unused = 0;
        FilterRecords(block, 0, stride, h, false, unused, paceList, eventList, converter);
        FilterRecords(block, h, stride, end, true, sampleCounter, paceList, eventList, converter);
    } else {
        end = 2 * h + valuesRead;
        FilterRecords(block, 2 * h, stride, end, true, sampleCounter, paceList, eventList, converter);
        // These values already went through the chain in the previous block, so they are put in
        // front after filtering and not filtered again.
        std::memcpy(block, overlap, sizeof(int16_t) * static_cast<std::size_t>(2 * h));
    }
    // Saved before the baseline filter, which must get unfiltered input when it covers these
    // values again in the next block. With h = 1000 and 4000 values read, the first block ends at
    // 5000 and keeps 3000 to 4999.
    if (end > 2 * h) std::memcpy(overlap, block + end - 2 * h, sizeof(int16_t) * static_cast<std::size_t>(2 * h));
    ApplyBaselineFilter(block, end, stride);
}

void FilterChain::ApplyBaselineFilter(int16_t* values, int end, int stride) {
    if (m_baseline[0].Type() == kBaselineFilterOff) return;
    // The joint sweep is used only for whole records and equal coefficients; otherwise each
    // channel is filtered by itself.
    bool uniform = end % stride == 0;
    for (int c = 1; c < m_channels && uniform; ++c) uniform = m_baseline[c].SameCoefficients(m_baseline[0]);
    if (uniform) {
        // Every channel's filter is the same: all channels in one sweep.
        m_baseline[0].ForwardBackwardChannels(values, end, m_channels, stride);
        return;
    }
    for (int c = 0; c < m_channels; ++c) {
        m_baseline[c].ForwardPass(values, end, c, stride);
        m_baseline[c].BackwardPass(values, end, c, stride);
    }
}

}  // namespace pexolin
