// The recorder's 256-byte pressure pages: their check word and the decoding
// of their samples into pressure and oscillation values.
#ifndef DRAVABP_DEVICE_PAGEDECODER_H
#define DRAVABP_DEVICE_PAGEDECODER_H

#include <cstdint>

namespace drav {

constexpr int kPageSize = 256;

// Firmware builds above this one pack 84 three-byte samples per page;
// older ones 63 four-byte samples.
constexpr uint16_t kPackedSampleBuild = 1030;
// Firmware builds above this one carry a valid check word on every page but
// the last.
constexpr uint16_t kCheckWordBuild = 277;

// The check word a page should carry in its word 127.
uint16_t PageCheckWord(const uint8_t* page);
// True when the page's word 127 equals its computed check word.
bool PageCheckWordMatches(const uint8_t* page);

// Samples per page for a firmware build.
int SamplesPerPage(uint16_t build);

// One raw sample of a page (index below SamplesPerPage(build)).
struct RawSample {
    uint16_t pressure;
    uint16_t oscillation;
};
RawSample ReadRawSample(const uint8_t* page, int index, uint16_t build);

// Pressure in mmHg of a raw value: raw * slope + offset, over 10, truncated
// toward zero; values outside 0 to 300 give 0.
int16_t CalibratedPressure(uint16_t raw, float slope, float offset);

// What the decoding needs from the page information and system block.
struct PageLayout {
    uint16_t build;        // firmware build number
    uint16_t sampleCount;  // samples to decode; 0 decodes every sample
    uint16_t skipCount;    // samples with an index up to this one are not returned
    float slope;
    float offset;
};

// Decodes pageCount pages into pairs of pressure and oscillation (raw minus
// 2048) values; stops when length values are written. Returns the count.
int DecodePages(const uint8_t* pages, int pageCount, const PageLayout& layout, int16_t* values,
                int length);

}  // namespace drav

#endif
