// Check words and sample decoding of pressure pages.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dravabp/common/Bytes.h"
#include "dravabp/device/PageDecoder.h"

using namespace drav;

namespace {

// Pages filled sample by sample in either format.
struct Pages {
    Pages(int count, uint16_t build) : build(build), bytes(count * kPageSize, 0) {}

    void Set(int sample, uint16_t pressure, uint16_t oscillation) {
        const int perPage = SamplesPerPage(build);
        uint8_t* page = bytes.data() + (sample / perPage) * kPageSize;
        const int i = sample % perPage;
        if (build > kPackedSampleBuild) {
            page[3 * i] = static_cast<uint8_t>(pressure);
            page[3 * i + 1] = static_cast<uint8_t>(((pressure >> 8) & 0x0F) | ((oscillation >> 4) & 0xF0));
            page[3 * i + 2] = static_cast<uint8_t>(oscillation);
        } else {
            PutU16(page + 4 * i, pressure);
            PutU16(page + 4 * i + 2, oscillation);
        }
    }
    // Sample i gets pressure raw i * 10 (mmHg i with slope 1, offset 0) and
    // oscillation 2048 + i.
    void FillCounting() {
        const int total = static_cast<int>(bytes.size() / kPageSize) * SamplesPerPage(build);
        for (int i = 0; i < total; ++i) Set(i, static_cast<uint16_t>(i * 10 % 3000), static_cast<uint16_t>(2048 + i));
    }
    std::vector<int16_t> Decode(uint16_t sampleCount, uint16_t skip, int length, float slope = 1.0f,
                                float offset = 0.0f) const {
        std::vector<int16_t> out(length + 4, 0x5555);
        PageLayout layout{build, sampleCount, skip, slope, offset};
        int n = DecodePages(bytes.data(), static_cast<int>(bytes.size() / kPageSize), layout, out.data(), length);
        EXPECT_EQ(out[n], 0x5555) << "wrote past the count it returned";
        out.resize(n);
        return out;
    }

    uint16_t build;
    std::vector<uint8_t> bytes;
};

}  // namespace

TEST(PageCheckWord, SumsWithOddWords) {
    uint8_t page[kPageSize] = {0};
    for (int i = 0; i < 127; ++i) PutU16(page + 2 * i, 2);
    EXPECT_EQ(PageCheckWord(page), 254);
    for (int i = 0; i < 127; ++i) PutU16(page + 2 * i, 1);
    EXPECT_EQ(PageCheckWord(page), 0);
    // Both sums wrap at 16 bits: 127 * 0xFFFF and its odd part cancel.
    for (int i = 0; i < 127; ++i) PutU16(page + 2 * i, 0xFFFF);
    EXPECT_EQ(PageCheckWord(page), 0);
    PutU16(page, 3);
    PutU16(page + 2, 4);
    for (int i = 2; i < 127; ++i) PutU16(page + 2 * i, 0);
    EXPECT_EQ(PageCheckWord(page), (7 ^ 3));
    PutU16(page + 254, 7 ^ 3);
    EXPECT_TRUE(PageCheckWordMatches(page));
    page[255] ^= 1;
    EXPECT_FALSE(PageCheckWordMatches(page));
}

TEST(PageDecoder, SamplesPerPageByBuild) {
    struct Case { uint16_t build; int perPage; };
    for (const Case& c : {Case{0, 63}, Case{277, 63}, Case{1030, 63}, Case{1031, 84}, Case{0xFFFF, 84}}) {
        EXPECT_EQ(SamplesPerPage(c.build), c.perPage) << c.build;
        Pages pages(1, c.build);
        pages.FillCounting();
        // Skip 0 drops sample 0; a sample count of 0 decodes every sample of every page.
        EXPECT_EQ(pages.Decode(0, 0, 1000).size(), static_cast<size_t>((c.perPage - 1) * 2)) << c.build;
    }
}

TEST(PageDecoder, ReadsBothSampleFormats) {
    uint8_t packed[kPageSize] = {0x34, 0xA2, 0x56};
    RawSample s = ReadRawSample(packed, 0, 1031);
    EXPECT_EQ(s.pressure, 0x234);
    EXPECT_EQ(s.oscillation, 0xA56);
    uint8_t words[kPageSize] = {0x34, 0xA2, 0x56, 0x78};
    s = ReadRawSample(words, 0, 1030);
    EXPECT_EQ(s.pressure, 0xA234);
    EXPECT_EQ(s.oscillation, 0x7856);
}

TEST(PageDecoder, SkipCountAndSampleCount) {
    Pages pages(2, 1031);
    pages.FillCounting();
    // Skip 0: the first pair is sample 1.
    std::vector<int16_t> v = pages.Decode(0, 0, 4);
    EXPECT_EQ(v, (std::vector<int16_t>{1, 1, 2, 2}));
    // Skip 3: samples 0 to 3 are not returned.
    v = pages.Decode(0, 3, 2);
    EXPECT_EQ(v, (std::vector<int16_t>{4, 4}));
    // Sample count 10 stops after sample 9, within the first page.
    v = pages.Decode(10, 0, 1000);
    ASSERT_EQ(v.size(), 18u);
    EXPECT_EQ(v[16], 9);
    // A sample count reaching into the second page continues across pages.
    v = pages.Decode(90, 0, 1000);
    ASSERT_EQ(v.size(), 178u);
    EXPECT_EQ(v[176], 89);
    EXPECT_EQ(v[177], 89);
    // An odd length ends with a pressure without its oscillation.
    v = pages.Decode(0, 0, 5);
    EXPECT_EQ(v, (std::vector<int16_t>{1, 1, 2, 2, 3}));
    // A skip count at or beyond the sample count writes nothing.
    EXPECT_TRUE(pages.Decode(5, 5, 100).empty());
}

TEST(PageDecoder, OscillationIsRawMinus2048) {
    Pages pages(1, 1030);
    pages.Set(1, 0, 0);
    pages.Set(2, 0, 0xFFFF);
    pages.Set(3, 0, 2048);
    std::vector<int16_t> v = pages.Decode(4, 0, 100);
    EXPECT_EQ(v, (std::vector<int16_t>{0, -2048, 0, -2049, 0, 0}));
}

TEST(PageDecoder, PressureBoundaries) {
    struct Case { uint16_t raw; float slope; float offset; int16_t mmHg; };
    const Case cases[] = {
        {3009, 1.0f, 0.0f, 300},          // 300.9
        {3010, 1.0f, 0.0f, 0},            // 301.0
        {6016, 0.5f, 1.0f, 300},          // 300.9
        {6018, 0.5f, 1.0f, 0},            // 301.0
        {0, 1.0f, -5.0f, 0},              // -0.5
        {0, 2.0f, -15.0f, 0},             // -1.5
        {10, 1.0f, -0.5f, 0},             // 0.95
        {20, 1.0f, -5.0f, 1},             // 1.5
        {1000, 1.02685f, -186.98f, 83},   // the default calibration
        {0xFFFF, 1.0f, 0.0f, 0},          // far above the range
        {100, -1.0f, 0.0f, 0},            // negative slope, below the range
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CalibratedPressure(c.raw, c.slope, c.offset), c.mmHg) << c.raw << " " << c.slope << " " << c.offset;
        Pages pages(1, 1030);
        pages.Set(1, c.raw, 2048);
        EXPECT_EQ(pages.Decode(2, 0, 1, c.slope, c.offset), (std::vector<int16_t>{c.mmHg}));
    }
}
