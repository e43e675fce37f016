// The three-lead beat detector of the coded data format. It derives three
// analysis leads from every output sample, feeds each to its own QRS
// detector and fuses the detectors' queues into one beat list: a beat counts
// when at least two leads agree within the match window (120 ms), or when
// one lead alone shows a run of more than three beats that the others miss.
#ifndef HOLTERSOURCE_BEATDETECTOR_H
#define HOLTERSOURCE_BEATDETECTOR_H

#include <cstdint>
#include <vector>

#include "HolterSource/Rhythm2.h"

namespace pexolin {

// The value of a standard lead from one output record: with 8 channels
// (I, II, V1..V6) leads 0..11 are I, II, III, aVR, aVL, aVF, V1..V6; with any
// other count the lead selects the channel. -1 for a lead the record lacks.
int16_t GetLeadValue(int lead, const int16_t* record, int channels);

class CBeatDetector {
public:
    // beats is the read's beat list, owned by the caller and kept alive for
    // the detector's life; channels is the output channel count.
    CBeatDetector(std::vector<int32_t>& beats, int rate, int channels);

    // One output record in order, with its sample index.
    void AddSample(const int16_t* record, int channels, int32_t index);
    // Fuses everything still queued; called after the last block.
    void Flush();

    CRhythm2& Detector(int i) { return m_detectors[i]; }
    int AnalysisLead(int i) const { return m_leads[i]; }
    int Rate() const { return m_rate; }
    // One fusion step (flush: as the flush runs it), for tests that set the
    // detectors' rings up directly.
    void FuseStep(bool flush) { Fuse(flush); }

private:
    void MaxFill();
    void Fuse(bool flush);
    void FuseWithEmpty(int empty, int emptyLead);
    void DrainLead(int lead, int n);
    void PairMerge(int a, int b);
    void AppendBeat(int32_t position);

    std::vector<int32_t>& m_beats;
    bool m_fusing = false;
    int m_largestFill = 0;
    int m_largestLead = 0;
    int m_rate = 0;
    int m_leads[3] = {};
    CRhythm2 m_detectors[3];
};

}  // namespace pexolin

#endif
