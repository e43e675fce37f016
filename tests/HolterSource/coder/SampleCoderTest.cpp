// The sample coder: what a decoder written from the format reads back, the
// independence of the bytes from the block split, the chunk boundary and
// the code lengths and rounding the format fixes.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "HolterSource/SampleCoder.h"
#include "HolterSource/support/CodedStream.h"

using pexolin::CSampleCoder;

namespace {

// Feeds values to the sample coder in blocks and checks the bits that come out, by count, by byte
// and through a separate decoder. The coder divides each value by five, codes the first two
// results raw and the rest as second differences, so it must carry the two latest values and the
// unfinished byte from one EncodeBlock call to the next. The call flagged as last ends the stream,
// and only then does ByteCount include a partly filled byte. Bytes are therefore collected after
// that call.
std::vector<uint8_t> StreamBytes(const CSampleCoder& coder) {
    std::vector<uint8_t> bytes;
    for (int32_t p = 0; p < coder.ByteCount(); ++p) bytes.push_back(coder.ByteAt(p));
    return bytes;
}

// Codes one channel in blocks of the given sizes (the rest in a last block).
std::vector<uint8_t> CodeInBlocks(const std::vector<int16_t>& values, const std::vector<int>& splits) {
    CSampleCoder coder;
    int start = 0;
    for (int size : splits) {
        // A size beyond the remaining values takes just those. For 5000 values the split {17, 1,
        // 2, 9999} ends at 17, 18, 20 and 5000.
        int end = std::min<int>(start + size, static_cast<int>(values.size()));
        EXPECT_TRUE(coder.EncodeBlock(0, values.data() + start, end - start, 1, false));
        start = end;
    }
    // This call is made even when no values are left, because its flag is what completes the
    // stream.
    EXPECT_TRUE(coder.EncodeBlock(0, values.data() + start, static_cast<int>(values.size()) - start, 1, true));
    return StreamBytes(coder);
}

std::vector<int16_t> Quantised(const std::vector<int16_t>& values) {
    std::vector<int16_t> q;
    // The expectation comes from the test support's own rounding, not from CSampleCoder::Quantise,
    // so an error in the coder can't hide in both sides.
    for (int16_t v : values) q.push_back(ecgtest::QuantiseFifth(v));
    return q;
}

struct SignalCase {
    const char* name;
    std::vector<int16_t> values;
};

std::vector<SignalCase> Signals() {
    // The fixed seed repeats the same signals on each run, so a failure can be reproduced.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> any(-32768, 32767);
    std::vector<int16_t> random(20000), constant(5000, 1234), alternating(6000), step(8000), small(20000);
    for (auto& v : random) v = static_cast<int16_t>(any(rng));
    // These quantise to 6000 and -6000, whose second differences reach 24000. Even the full range
    // gives at most 4 * 6553 = 26212, which still fits 16 bits.
    for (size_t i = 0; i < alternating.size(); ++i) alternating[i] = i % 2 ? -30000 : 30000;
    for (size_t i = 0; i < step.size(); ++i) step[i] = i < 4000 ? -32768 : 32767;
    std::normal_distribution<double> ecg(0, 40);
    int16_t level = 0;
    // Each value builds on the one before, giving mostly small differences and so the shorter
    // codes. The clamp keeps the sum inside int16_t.
    for (auto& v : small) v = level = static_cast<int16_t>(std::clamp<double>(level + ecg(rng), -30000, 30000));
    return {{"random", random}, {"constant", constant}, {"alternating", alternating},
            {"step", step},     {"random walk", small}};
}

}  // namespace

TEST(SampleCoder, DecodeGivesTheQuantisedInput) {
    for (const SignalCase& s : Signals()) {
        SCOPED_TRACE(s.name);
        std::vector<uint8_t> bytes = CodeInBlocks(s.values, {});
        std::vector<int16_t> decoded;
        ASSERT_TRUE(ecgtest::DecodeChannel(bytes.data(), bytes.size(), s.values.size(), decoded));
        EXPECT_EQ(decoded, Quantised(s.values));
    }
}

