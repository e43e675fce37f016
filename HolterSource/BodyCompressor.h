// The compressed body of a raw data file: one standard bzip2 stream (block
// size 9, work factor 30) written at the file's current position, byte for
// byte the stream the bzip2 library writes of the same payload in one pass.
//
// The reader reads each packet into Slot() and commits it to a small ring
// of packets; a thread of the compressor cuts the payload into the
// library's blocks as it comes (Bzip2Blocks.h), the blocks are compressed
// by workers on every core, and whichever worker finishes the next block
// in order joins it to the stream in the file. Blocks in flight are bounded
// (BlockLimit, each at most about 1.8 MB), so the recording is never held
// in memory; when all are taken, the cutting waits for a worker and Slot
// waits once the ring is full. The
// stream is digested (MD5) as it is written, so that the data file's stamp
// needs no second read of the body. Every bzip2 result and file error is
// checked: once one fails, the compressor refuses further packets.
#ifndef HOLTERSOURCE_BODYCOMPRESSOR_H
#define HOLTERSOURCE_BODYCOMPRESSOR_H

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "HolterSource/Bzip2Blocks.h"
#include "HolterSource/MD5.h"

namespace pexolin {

class BodyCompressor {
public:
    static constexpr size_t SlotBytes = 2048;  // one stream packet
    static constexpr size_t PacketSlots = 256;  // 512 KiB of packets in flight
    using PacketBuffer = std::array<uint8_t, SlotBytes>;

    // One worker per core of the machine.
    static int DefaultWorkers();

    // The file must be open for writing in binary mode; it stays the
    // caller's and is never closed here. workers below 1 counts as 1.
    explicit BodyCompressor(FILE* file, int workers = DefaultWorkers());
    // Abandons an unfinished stream (nothing more is written).
    ~BodyCompressor();
    BodyCompressor(const BodyCompressor&) = delete;
    BodyCompressor& operator=(const BodyCompressor&) = delete;

    // Starts the stream and its threads; false when one cannot be started.
    bool Start();
    // The buffer the next packet is read into, waiting while every buffer
    // is queued; nullptr once compressing failed. A buffer not committed is
    // handed out again.
    PacketBuffer* Slot();
    // Queues the first `bytes` bytes of the buffer Slot() gave; false once
    // compressing failed.
    bool Commit(size_t bytes);
    // Compresses what is left and ends the stream; on any failure the
    // stream is abandoned instead. True only when every byte reached the
    // file.
    bool Finish();
    // The MD5 of every byte of the stream, once Finish succeeded; null
    // before and after a failure.
    std::unique_ptr<uint8_t[]> StreamDigest() const;

    // Blocks in flight at most: 2 per worker and 2 more, at most 32.
    size_t BlockLimit() const { return m_blocks.size(); }

private:
    struct Block {
        uint64_t sequence = 0;
        bzip2::BlockInput input;
        bzip2::CompressedBlock output;
    };

    bool TakeFreeBlock();
    void QueueFilling();
    void Split();
    bool SplitPacket(const uint8_t* bytes, size_t count);
    void FailLocked();
    void Work();
    void WriteInOrder(std::unique_lock<std::mutex>& guard);
    void StopWorkers();

    FILE* m_file;
    size_t m_workerCount;
    bzip2::BlockSplitter m_splitter;  // the cutting thread's
    MD5 m_digest;                     // fed by the joiner
    bzip2::StreamJoiner m_joiner;     // the writing worker's
    Block* m_filling = nullptr;       // the cutting thread's

    std::vector<std::unique_ptr<Block>> m_blocks;
    std::mutex m_lock;
    std::condition_variable m_changed;         // blocks queued, compressed, written or freed
    std::condition_variable m_packetsChanged;  // packets queued or cut
    std::vector<PacketBuffer> m_packets;
    std::vector<size_t> m_lengths;
    size_t m_packetHead = 0;     // the next buffer handed to the reader
    size_t m_packetsQueued = 0;  // committed and not yet cut
    bool m_inputEnded = false;   // Finish was called
    std::vector<Block*> m_free;
    std::deque<Block*> m_queued;               // to compress, in order
    std::map<uint64_t, Block*> m_compressed;   // waiting for their turn in the file
    uint64_t m_nextSequence = 0;  // the next block queued
    uint64_t m_nextToWrite = 0;   // the next block joined to the stream
    bool m_writing = false;       // a worker is joining blocks
    bool m_started = false;
    bool m_finished = false;  // Finish succeeded
    bool m_closing = false;
    bool m_failed = false;
    std::thread m_splitting;
    std::vector<std::thread> m_workers;
};

}  // namespace pexolin

#endif
