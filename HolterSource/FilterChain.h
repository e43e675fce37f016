// The ECG filter chain of the coded data format: one filter set per channel
// slot, its set-up for a read, the chain delay D that the later stages rely
// on, the per-sample order of the stages, the per-record loop with the pace
// and event mark lists, and the block scheme with its overlap that lets the
// zero-phase baseline filter run block by block.
//
// Samples are 16-bit values interleaved by record; a record holds one value
// per recorded channel (stride), of which the first output-channel-count
// values are filtered.
#ifndef HOLTERSOURCE_FILTERCHAIN_H
#define HOLTERSOURCE_FILTERCHAIN_H

#include <cstdint>
#include <vector>

#include "HolterSource/EcgFilters.h"
#include "HolterSource/PaceBlanker.h"

namespace pexolin {

constexpr int kChainSlots = 12;

// Turns one record of recorder values into signal units in place and reports
// its event and pace marks (the stream reader's ConvertRecord).
class RecordConverter {
public:
    virtual ~RecordConverter() = default;
    virtual void ConvertRecord(int16_t* values, int valueCount, bool& event, bool& pace) = 0;
};

class FilterChain {
public:
    // Sets every slot up for a read (the body of InitFilters). A rate that
    // is not one of the six is logged and taken as 250.
    void Init(int rate, int notchType, int baselineType, int lowPassType);

    // Channels filtered per record: 3 when a 12-lead recording is converted,
    // else the recorded count (at most 12).
    void SetOutputChannels(int channels);
    int OutputChannels() const { return m_channels; }

    // D in samples, from the filters of slot 0 at this rate.
    int GetProcessDelay(int rate) const;
    int ProcessDelay() const { return m_delay; }
    int Rate() const { return m_rate; }
    int BaselineType() const { return m_baseline[0].Type(); }
    int LowPassType() const { return m_lowPass[0].Type(); }
    int NotchType() const { return m_notch[0].Type(); }

    // Every stage of channel c on one record, in place.
    void FilterSample(int c, int16_t* record, bool pace);

    // Converts and filters the records at first, first + stride, ... below
    // end; with marks, their pace and event marks go to the lists and the
    // sample counter counts them.
    void FilterRecords(int16_t* values, int first, int stride, int end, bool marks, int32_t& sampleCounter,
                       std::vector<int32_t>& paceList, std::vector<int32_t>& eventList,
                       RecordConverter& converter);
    void FilterColumns(int16_t* values, int first, int stride, int end, bool marks, int32_t& sampleCounter,
                       std::vector<int32_t>& paceList, std::vector<int32_t>& eventList,
                       RecordConverter& converter);
    void UpdateMarks(int32_t& sampleCounter, bool pace, bool event, std::vector<int32_t>& paceList,
                     std::vector<int32_t>& eventList);

    // One block. block holds a lead-in of h values (first block) or 2h
    // values (later blocks) followed by valuesRead new values; overlap holds
    // 2h values and keeps the chain output of the block's last 2h values.
    // After the call the whole block is filtered, the baseline filter run
    // over it from rest.
    void ProcessBlock(int16_t* block, int16_t* overlap, int valuesRead, int stride, int h, bool notFirst,
                      int32_t& sampleCounter, std::vector<int32_t>& paceList, std::vector<int32_t>& eventList,
                      RecordConverter& converter);
    // Fills [0, h) of the first block with copies of its first record
    // without the pace bit (or of the record at h when every one has it).
    static void ShiftOverlap(int16_t* block, int end, int stride, int h);
    void ApplyBaselineFilter(int16_t* values, int end, int stride);

    const CPaceBlanker& Blanker(int c) const { return m_blankers[c]; }
    const CNotchFilter& Notch(int c) const { return m_notch[c]; }
    const CLowPassFilter& LowPass(int c) const { return m_lowPass[c]; }
    int DebounceLength() const { return m_debounce; }

private:
    CBaselineFilter m_baseline[kChainSlots];
    CLowPassFilter m_lowPass[kChainSlots];
    CPaceBlanker m_blankers[kChainSlots];
    CNotchFilter m_notch[kChainSlots];
    CSmoothFilter m_smooth[kChainSlots + 1];
    int m_channels = 0;
    int m_rate = 0;
    int m_delay = 0;
    // Mark bookkeeping: records since the last pace bit, the pending pace
    // position (0 = none) and the debounce length in records.
    int m_gap = 0;
    int32_t m_pending = 0;
    int m_debounce = 0;
};

}  // namespace pexolin

#endif
