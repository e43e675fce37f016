// The sample coder of the coded data format: quantisation, second
// differences and their prefix code, kept in chunks until the trailer.
#include "HolterSource/SampleCoder.h"

#include <cstring>
#include <new>

namespace pexolin {

namespace {

constexpr uint32_t kEightOnes = 0xFF;

struct ShortCode {
    uint16_t bits;
    uint8_t length;
};

// The code of |d| = k below 9: k one bits (at most 8), a 0 and, for k of
// 1 or more, the sign (1 for negative).
constexpr ShortCode ShortCodeOf(int d) {
    int k = d < 0 ? -d : d;
    if (k == 0) return ShortCode{0, 1};
    uint32_t ones = (1u << k) - 1u;
    return ShortCode{static_cast<uint16_t>((ones << 2) | (d < 0 ? 1u : 0u)), static_cast<uint8_t>(k + 2)};
}

constexpr ShortCode kShortCodes[17] = {
    ShortCodeOf(-8), ShortCodeOf(-7), ShortCodeOf(-6), ShortCodeOf(-5), ShortCodeOf(-4), ShortCodeOf(-3),
    ShortCodeOf(-2), ShortCodeOf(-1), ShortCodeOf(0),  ShortCodeOf(1),  ShortCodeOf(2),  ShortCodeOf(3),
    ShortCodeOf(4),  ShortCodeOf(5),  ShortCodeOf(6),  ShortCodeOf(7),  ShortCodeOf(8),
};

// The prefix code of one second difference, right-aligned, and its length:
// k one bits and a 0 for |d| = k below 8, then the sign; eight one bits and
// 0 for 8, then the sign; eight one bits, 1 0 and a byte for the rest of
// -128..127; eight one bits, 1 1 and 16 bits (high byte first) for
// everything else.
inline int CodeOf(int16_t d, uint32_t& code) {
    if (static_cast<unsigned>(d + 8) <= 16u) {
        const ShortCode& c = kShortCodes[d + 8];
        code = c.bits;
        return c.length;
    }
    if (d >= -128 && d <= 127) {
        code = (kEightOnes << 10) | (2u << 8) | (static_cast<uint32_t>(d) & 0xFFu);
        return 18;
    }
    code = (kEightOnes << 18) | (3u << 16) | (static_cast<uint32_t>(d) & 0xFFFFu);
    return 26;
}

}  // namespace

CSampleCoder::CSampleCoder() {
    m_chunks.reserve(100);
    Reset();
}

CSampleCoder::~CSampleCoder() { Reset(); }

void CSampleCoder::Reset() {
    m_coded = 0;
    m_bitCount = 0;
    m_byteCount = 0;
    m_previous = 0;
    m_beforePrevious = 0;
    m_pending = 0;
    m_failed = false;
    m_cursor = nullptr;
    m_room = 0;
    m_chunks.clear();
}

// Appends a zero-filled chunk and points the cursor at its first byte.
bool CSampleCoder::NewChunk() {
    std::unique_ptr<uint8_t[]> chunk(new (std::nothrow) uint8_t[kChunkBytes]);
    if (!chunk) return false;
    std::memset(chunk.get(), 0, kChunkBytes);
    m_cursor = chunk.get();
    m_room = kChunkBytes;
    m_chunks.push_back(std::move(chunk));
    return true;
}

// Appends the low length bits of code (length at most 26). Bits gather in
// a 64-bit word and go to the stream four bytes at a time; EncodeBlock
// stores the whole bytes left over before it returns.
inline void CSampleCoder::AppendCode(uint32_t code, int length) {
    m_pending = (m_pending << length) | code;
    m_bitCount += length;
    if (m_bitCount >= 32) {
        m_bitCount -= 32;
        uint32_t word = static_cast<uint32_t>(m_pending >> m_bitCount);
        if (m_room >= 4) {
            m_cursor[0] = static_cast<uint8_t>(word >> 24);
            m_cursor[1] = static_cast<uint8_t>(word >> 16);
            m_cursor[2] = static_cast<uint8_t>(word >> 8);
            m_cursor[3] = static_cast<uint8_t>(word);
            m_cursor += 4;
            m_room -= 4;
            m_byteCount += 4;
        } else {
            for (int shift = 24; shift >= 0; shift -= 8) StoreByte(static_cast<uint8_t>(word >> shift));
        }
        m_pending &= (uint64_t{1} << m_bitCount) - 1;
    }
}

// Stores one complete byte at the end of the stream.
void CSampleCoder::StoreByte(uint8_t byte) {
    if (m_room == 0 && !NewChunk()) {
        m_failed = true;
        return;
    }
    *m_cursor++ = byte;
    --m_room;
    ++m_byteCount;
}

// Stores the whole bytes among the gathered bits, leaving fewer than 8.
void CSampleCoder::StoreWholeBytes() {
    while (m_bitCount >= 8 && !m_failed) {
        m_bitCount -= 8;
        StoreByte(static_cast<uint8_t>(m_pending >> m_bitCount));
    }
    m_pending &= (uint64_t{1} << m_bitCount) - 1;
}

inline void CSampleCoder::EncodeValue(int16_t q) {
    int16_t d = q;
    if (m_coded >= 2)
        d = static_cast<int16_t>(static_cast<uint16_t>(q - 2 * m_previous + m_beforePrevious));
    else
        ++m_coded;
    uint32_t code;
    int length = CodeOf(d, code);
    AppendCode(code, length);
    m_beforePrevious = m_previous;
    m_previous = q;
}

bool CSampleCoder::EncodeBlock(int first, const int16_t* values, int end, int stride, bool last) {
    if (m_failed) return false;
    if (stride < 1) stride = 1;
    for (int i = first; i < end && !m_failed; i += stride) EncodeValue(Quantise(values[i]));
    StoreWholeBytes();
    if (last && m_bitCount != 0 && !m_failed) {
        // The partly filled last byte belongs to the stream, its low bits 0.
        AppendCode(0, 8 - m_bitCount);
        StoreWholeBytes();
    }
    return !m_failed;
}

uint8_t CSampleCoder::ByteAt(int32_t p) const {
    if (p < 0) return 0;
    std::size_t chunk = static_cast<std::size_t>(p / kChunkBytes);
    if (chunk >= m_chunks.size()) return 0;
    return m_chunks[chunk][p % kChunkBytes];
}

int32_t CSampleCoder::WriteChunks(std::FILE* file) const {
    int32_t left = m_byteCount;
    for (size_t c = 0; c < m_chunks.size() && left > 0; ++c) {
        std::size_t piece = static_cast<std::size_t>(left < kChunkBytes ? left : kChunkBytes);
        if (std::fwrite(m_chunks[c].get(), 1, piece, file) != piece) return -1;
        left -= static_cast<int32_t>(piece);
    }
    return m_byteCount;
}

}  // namespace pexolin
