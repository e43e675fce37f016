// Check word and sample decoding of the recorder's pressure pages.
#include "dravabp/device/PageDecoder.h"

#include "dravabp/common/Bytes.h"

namespace drav {

// Adds the first 127 words modulo 65536 and the odd ones again in a second sum, then XORs both.
// Words 1, 2 and 3 followed by zeros give sum 6, odd sum 4 and check word 2. Word 127 stays out
// because it holds the stored value.
uint16_t PageCheckWord(const uint8_t* page) {
    uint16_t sum = 0;
    uint16_t oddSum = 0;
    for (int i = 0; i < 127; ++i) {
        const uint16_t word = GetU16(page + 2 * i);
        sum = static_cast<uint16_t>(sum + word);
        if (word & 1) oddSum = static_cast<uint16_t>(oddSum + word);
    }
    return static_cast<uint16_t>(sum ^ oddSum);
}

bool PageCheckWordMatches(const uint8_t* page) { return GetU16(page + 254) == PageCheckWord(page); }

int SamplesPerPage(uint16_t build) { return build > kPackedSampleBuild ? 84 : 63; }

RawSample ReadRawSample(const uint8_t* page, int index, uint16_t build) {
    RawSample s;
    if (build > kPackedSampleBuild) {
        const uint8_t* p = page + 3 * index;
        // The middle byte is shared: its low nibble tops the pressure, its high nibble the
        // oscillation. Bytes 0x34, 0x52, 0x10 give 0x234 and 0x510.
        s.pressure = static_cast<uint16_t>(p[0] + 256 * (p[1] & 0x0F));
        s.oscillation = static_cast<uint16_t>(p[2] + 256 * (p[1] >> 4));
    } else {
        const uint8_t* p = page + 4 * index;
        s.pressure = GetU16(p);
        s.oscillation = GetU16(p + 2);
    }
    return s;
}

int16_t CalibratedPressure(uint16_t raw, float slope, float offset) {
    const double value = (static_cast<double>(raw) * slope + offset) / 10.0;
    // Compare before converting so that no out-of-range double reaches the cast.
    if (!(value > -1.0 && value < 301.0)) return 0;
    const int truncated = static_cast<int>(value);
    return static_cast<int16_t>(truncated < 0 ? 0 : truncated);
}

int DecodePages(const uint8_t* pages, int pageCount, const PageLayout& layout, int16_t* values,
                int length) {
    const int perPage = SamplesPerPage(layout.build);
    int w = 0;
    int k = 0;
    for (int page = 0; page < pageCount; ++page) {
        const uint8_t* data = pages + page * kPageSize;
        for (int i = 0; i < perPage; ++i) {
            const RawSample s = ReadRawSample(data, i, layout.build);
            // k runs on across pages and counts skipped samples too. With skipCount 2 and
            // sampleCount 5, only samples 3 and 4 are returned, as four values; skipCount 0 still
            // drops sample 0.
            if (k > layout.skipCount) {
                values[w++] = CalibratedPressure(s.pressure, layout.slope, layout.offset);
                // The test follows the write, so length must be at least 1; an odd length ends on
                // a pressure value.
                if (w >= length) return w;
                values[w++] = static_cast<int16_t>(static_cast<uint16_t>(s.oscillation - 2048));
                if (w >= length) return w;
            }
            ++k;
            // k is at least 1 here, so a sampleCount of 0 never matches and the page count ends
            // the loop.
            if (k == layout.sampleCount) return w;
        }
    }
    return w;
}

}  // namespace drav
