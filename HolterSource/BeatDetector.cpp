// Lead derivation, feeding and fusion of the three QRS detectors.
#include "HolterSource/BeatDetector.h"

#include "HolterSource/Saturate.h"

namespace pexolin {

namespace {

constexpr int kFuseStart = 4500;  // a ring fill above this starts a burst
constexpr int kFuseStop = 500;    // a burst ends when every fill is below this
constexpr int kRunLength = 3;     // a lone lead's run counts above this

}  // namespace

// A lead beyond the record gives -1, which is also a possible sample value, so a caller cannot
// tell the two apart.
int16_t GetLeadValue(int lead, const int16_t* record, int channels) {
    if (lead < 0 || !record) return -1;
    if (channels != 8) return lead < channels ? record[lead] : static_cast<int16_t>(-1);
    int32_t i = record[0];
    int32_t ii = record[1];
    switch (lead) {
    case 0: return record[0];
    case 1: return record[1];
    case 2: return SaturateInt16(static_cast<int64_t>(ii - i));
    case 3: return SaturateInt16(static_cast<int64_t>(-((i + ii) / 2)));
    case 4: return SaturateInt16(static_cast<int64_t>(i - ii / 2));
    case 5: return SaturateInt16(static_cast<int64_t>(ii - i / 2));
    default: return lead < 12 ? record[lead - 4] : static_cast<int16_t>(-1);
    }
}

CBeatDetector::CBeatDetector(std::vector<int32_t>& beats, int rate, int channels) : m_beats(beats), m_rate(rate) {
    SetRhythmTiming(rate);
    for (CRhythm2& detector : m_detectors) detector.Reset();
    if (channels == 3) {
        m_leads[0] = 0;
        m_leads[1] = 1;
        m_leads[2] = 2;
    } else {
        // With 8 channels these are II, V2 and V5, read from record[1], record[3] and record[6].
        m_leads[0] = 1;
        m_leads[1] = 7;
        m_leads[2] = 10;
    }
}

// Each record makes at most one fusion step, so a burst is spread over many samples. The two
// thresholds form a hysteresis: a fill of 4501 sets the flag, fusing begins with the next record
// and goes on until the largest fill is 499 or less.
void CBeatDetector::AddSample(const int16_t* record, int channels, int32_t index) {
    for (int i = 0; i < 3; ++i) m_detectors[i].AddSample(GetLeadValue(m_leads[i], record, channels), index, false);
    MaxFill();
    if (!m_fusing) {
        m_fusing = m_largestFill > kFuseStart;
        return;
    }
    if (m_largestFill < kFuseStop)
        m_fusing = false;
    else
        Fuse(false);
}

void CBeatDetector::MaxFill() {
    m_largestFill = m_detectors[0].Fill();
    m_largestLead = 0;
    for (int i = 1; i < 3; ++i) {
        int fill = m_detectors[i].Fill();
        // On a tie the lower lead stays the largest.
        if (fill > m_largestFill) {
            m_largestFill = fill;
            m_largestLead = i;
        }
    }
}

// Stops once the fullest ring is empty, which means that all three are. The largest fill is taken
// anew before each step because Fuse changes the rings.
void CBeatDetector::Flush() {
    for (;;) {
        MaxFill();
        if (m_detectors[m_largestLead].Fill() == 0) return;
        Fuse(true);
    }
}

void CBeatDetector::Fuse(bool flush) {
    // The window comes from detector 0 and is applied to the fronts of all three.
    const int32_t T = m_detectors[0].Timing().matchWindow;
    // Fronts sorted into low, middle and high with their leads; an empty
    // ring's -1 sorts below every position.
    int32_t low = m_detectors[0].Front(), middle = low, high = low;
    int lowLead = 0, middleLead = 0, highLead = 0;
    for (int lead = 1; lead < 3; ++lead) {
        int32_t front = m_detectors[lead].Front();
        // Equal fronts still end up with three different leads, so no ring is popped twice below.
        // Fronts 100, 130 and 90 of leads 0, 1 and 2 sort to low 90 (lead 2), middle 100 (lead 0)
        // and high 130 (lead 1).
        if (front <= low) {
            middle = low;
            middleLead = lowLead;
            low = front;
            lowLead = lead;
        } else if (front >= high) {
            middle = high;
            middleLead = highLead;
            high = front;
            highLead = lead;
        } else {
            middle = front;
            middleLead = lead;
        }
    }
    int empty = 0;
    int emptyLead = -1;
    for (int lead = 0; lead < 3; ++lead) {
        if (m_detectors[lead].Fill() == 0) {
            // Only the first empty lead is kept; FuseWithEmpty uses it just when a single ring is
            // empty.
            if (empty == 0) emptyLead = lead;
            ++empty;
        }
    }
    CRhythm2& lowRing = m_detectors[lowLead];
    CRhythm2& middleRing = m_detectors[middleLead];
    CRhythm2& highRing = m_detectors[highLead];
    if (flush && empty > 0) {
        FuseWithEmpty(empty, emptyLead);
        return;
    }
    int count = 0;
    switch (empty) {
    case 0:
        // All three leads agree and the middle position stands for the beat. With T = 30, fronts
        // 100, 110 and 125 span 25, so each ring loses its front and 110 is listed.
        if (high - low <= T) {
            lowRing.PopFront();
            middleRing.PopFront();
            highRing.PopFront();
            AppendBeat(middle);
        } else if (high - middle <= T) {
            middleRing.PopFront();
            highRing.PopFront();
            lowRing.SkipBefore(middle, 0);
            AppendBeat(middle);
        } else if (middle - low <= T) {
            lowRing.PopFront();
            middleRing.PopFront();
            AppendBeat(middle);
        } else {
            // No two fronts agree. More than three beats of the low lead ahead of the middle front
            // count as a real run and are listed; a shorter run is passed over without being
            // listed.
            lowRing.CountBefore(middle, count);
            if (count > kRunLength)
                DrainLead(lowLead, count);
            else
                lowRing.SkipBefore(middle, 1);
        }
        break;
    case 1:
        // The empty ring's -1 has sorted to low, so middle and high are the two leads that still
        // hold beats, and the pair is judged by the same rules.
        if (high - middle > T) {
            middleRing.CountBefore(high, count);
            if (count > kRunLength)
                DrainLead(middleLead, count);
            else
                middleRing.SkipBefore(high, 1);
        } else {
            middleRing.PopFront();
            highRing.PopFront();
            AppendBeat(middle);
        }
        break;
    case 2:
        // DrainLead is given the whole fill and leaves one beat queued: of 5 beats, 4 are listed.
        if (highRing.Fill() > kRunLength) DrainLead(highLead, highRing.Fill());
        break;
    default:
        break;
    }
}

void CBeatDetector::FuseWithEmpty(int empty, int emptyLead) {
    if (empty == 1) {
        // The two leads that are not empty, in cyclic order: an empty lead 1 gives 2 and 0.
        // Merging stops when one of them runs out; the next round of Flush then finds two empty
        // rings and drains the last lead.
        int a = (emptyLead + 1) % 3;
        int b = (emptyLead + 2) % 3;
        while (m_detectors[a].Fill() > 0 && m_detectors[b].Fill() > 0) PairMerge(a, b);
    } else if (empty == 2) {
        // During the flush even a short run is listed. A fill of 4 lists 3 beats here, and the
        // next round of Flush lists the remaining one.
        for (int lead = 0; lead < 3; ++lead)
            if (m_detectors[lead].Fill() > 0) DrainLead(lead, m_detectors[lead].Fill());
    }
}

void CBeatDetector::PairMerge(int a, int b) {
    // After the swap a is the lead with the earlier front, whichever order the caller used.
    if (m_detectors[b].Front() < m_detectors[a].Front()) {
        int swap = a;
        a = b;
        b = swap;
    }
    int32_t earlier = m_detectors[a].Front();
    int32_t later = m_detectors[b].Front();
    // An unmatched earlier front is dropped unlisted, and the later one stays to be compared with
    // the next. With a window of 30, fronts 100 and 129 merge into a beat at 100, while 100 and
    // 130 only drop the 100.
    if (later - earlier >= m_detectors[0].Timing().matchWindow) {
        m_detectors[a].PopFront();
    } else {
        AppendBeat(earlier);
        m_detectors[a].PopFront();
        m_detectors[b].PopFront();
    }
}

// Lists and drops the lead's fronts: n - 1 of them for n of 2 or more, one
// for smaller n.
void CBeatDetector::DrainLead(int lead, int n) {
    CRhythm2& ring = m_detectors[lead];
    do {
        if (ring.Fill() == 0) return;
        AppendBeat(ring.Front());
        ring.PopFront();
        --n;
    } while (n > 1);
}

void CBeatDetector::AppendBeat(int32_t position) {
    // A position before the last beat gives a negative difference and is dropped too, so the list
    // stays in ascending order. The first beat of an empty list is taken without a check.
    if (!m_beats.empty() && position - m_beats.back() < m_detectors[0].Timing().beatSpacing) return;
    m_beats.push_back(position);
}

}  // namespace pexolin