TEST(SampleCoder, AnySplitIntoBlocksGivesTheSameBytes) {
    // The short first blocks end before or just after the two raw values, where the coder has too
    // little history for a second difference and must take it up in the next call.
    const std::vector<std::vector<int>> splits = {{1}, {1, 1, 1}, {2}, {3, 7, 1000}, {4999}, {17, 1, 2, 9999}};
    for (const SignalCase& s : Signals()) {
        SCOPED_TRACE(s.name);
        std::vector<uint8_t> whole = CodeInBlocks(s.values, {});
        for (const auto& split : splits) EXPECT_EQ(CodeInBlocks(s.values, split), whole);
    }
}

TEST(SampleCoder, FirstBlockWithOneValueCodesOnlyThatValue) {
    CSampleCoder coder;
    const int16_t first[] = {50};
    ASSERT_TRUE(coder.EncodeBlock(0, first, 1, 1, false));
    // 50 quantises to 10: eight ones, 1 0 and the byte 10.
    EXPECT_EQ(coder.ByteCount() * 8 + coder.BitPosition(), 18);
    // With 10 from the first block, these quantise to 11, 13 and 16. The 11 is the second raw
    // value; then 13 - 2 * 11 + 10 = 1 and 16 - 2 * 13 + 11 = 1.
    const int16_t rest[] = {55, 65, 80};
    ASSERT_TRUE(coder.EncodeBlock(0, rest, 3, 1, true));
    std::vector<uint8_t> bytes = StreamBytes(coder);
    std::vector<int16_t> decoded;
    ASSERT_TRUE(ecgtest::DecodeChannel(bytes.data(), bytes.size(), 4, decoded));
    EXPECT_EQ(decoded, (std::vector<int16_t>{10, 11, 13, 16}));
}

TEST(SampleCoder, StreamsAcrossChunkBoundaries) {
    // 26 bits per value: about 363,000 values fill a chunk.
    std::vector<int16_t> values(900000);
    for (size_t i = 0; i < values.size(); ++i) values[i] = i % 2 ? -30000 : 30000;
    CSampleCoder coder;
    for (size_t start = 0; start < values.size(); start += 100000)
        ASSERT_TRUE(coder.EncodeBlock(0, values.data() + start, 100000, 1, start + 100000 >= values.size()));
    // 900,000 values at about 363,000 a chunk fill two chunks and almost half of a third.
    EXPECT_EQ(coder.ChunkCount(), 3u);
    EXPECT_GT(coder.ByteCount(), 2 * CSampleCoder::kChunkBytes);
    std::vector<uint8_t> bytes = StreamBytes(coder);
    std::vector<int16_t> decoded;
    ASSERT_TRUE(ecgtest::DecodeChannel(bytes.data(), bytes.size(), values.size(), decoded));
    EXPECT_EQ(decoded, Quantised(values));

    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    // The chunks must reach the file without gaps: the returned count, the file position and the
    // bytes read back all have to agree with ByteAt.
    EXPECT_EQ(coder.WriteChunks(file), coder.ByteCount());
    EXPECT_EQ(std::ftell(file), coder.ByteCount());
    std::rewind(file);
    std::vector<uint8_t> written(bytes.size());
    EXPECT_EQ(std::fread(written.data(), 1, written.size(), file), written.size());
    EXPECT_EQ(written, bytes);
    std::fclose(file);
}

