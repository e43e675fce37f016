// Measurements with known pressure pages for the result tests: every
// sample follows a pattern, so the values a read must give are known.
#ifndef TESTS_DRAVABP_API_RESULTSPAGES_H
#define TESTS_DRAVABP_API_RESULTSPAGES_H

#include <cstring>
#include <vector>

#include "abpsim/Recorder.h"
#include "abpsim/SampleData.h"
#include "dravabp/common/Bytes.h"
#include "dravabp/device/RecorderBlocks.h"

namespace resultpages {

using P = drav::PageInfo;

// Sample j of a record: pressure j % 250 mmHg (raw 10 j + 5 with slope 1 and
// offset 0.5), oscillation 2048 + j % 1000 - 500.
inline int PressureOf(int j) { return j % 250; }
inline int OscillationOf(int j) { return j % 1000 - 500; }

inline void PutSample(abpsim::Page& page, int i, uint16_t build, int j) {
    const uint16_t raw = static_cast<uint16_t>(10 * PressureOf(j) + 5);
    const uint16_t osc = static_cast<uint16_t>(2048 + OscillationOf(j));
    if (build > 1030) {
        page[3 * i] = static_cast<uint8_t>(raw);
        page[3 * i + 1] = static_cast<uint8_t>(((raw >> 8) & 0x0F) | ((osc >> 4) & 0xF0));
        page[3 * i + 2] = static_cast<uint8_t>(osc);
    } else {
        drav::PutU16(page.data() + 4 * i, raw);
        drav::PutU16(page.data() + 4 * i + 2, osc);
    }
}

// A measurement of pages pages whose samples follow the pattern above, each
// page with its check word.
inline abpsim::StoredRecord MakeRecord(int number, int pages, uint16_t build, uint16_t samples, uint16_t skip) {
    abpsim::StoredRecord r;
    const int perPage = build > 1030 ? 84 : 63;
    for (int p = 0; p < pages; ++p) {
        abpsim::Page page{};
        for (int i = 0; i < perPage; ++i) PutSample(page, i, build, p * perPage + i);
        drav::PutU16(page.data() + 254, abpsim::PageCheckWord(page));
        r.pages.push_back(page);
    }
    r.pageInfo.SetU16(P::RecordNumber, static_cast<uint16_t>(number));
    r.pageInfo.bytes[P::PageCount] = static_cast<uint8_t>(pages);
    r.pageInfo.SetU16(P::SampleCount, samples);
    r.pageInfo.SetU16(P::SkipCount, skip);
    const uint8_t time[6] = {24, 3, 1, 9, static_cast<uint8_t>(number), 0};
    std::memcpy(r.result.bytes, time, 6);
    drav::PutI16(r.result.bytes + 6, static_cast<int16_t>(120 + number));
    drav::PutI16(r.result.bytes + 8, 80);
    drav::PutI16(r.result.bytes + 10, 93);
    drav::PutI16(r.result.bytes + 12, 70);
    r.result.bytes[14] = 45;
    r.result.bytes[15] = 34;
    r.result.bytes[16] = 0x80;
    r.result.bytes[17] = 9;
    return r;
}

// The values the pattern gives for samples skip+1 to samples-1 (or all).
inline std::vector<int16_t> Expected(int pages, uint16_t build, uint16_t samples, uint16_t skip) {
    const int total = pages * (build > 1030 ? 84 : 63);
    const int end = samples == 0 || samples > total ? total : samples;
    std::vector<int16_t> v;
    for (int j = skip + 1; j < end; ++j) {
        v.push_back(static_cast<int16_t>(PressureOf(j)));
        v.push_back(static_cast<int16_t>(OscillationOf(j)));
    }
    return v;
}

}  // namespace resultpages

#endif
