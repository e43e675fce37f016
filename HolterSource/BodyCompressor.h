// The compressed body of a raw data file: one standard bzip2 stream (block
// size 9, work factor 30) written at the file's current position. Packets go
// into a small ring of packet buffers and a worker thread compresses them,
// so that reading the recorder's stream and compressing overlap; the whole
// recording is never held in memory. Every bzip2 result and file error is
// checked: once one fails, the compressor refuses further packets.
#ifndef HOLTERSOURCE_BODYCOMPRESSOR_H
#define HOLTERSOURCE_BODYCOMPRESSOR_H

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace pexolin {

class BodyCompressor {
public:
    static constexpr size_t SlotBytes = 2048;  // one stream packet
    static constexpr int DefaultSlots = 256;   // 512 KiB of packets in flight
    using PacketBuffer = std::array<uint8_t, SlotBytes>;

    // The file must be open for writing in binary mode; it stays the
    // caller's and is never closed here.
    explicit BodyCompressor(FILE* file, int slots = DefaultSlots);
    // Abandons an unfinished stream (nothing more is written).
    ~BodyCompressor();
    BodyCompressor(const BodyCompressor&) = delete;
    BodyCompressor& operator=(const BodyCompressor&) = delete;

    // Opens the bzip2 write stream and starts the worker; false when the
    // stream cannot be opened.
    bool Start();
    // The buffer the next packet is read into. It waits while every buffer
    // is queued; nullptr once compressing failed.
    PacketBuffer* Slot();
    // Queues the first `bytes` bytes of the buffer Slot() gave; false once
    // compressing failed. A buffer not committed is handed out again.
    bool Commit(size_t bytes);
    // Compresses what is queued and closes the stream, flushing the rest of
    // the compressed data to the file; on any failure the stream is
    // abandoned instead. True only when every byte reached the file.
    bool Finish();

private:
    void Run();
    void Abandon();

    FILE* file_;
    void* stream_ = nullptr;  // the bzip2 write stream
    std::vector<PacketBuffer> ring_;
    std::vector<size_t> lengths_;
    size_t slots_;
    size_t head_ = 0;   // next buffer handed to the reader
    size_t queued_ = 0; // buffers committed and not yet compressed
    bool closing_ = false;
    bool failed_ = false;
    std::mutex lock_;
    std::condition_variable changed_;
    std::thread worker_;
};

}  // namespace pexolin

#endif
