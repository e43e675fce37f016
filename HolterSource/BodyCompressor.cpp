// The bzip2 body writer with its compressing workers.
#include "HolterSource/BodyCompressor.h"

#include <algorithm>
#include <new>
#include <system_error>

namespace pexolin {

namespace {

// Each block in flight holds its run-coded input (900 KB) and its
// compressed form (about as much at worst): 32 of them stay below 64 MB.
constexpr size_t kMaxBlocksInFlight = 32;

}  // namespace

int BodyCompressor::DefaultWorkers() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? static_cast<int>(std::min(cores, 64u)) : 1;
}

BodyCompressor::BodyCompressor(FILE* file, int workers)
    : m_file(file),
      m_workerCount(workers > 0 ? static_cast<size_t>(workers) : 1),
      m_joiner(file, &m_digest),
      m_packets(PacketSlots),
      m_lengths(PacketSlots) {
    const size_t blocks = std::min(2 * m_workerCount + 2, kMaxBlocksInFlight);
    for (size_t i = 0; i < blocks; ++i) {
        m_blocks.emplace_back(new Block);
        m_free.push_back(m_blocks.back().get());
    }
}

BodyCompressor::~BodyCompressor() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        FailLocked();
    }
    if (m_splitting.joinable()) m_splitting.join();
    StopWorkers();
}

// Marks the stream failed and wakes every waiting thread; m_lock is held.
void BodyCompressor::FailLocked() {
    m_failed = true;
    m_changed.notify_all();
    m_packetsChanged.notify_all();
}

bool BodyCompressor::Start() {
    if (m_file == nullptr || m_started) return false;
    m_started = true;
    m_joiner.Begin();
    try {
        m_splitting = std::thread(&BodyCompressor::Split, this);
        for (size_t i = 0; i < m_workerCount; ++i) m_workers.emplace_back(&BodyCompressor::Work, this);
    } catch (const std::system_error&) {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            FailLocked();
        }
        if (m_splitting.joinable()) m_splitting.join();
        StopWorkers();
        return false;
    }
    return true;
}

BodyCompressor::PacketBuffer* BodyCompressor::Slot() {
    std::unique_lock<std::mutex> guard(m_lock);
    m_packetsChanged.wait(guard, [&] { return m_failed || m_inputEnded || m_packetsQueued < m_packets.size(); });
    if (!m_started || m_failed || m_inputEnded) return nullptr;
    return &m_packets[m_packetHead];
}

bool BodyCompressor::Commit(size_t bytes) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_started || m_failed || m_inputEnded || m_packetsQueued >= m_packets.size()) return false;
        m_lengths[m_packetHead] = std::min(bytes, SlotBytes);
        m_packetHead = (m_packetHead + 1) % m_packets.size();
        ++m_packetsQueued;
    }
    m_packetsChanged.notify_all();
    return true;
}

// The cutting thread: cuts the queued packets into blocks, in order, until
// the input ends; the open run then makes the last block (after a block
// that filled on the last byte, it is that byte's alone).
void BodyCompressor::Split() {
    std::unique_lock<std::mutex> guard(m_lock);
    for (;;) {
        m_packetsChanged.wait(guard, [&] { return m_failed || m_inputEnded || m_packetsQueued > 0; });
        if (m_failed) return;
        if (m_packetsQueued == 0) break;
        const size_t index = (m_packetHead + m_packets.size() - m_packetsQueued) % m_packets.size();
        const size_t length = m_lengths[index];
        guard.unlock();
        const bool ok = SplitPacket(m_packets[index].data(), length);
        guard.lock();
        --m_packetsQueued;
        m_packetsChanged.notify_all();
        if (!ok) return;
    }
    guard.unlock();
    if (m_splitter.HasOpenRun() && (m_filling != nullptr || TakeFreeBlock())) {
        m_splitter.Finish(m_filling->input);
        QueueFilling();
    }
}

