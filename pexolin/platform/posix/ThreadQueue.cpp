// Thread message queues on Linux: a registry of queues by id, each a
// locked list that the owning thread waits on.
#include "pexolin/platform/ThreadQueue.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

namespace pexolin {
namespace platform {

namespace {

// Lets any thread post messages to a queue by its id, while the owner blocks in Get. The registry
// maps ids to shared queues; its lock covers only the lookup, and each queue has its own lock for
// its messages and quit flag.
struct Queue {
    std::mutex lock;
    std::condition_variable arrived;
    std::deque<ThreadMessage> messages;
    bool quit = false;
};

struct Registry {
    std::mutex lock;
    uint32_t lastId = 0;
    std::map<uint32_t, std::shared_ptr<Queue>> queues;
};

Registry& TheRegistry() {
    static Registry* registry = new Registry;  // outlives every thread's queue
    return *registry;
}

// The returned shared pointer keeps the queue alive for a caller even if its owner unregisters it
// meanwhile.
std::shared_ptr<Queue> Find(uint32_t id) {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    auto it = registry.queues.find(id);
    return it == registry.queues.end() ? nullptr : it->second;
}

}  // namespace

ThreadQueue::ThreadQueue() {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    // After the counter wraps, 0 and ids still in use are skipped.
    do {
        id_ = ++registry.lastId;
    } while (id_ == 0 || registry.queues.count(id_) != 0);
    registry.queues[id_] = std::make_shared<Queue>();
}

ThreadQueue::~ThreadQueue() {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    // Later posts to this id return false.
    registry.queues.erase(id_);
}

bool ThreadQueue::Get(ThreadMessage& out) {
    std::shared_ptr<Queue> queue = Find(id_);
    if (!queue) return false;
    std::unique_lock<std::mutex> guard(queue->lock);
    // The condition also covers messages posted before the wait began, and spurious wake-ups.
    queue->arrived.wait(guard, [&] { return queue->quit || !queue->messages.empty(); });
    // Messages go before quit, so those already queued are still delivered. The quit flag stays
    // set, and Get returns false once the queue is empty.
    if (!queue->messages.empty()) {
        out = queue->messages.front();
        queue->messages.pop_front();
        return true;
    }
    return false;
}

bool PostThreadMessageTo(uint32_t queueId, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    std::shared_ptr<Queue> queue = Find(queueId);
    if (!queue) return false;
    {
        std::lock_guard<std::mutex> guard(queue->lock);
        queue->messages.push_back(ThreadMessage{message, wParam, lParam});
    }
    queue->arrived.notify_one();
    return true;
}

bool PostQuitTo(uint32_t queueId) {
    std::shared_ptr<Queue> queue = Find(queueId);
    if (!queue) return false;
    {
        std::lock_guard<std::mutex> guard(queue->lock);
        queue->quit = true;
    }
    queue->arrived.notify_one();
    return true;
}

}  // namespace platform
}  // namespace pexolin
