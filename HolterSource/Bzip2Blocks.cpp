// Splitting, compressing and joining the blocks of a bzip2 stream.
#include "HolterSource/Bzip2Blocks.h"

#include <bzlib.h>

#include <algorithm>

#include "HolterSource/MD5.h"

namespace pexolin {
namespace bzip2 {

namespace {

constexpr uint8_t kStreamHeader[4] = {'B', 'Z', 'h', '0' + BlockSize100k};
constexpr uint64_t kBlockMagic = 0x314159265359;      // 48 bits before every block
constexpr uint64_t kEndOfStreamMagic = 0x177245385090;  // 48 bits after the last one
constexpr int kMagicBits = 48;
constexpr int kCrcBits = 32;
constexpr uint64_t kHeaderBits = 8 * sizeof kStreamHeader;
constexpr int kMaxRun = 255;   // the longest run the first stage codes at once
constexpr int kRunMark = 4;    // equal bytes after which a count follows
constexpr size_t kRawChunk = 65536;  // input handed to the library per call

// count bits (at most 64) of the bytes from bit position, most significant first.
uint64_t BitsAt(const uint8_t* bytes, uint64_t position, int count) {
    uint64_t value = 0;
    for (int i = 0; i < count; ++i, ++position)
        value = (value << 1) | ((bytes[position / 8] >> (7 - position % 8)) & 1u);
    return value;
}

// Expands a run-coded block back into the bytes it stands for, a chunk at
// a time.
class RunExpander {
public:
    explicit RunExpander(const BlockInput& block) : m_runs(block.runs.data()), m_size(block.size) {}
    bool Done() const { return m_at >= m_size; }
    // Fills up to room bytes (at least kMaxRun); gives the bytes filled.
    size_t Fill(uint8_t* out, size_t room) {
        size_t n = 0;
        while (m_at < m_size && n + kMaxRun <= room) {
            const int b = m_runs[m_at++];
            out[n++] = static_cast<uint8_t>(b);
            if (b != m_last) {
                m_last = b;
                m_equal = 1;
            } else if (++m_equal == kRunMark) {
                if (m_at >= m_size) break;  // a count is always stored with its run
                const size_t more = m_runs[m_at++];
                std::fill(out + n, out + n + more, static_cast<uint8_t>(b));
                n += more;
                m_last = -1;
                m_equal = 0;
            }
        }
        return n;
    }

private:
    const uint8_t* m_runs;
    size_t m_size;
    size_t m_at = 0;
    int m_last = -1;
    int m_equal = 0;
};

// Runs the library over the block's bytes into out.stream; false on any
// error of the library.
bool RunLibrary(const BlockInput& block, CompressedBlock& out) {
    bz_stream stream{};
    if (BZ2_bzCompressInit(&stream, BlockSize100k, 0, WorkFactor) != BZ_OK) return false;
    std::vector<uint8_t> raw(kRawChunk);
    RunExpander expander(block);
    out.streamBytes = 0;
    if (out.stream.size() < block.size + block.size / 64 + 1024) out.stream.resize(block.size + block.size / 64 + 1024);
    bool ok = true;
    for (bool finishing = false; ok && !finishing;) {
        const size_t filled = expander.Fill(raw.data(), raw.size());
        finishing = expander.Done();
        stream.next_in = reinterpret_cast<char*>(raw.data());
        stream.avail_in = static_cast<unsigned>(filled);
        const int action = finishing ? BZ_FINISH : BZ_RUN;
        for (;;) {
            if (out.streamBytes == out.stream.size()) out.stream.resize(out.stream.size() + out.stream.size() / 2);
            stream.next_out = reinterpret_cast<char*>(out.stream.data() + out.streamBytes);
            stream.avail_out = static_cast<unsigned>(out.stream.size() - out.streamBytes);
            const int result = BZ2_bzCompress(&stream, action);
            out.streamBytes = out.stream.size() - stream.avail_out;
            if (action == BZ_RUN ? result != BZ_RUN_OK : result != BZ_FINISH_OK && result != BZ_STREAM_END) {
                ok = false;
                break;
            }
            if (action == BZ_RUN ? stream.avail_in == 0 : result == BZ_STREAM_END) break;
        }
    }
    BZ2_bzCompressEnd(&stream);
    return ok;
}

// Stores a run of the first stage at out + size; gives the new size.
size_t PutRun(uint8_t* out, size_t size, int runByte, int runLength) {
    const uint8_t b = static_cast<uint8_t>(runByte);
    if (runLength < kRunMark) {
        for (int i = 0; i < runLength; ++i) out[size++] = b;
        return size;
    }
    out[size] = out[size + 1] = out[size + 2] = out[size + 3] = b;
    out[size + 4] = static_cast<uint8_t>(runLength - kRunMark);
    return size + kRunMark + 1;
}

}  // namespace

size_t BlockSplitter::Feed(const uint8_t* bytes, size_t count, BlockInput& block) {
    // The state in locals: the stores into the block may alias anything.
    uint8_t* const out = block.runs.data();
    size_t size = block.size;
    int runByte = m_runByte;
    int runLength = m_runLength;
    size_t taken = 0;
    // The library tests the block before it takes each byte.
    while (taken < count && size < kBlockRunBytes) {
        const int b = bytes[taken++];
        if (b == runByte && runLength < kMaxRun) {
            ++runLength;
            continue;
        }
        if (runLength == 1)
            out[size++] = static_cast<uint8_t>(runByte);
        else if (runLength > 1)
            size = PutRun(out, size, runByte, runLength);
        runByte = b;
        runLength = 1;
    }
    block.size = size;
    m_runByte = runByte;
    m_runLength = runLength;
    return taken;
}

void BlockSplitter::Finish(BlockInput& block) {
    if (m_runLength > 0) block.size = PutRun(block.runs.data(), block.size, m_runByte, m_runLength);
    m_runByte = -1;
    m_runLength = 0;
}

bool CompressBlock(const BlockInput& block, CompressedBlock& out) {
    if (block.size == 0 || !RunLibrary(block, out)) return false;
    // The stream is the header, this block (its magic first, then its CRC),
    // the end-of-stream magic and the stream's CRC, which for one block is
    // the block's, and up to 7 zero bits to the byte.
    const uint8_t* s = out.stream.data();
    const uint64_t headerAndBlockStart = kHeaderBits + kMagicBits + kCrcBits;
    const uint64_t totalBits = 8 * static_cast<uint64_t>(out.streamBytes);
    if (totalBits < headerAndBlockStart + kMagicBits + kCrcBits || !std::equal(s, s + 4, kStreamHeader) ||
        BitsAt(s, kHeaderBits, kMagicBits) != kBlockMagic)
        return false;
    out.crc = static_cast<uint32_t>(BitsAt(s, kHeaderBits + kMagicBits, kCrcBits));
    for (int pad = 0; pad < 8; ++pad) {
        const uint64_t end = totalBits - static_cast<uint64_t>(pad) - kMagicBits - kCrcBits;
        if (end < headerAndBlockStart) break;
        if ((pad == 0 || BitsAt(s, totalBits - pad, pad) == 0) && BitsAt(s, end, kMagicBits) == kEndOfStreamMagic &&
            BitsAt(s, end + kMagicBits, kCrcBits) == out.crc) {
            out.bitBegin = kHeaderBits;
            out.bitCount = end - kHeaderBits;
            return true;
        }
    }
    return false;
}

void StreamJoiner::Begin() {
    m_out.assign(kStreamHeader, kStreamHeader + sizeof kStreamHeader);
    m_partial = 0;
    m_partialBits = 0;
    m_combinedCrc = 0;
}

void StreamJoiner::PutBits(uint64_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
        m_partial = static_cast<uint8_t>(m_partial | (((value >> i) & 1u) << (7 - m_partialBits)));
        if (++m_partialBits == 8) {
            m_out.push_back(m_partial);
            m_partial = 0;
            m_partialBits = 0;
        }
    }
}

bool StreamJoiner::Append(const CompressedBlock& block) {
    // Blocks start on a byte of their own stream (after its header).
    const uint8_t* src = block.stream.data() + block.bitBegin / 8;
    const size_t whole = static_cast<size_t>(block.bitCount / 8);
    const int rest = static_cast<int>(block.bitCount % 8);
    const size_t at = m_out.size();
    m_out.resize(at + whole);
    uint8_t* dst = m_out.data() + at;
    if (m_partialBits == 0) {
        std::copy(src, src + whole, dst);
    } else {
        const int shift = m_partialBits;
        uint8_t partial = m_partial;
        for (size_t i = 0; i < whole; ++i) {
            dst[i] = static_cast<uint8_t>(partial | (src[i] >> shift));
            partial = static_cast<uint8_t>(src[i] << (8 - shift));
        }
        m_partial = partial;
    }
    if (rest > 0) PutBits(static_cast<uint64_t>(src[whole] >> (8 - rest)), rest);
    m_combinedCrc = ((m_combinedCrc << 1) | (m_combinedCrc >> 31)) ^ block.crc;
    return Flush();
}

bool StreamJoiner::End() {
    PutBits(kEndOfStreamMagic, kMagicBits);
    PutBits(m_combinedCrc, kCrcBits);
    if (m_partialBits > 0) {
        m_out.push_back(m_partial);
        m_partial = 0;
        m_partialBits = 0;
    }
    return Flush();
}

bool StreamJoiner::Flush() {
    if (m_out.empty()) return true;
    const bool ok = m_file != nullptr && std::fwrite(m_out.data(), 1, m_out.size(), m_file) == m_out.size() &&
                    std::ferror(m_file) == 0;
    if (ok && m_digest != nullptr) m_digest->update(m_out.data(), m_out.size());
    m_out.clear();
    return ok;
}

}  // namespace bzip2
}  // namespace pexolin
