// The pieces of one standard bzip2 stream (block size 9, work factor 30)
// made block by block, so that the blocks can be compressed apart and
// joined again into the very stream the bzip2 library writes in one pass.
//
// BlockSplitter cuts the input where the library closes its blocks. The
// library's first stage codes runs of 4 to 255 equal bytes as four bytes and
// a count, and closes a block as soon as that coded form reaches
// kBlockRunBytes while input is still coming; the run that was open then
// carries over, so the byte that ended the last run of a block starts the
// next one. The splitter keeps that count and stores each block in the same
// run-coded form, so that a block takes at most kBlockRunBytes + 4 bytes
// however long its runs are.
//
// CompressBlock turns one such block into a one-block stream of the library
// and finds the block's bits inside it; StreamJoiner writes the stream
// header, the blocks' bits one after another (they are not byte-aligned)
// and the end of the stream with the CRC combined over the blocks' CRCs.
#ifndef HOLTERSOURCE_BZIP2BLOCKS_H
#define HOLTERSOURCE_BZIP2BLOCKS_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace pexolin {
class MD5;
namespace bzip2 {

constexpr int BlockSize100k = 9;
constexpr int WorkFactor = 30;
// The run-coded bytes at which the library closes a block of size 9.
constexpr size_t kBlockRunBytes = 100000 * BlockSize100k - 19;
// Room for one block in run-coded form: a run is added whole, so a block
// may pass the limit by the four bytes a run adds beyond its first.
constexpr size_t kBlockRoom = kBlockRunBytes + 4;

// One block's input in run-coded form.
struct BlockInput {
    std::vector<uint8_t> runs;  // kBlockRoom bytes of room
    size_t size = 0;            // bytes used
};

class BlockSplitter {
public:
    // Adds input to the block until it fills or the input ends; gives the
    // bytes taken. When Full() the block is done and the rest of the input
    // goes into the next one.
    size_t Feed(const uint8_t* bytes, size_t count, BlockInput& block);
    bool Full(const BlockInput& block) const { return block.size >= kBlockRunBytes; }
    // True while a run is open (the input did not end with a closed block).
    bool HasOpenRun() const { return m_runLength > 0; }
    // The end of the input: the open run goes into the block, the last one.
    void Finish(BlockInput& block);

private:
    int m_runByte = -1;
    int m_runLength = 0;
};

// One block compressed: a one-block stream of the library, whose bits from
// bitBegin on (bitCount of them, most significant bit first) are the block.
struct CompressedBlock {
    std::vector<uint8_t> stream;
    size_t streamBytes = 0;
    uint64_t bitBegin = 0;
    uint64_t bitCount = 0;
    uint32_t crc = 0;  // the block's CRC, as its header holds it
};

// Compresses the block (run-coded, not empty) with the library; false when
// the library fails or its stream is not the one block expected.
bool CompressBlock(const BlockInput& block, CompressedBlock& out);

// Writes the joined stream to a file, in order: Begin, the blocks, End.
// Every byte the file takes is also added to the digest, when one is given.
class StreamJoiner {
public:
    StreamJoiner(std::FILE* file, MD5* digest) : m_file(file), m_digest(digest) {}
    // Starts the stream with its header (written with what follows).
    void Begin();
    // The block's bits after those written before; false on a write failure.
    bool Append(const CompressedBlock& block);
    // The end-of-stream mark, the combined CRC and the padding of the last
    // byte; false on a write failure.
    bool End();

private:
    void PutBits(uint64_t value, int count);
    bool Flush();

    std::FILE* m_file;
    MD5* m_digest;
    std::vector<uint8_t> m_out;  // bytes not yet written
    uint8_t m_partial = 0;       // the first m_partialBits bits of the next byte
    int m_partialBits = 0;
    uint32_t m_combinedCrc = 0;
};

}  // namespace bzip2
}  // namespace pexolin

#endif
