// The bzip2 body writer with its compressing worker.
#include "HolterSource/BodyCompressor.h"

#include <bzlib.h>

namespace pexolin {

namespace {

constexpr int kBlockSize100k = 9;
constexpr int kWorkFactor = 30;

}  // namespace

// At least one slot is kept, since the ring arithmetic takes remainders by slots_.
BodyCompressor::BodyCompressor(FILE* file, int slots)
    : file_(file), slots_(slots > 0 ? static_cast<size_t>(slots) : 1) {
    ring_.resize(slots_);
    lengths_.resize(slots_);
}

BodyCompressor::~BodyCompressor() {
    if (worker_.joinable()) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            // Setting failed_ together with closing_ makes the worker leave the queued packets
            // uncompressed; closing_ alone, as in Finish, lets it work them off first. The join
            // must come before Abandon, which releases the stream the worker uses.
            failed_ = true;
            closing_ = true;
        }
        changed_.notify_all();
        worker_.join();
    }
    Abandon();
}

bool BodyCompressor::Start() {
    if (file_ == nullptr || stream_ != nullptr) return false;
    int error = BZ_OK;
    BZFILE* stream = BZ2_bzWriteOpen(&error, file_, kBlockSize100k, 0, kWorkFactor);
    if (error != BZ_OK || stream == nullptr) {
        if (stream != nullptr) BZ2_bzWriteClose64(&error, stream, 1, nullptr, nullptr, nullptr, nullptr);
        return false;
    }
    // Set before the thread starts, because the worker reads stream_ without taking the lock.
    stream_ = stream;
    worker_ = std::thread(&BodyCompressor::Run, this);
    return true;
}

BodyCompressor::PacketBuffer* BodyCompressor::Slot() {
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait(guard, [&] { return failed_ || queued_ < slots_; });
    if (failed_ || stream_ == nullptr) return nullptr;
    // head_ moves only in Commit. The caller fills this buffer without the lock, which works
    // because the worker touches only queued buffers.
    return &ring_[head_];
}

bool BodyCompressor::Commit(size_t bytes) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        // The full-ring test keeps head_ from running onto a buffer that is still queued when
        // Commit is called without waiting in Slot.
        if (failed_ || stream_ == nullptr || queued_ >= slots_) return false;
        lengths_[head_] = bytes < SlotBytes ? bytes : SlotBytes;
        head_ = (head_ + 1) % slots_;
        ++queued_;
    }
    changed_.notify_all();
    return true;
}

// The worker: compresses the committed buffers in order until closing.
void BodyCompressor::Run() {
    for (;;) {
        size_t index, length;
        {
            std::unique_lock<std::mutex> guard(lock_);
            changed_.wait(guard, [&] { return queued_ > 0 || closing_; });
            // With closing_ set the worker still comes through here for each queued buffer and
            // leaves only when none remains.
            if (failed_ || queued_ == 0) return;
            // The oldest queued buffer lies queued_ places behind head_. Adding slots_ first keeps
            // the unsigned difference from wrapping: with 256 slots, head_ 2 and 5 queued, the
            // index is 253.
            index = (head_ + slots_ - queued_) % slots_;
            length = lengths_[index];
        }
        int error = BZ_OK;
        if (length > 0)
            BZ2_bzWrite(&error, static_cast<BZFILE*>(stream_), ring_[index].data(), static_cast<int>(length));
        bool ok = error == BZ_OK && std::ferror(file_) == 0;
        {
            std::lock_guard<std::mutex> guard(lock_);
            // The buffer is given back only after compressing, so Slot cannot hand it out while
            // the library is reading it.
            --queued_;
            if (!ok) failed_ = true;
        }
        // Readers waiting in Slot wake for a free buffer as well as for a failure; without this
        // call a failed worker would leave them waiting forever.
        changed_.notify_all();
        if (!ok) return;
    }
}

bool BodyCompressor::Finish() {
    if (stream_ == nullptr) return false;
    if (worker_.joinable()) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            closing_ = true;
        }
        changed_.notify_all();
        worker_.join();
    }
    // The worker has been joined, so failed_ can be read without the lock.
    if (failed_) {
        Abandon();
        return false;
    }
    int error = BZ_OK;
    BZ2_bzWriteClose64(&error, static_cast<BZFILE*>(stream_), 0, nullptr, nullptr, nullptr, nullptr);
    // The stream pointer is still set here, so Abandon can release what the failed close left
    // behind.
    if (error != BZ_OK) {
        failed_ = true;
        Abandon();
        return false;
    }
    stream_ = nullptr;
    return std::fflush(file_) == 0 && std::ferror(file_) == 0;
}

// Releases the compressor without writing more. The library refuses to
// release a stream whose file shows an error, so the error is cleared first;
// the failure is already recorded.
void BodyCompressor::Abandon() {
    if (stream_ == nullptr) return;
    std::clearerr(file_);
    int error = BZ_OK;
    BZ2_bzWriteClose64(&error, static_cast<BZFILE*>(stream_), 1, nullptr, nullptr, nullptr, nullptr);
    stream_ = nullptr;
    failed_ = true;
}

}  // namespace pexolin
