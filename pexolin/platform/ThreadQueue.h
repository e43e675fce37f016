// Thread message queues: what a read's worker posts its progress and end to,
// and what the message thread takes them from. A queue is known by a
// non-zero id, as a thread's message queue is known by its thread id on
// Windows, so the reader can post to it without a pointer to it.
#ifndef PEXOLIN_PLATFORM_THREADQUEUE_H
#define PEXOLIN_PLATFORM_THREADQUEUE_H

#include <cstdint>

namespace pexolin {
namespace platform {

struct ThreadMessage {
    uint32_t message = 0;  // 0 never arrives except as the quit message
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
};

// The calling thread's message queue, made by the constructor and removed by
// the destructor. Make it and destroy it on the thread that takes from it.
class ThreadQueue {
public:
    ThreadQueue();
    ~ThreadQueue();
    ThreadQueue(const ThreadQueue&) = delete;
    ThreadQueue& operator=(const ThreadQueue&) = delete;

    // The id others post to (on Windows, the thread id).
    uint32_t Id() const { return id_; }
    // Blocks until a message arrives; false for the quit message.
    bool Get(ThreadMessage& out);

private:
    uint32_t id_ = 0;
};

// Queues a message for the queue of that id; false when there is no such
// queue. Never blocks and never runs code of the receiver.
bool PostThreadMessageTo(uint32_t queueId, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Queues the quit message; false when there is no such queue.
bool PostQuitTo(uint32_t queueId);

}  // namespace platform
}  // namespace pexolin

#endif