TEST(SampleCoder, QuantisesToAFifthRoundingOnlyNonNegativeValues) {
    const int16_t in[] = {0, 3, 5, 7, 8, -1, -4, -5, -9, 32767, -32768};
    // The results follow (v + 2) / 5 from zero up and plain truncating division below: 7 gives 9 /
    // 5 = 1, 8 gives 2, but -4 gives 0 and -9 gives -1. For 32767 the sum 32769 no longer fits
    // int16_t, so it needs a wider type.
    const int16_t out[] = {0, 1, 1, 1, 2, 0, 0, -1, -1, 6553, -6553};
    for (size_t i = 0; i < sizeof in / sizeof in[0]; ++i) {
        SCOPED_TRACE(in[i]);
        EXPECT_EQ(CSampleCoder::Quantise(in[i]), out[i]);
    }
}

TEST(SampleCoder, CodeLengthsOfSecondDifferences) {
    // After two zeros, a third value q has the second difference q.
    struct Case {
        int16_t q;
        // From 1 to 8 the length is the magnitude plus 2. Beyond that come 10 bits and the
        // difference itself, in 8 bits from -128 to 127 and in 16 outside.
        int bits;
    } cases[] = {{0, 1}, {1, 3}, {-1, 3}, {7, 9}, {-7, 9}, {8, 10}, {-8, 10}, {9, 18}, {-9, 18},
                 {127, 18}, {-128, 18}, {128, 26}, {-129, 26}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.q);
        CSampleCoder coder;
        const int16_t values[] = {0, 0, static_cast<int16_t>(c.q * 5)};
        ASSERT_TRUE(coder.EncodeBlock(0, values, 3, 1, false));
        // The block isn't flagged as last, so the open byte is counted by BitPosition alone. For 7
        // the total is 2 + 9 = 11 bits, one byte and 3 bits.
        EXPECT_EQ(coder.ByteCount() * 8 + coder.BitPosition(), 2 + c.bits);
    }
}

TEST(SampleCoder, LastByteCountsOnlyWhenPartlyFilled) {
    CSampleCoder exact;  // 0 and 0 raw (1 bit each), then six zero differences
    std::vector<int16_t> eight(8, 0);
    ASSERT_TRUE(exact.EncodeBlock(0, eight.data(), 8, 1, true));
    // Exactly eight bits were written, so the end of the stream must not add an empty second byte.
    EXPECT_EQ(exact.ByteCount(), 1);
    EXPECT_EQ(exact.ByteAt(0), 0);

    CSampleCoder partial;
    const int16_t values[] = {0, 0, 0, 5};  // 0 0 0 then 1 0 0
    ASSERT_TRUE(partial.EncodeBlock(0, values, 4, 1, true));
    EXPECT_EQ(partial.ByteCount(), 1);
    EXPECT_EQ(partial.ByteAt(0), 0x10);  // 0001 0000: the unused low bits 0

    CSampleCoder empty;
    // With a count of 0 the null pointer is not to be read, and an empty stream has no bytes at
    // all.
    ASSERT_TRUE(empty.EncodeBlock(0, nullptr, 0, 1, true));
    EXPECT_EQ(empty.ByteCount(), 0);
}

TEST(SampleCoder, InterleavedChannelsCodeTheirOwnValues) {
    std::vector<int16_t> frames = {10, -10, 20, -20, 30, -30, 40, -40};
    CSampleCoder first, second;
    // The count covers all interleaved values, not frames: 8 values in 2 channels give each coder
    // 4.
    ASSERT_TRUE(first.EncodeBlock(0, frames.data(), 8, 2, true));
    ASSERT_TRUE(second.EncodeBlock(1, frames.data(), 8, 2, true));
    std::vector<int16_t> a, b;
    std::vector<uint8_t> bytesA = StreamBytes(first), bytesB = StreamBytes(second);
    ASSERT_TRUE(ecgtest::DecodeChannel(bytesA.data(), bytesA.size(), 4, a));
    ASSERT_TRUE(ecgtest::DecodeChannel(bytesB.data(), bytesB.size(), 4, b));
    EXPECT_EQ(a, (std::vector<int16_t>{2, 4, 6, 8}));
    EXPECT_EQ(b, (std::vector<int16_t>{-2, -4, -6, -8}));
}