// Cuts one packet's bytes into the blocks; false once compressing failed.
bool BodyCompressor::SplitPacket(const uint8_t* bytes, size_t count) {
    while (count > 0) {
        if (m_filling == nullptr && !TakeFreeBlock()) return false;
        const size_t taken = m_splitter.Feed(bytes, count, m_filling->input);
        bytes += taken;
        count -= taken;
        // The library closes a full block at once, even after the last byte.
        if (m_splitter.Full(m_filling->input)) QueueFilling();
    }
    return true;
}

// Takes a free block for the input to come, waiting while every block is in
// flight; false once compressing failed.
bool BodyCompressor::TakeFreeBlock() {
    std::unique_lock<std::mutex> guard(m_lock);
    m_changed.wait(guard, [&] { return m_failed || !m_free.empty(); });
    if (m_failed) return false;
    Block* block = m_free.back();
    try {
        // A block's room is made when it is first used.
        if (block->input.runs.size() < bzip2::kBlockRoom) block->input.runs.resize(bzip2::kBlockRoom);
    } catch (const std::bad_alloc&) {
        FailLocked();
        return false;
    }
    m_free.pop_back();
    block->input.size = 0;
    m_filling = block;
    return true;
}

// Hands the block being filled to the workers.
void BodyCompressor::QueueFilling() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_filling->sequence = m_nextSequence++;
        m_queued.push_back(m_filling);
    }
    m_filling = nullptr;
    m_changed.notify_all();
}

// A worker: compresses the queued blocks until the stream is closed and
// none is left, or compressing failed.
void BodyCompressor::Work() {
    std::unique_lock<std::mutex> guard(m_lock);
    for (;;) {
        m_changed.wait(guard, [&] { return m_failed || m_closing || !m_queued.empty(); });
        if (m_failed || m_queued.empty()) return;
        Block* block = m_queued.front();
        m_queued.pop_front();
        guard.unlock();
        bool ok = false;
        try {
            ok = bzip2::CompressBlock(block->input, block->output);
        } catch (const std::bad_alloc&) {
            ok = false;
        }
        guard.lock();
        if (!ok) {
            FailLocked();
            return;
        }
        m_compressed[block->sequence] = block;
        WriteInOrder(guard);
    }
}

// Joins the compressed blocks that are next in order to the stream. One
// worker at a time does it; a block finished meanwhile is taken by the
// worker already writing.
void BodyCompressor::WriteInOrder(std::unique_lock<std::mutex>& guard) {
    if (m_writing) return;
    m_writing = true;
    for (;;) {
        auto next = m_compressed.find(m_nextToWrite);
        if (m_failed || next == m_compressed.end()) break;
        Block* block = next->second;
        m_compressed.erase(next);
        guard.unlock();
        const bool ok = m_joiner.Append(block->output);
        guard.lock();
        ++m_nextToWrite;
        m_free.push_back(block);
        if (!ok) FailLocked();
        m_changed.notify_all();
    }
    m_writing = false;
}

void BodyCompressor::StopWorkers() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_closing = true;
    }
    m_changed.notify_all();
    for (std::thread& worker : m_workers) worker.join();
    m_workers.clear();
}

bool BodyCompressor::Finish() {
    if (!m_started) return false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_inputEnded = true;
    }
    m_packetsChanged.notify_all();
    if (m_splitting.joinable()) m_splitting.join();
    bool failed;
    {
        std::unique_lock<std::mutex> guard(m_lock);
        m_closing = true;
        m_changed.notify_all();
        m_changed.wait(guard, [&] { return m_failed || m_nextToWrite == m_nextSequence; });
        failed = m_failed;
    }
    StopWorkers();
    if (failed) return false;
    const bool ok = m_joiner.End() && std::fflush(m_file) == 0 && std::ferror(m_file) == 0;
    if (!ok) {
        std::lock_guard<std::mutex> guard(m_lock);
        FailLocked();
        return false;
    }
    m_digest.finalize();
    m_finished = true;
    return true;
}

std::unique_ptr<uint8_t[]> BodyCompressor::StreamDigest() const {
    return m_finished ? m_digest.raw_digest() : nullptr;
}

}  // namespace pexolin
