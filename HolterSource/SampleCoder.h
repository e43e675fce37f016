// One output channel of the coded data format as a bit stream in memory:
// every sample is quantised to a fifth, the second difference of the
// quantised values is taken, and each difference is written with a short
// prefix code, most significant bit first. The stream grows in zero-filled
// chunks and is written to the data file once, after the read's last block.
#ifndef HOLTERSOURCE_SAMPLECODER_H
#define HOLTERSOURCE_SAMPLECODER_H

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace pexolin {

class CSampleCoder {
public:
    static constexpr int32_t kChunkBytes = 0x120000;

    CSampleCoder();
    ~CSampleCoder();
    CSampleCoder(const CSampleCoder&) = delete;
    CSampleCoder& operator=(const CSampleCoder&) = delete;
    // Moving keeps the chunks (and the cursor into the last one) valid.
    CSampleCoder(CSampleCoder&&) = default;
    CSampleCoder& operator=(CSampleCoder&&) = default;

    // Back to an empty stream, every chunk released.
    void Reset();

    // Codes values[first], values[first + stride], ... below end. The last
    // flag belongs to the read's last block: the partly filled last byte
    // then counts. A channel's first call may hold fewer than two values; the
    // first two values are coded raw wherever they fall. False when a chunk
    // could not be allocated; the stream is then incomplete and stays so.
    bool EncodeBlock(int first, const int16_t* values, int end, int stride, bool last);

    // Writes the stream's bytes and gives their count, or -1 when the file
    // did not take them all.
    int32_t WriteChunks(std::FILE* file) const;

    int32_t ByteCount() const { return m_byteCount; }
    int BitPosition() const { return m_bitCount; }
    bool Failed() const { return m_failed; }
    // Stream byte p (0 for a byte not yet reached); for tests and the writer.
    uint8_t ByteAt(int32_t p) const;
    std::size_t ChunkCount() const { return m_chunks.size(); }

    // The quantisation to a fifth: non-negative values round to the nearest
    // multiple of five, negative values are truncated toward zero.
    static int16_t Quantise(int16_t v) {
        int q = v / 5;
        if (v - 5 * q >= 3) ++q;
        return static_cast<int16_t>(q);
    }

private:
    void EncodeValue(int16_t q);
    void AppendCode(uint32_t code, int length);
    void StoreByte(uint8_t byte);
    void StoreWholeBytes();
    bool NewChunk();

    int m_coded = 0;         // values coded so far, counted up to 2
    int m_bitCount = 0;      // bits gathered in m_pending; 0 to 7 between calls
    int32_t m_byteCount = 0; // complete bytes so far
    int16_t m_previous = 0;
    int16_t m_beforePrevious = 0;
    uint64_t m_pending = 0;  // bits not yet stored, right-aligned
    bool m_failed = false;
    uint8_t* m_cursor = nullptr;  // next byte in the current chunk
    int32_t m_room = 0;           // bytes left in the current chunk
    std::vector<std::unique_ptr<uint8_t[]>> m_chunks;
};

}  // namespace pexolin

#endif
