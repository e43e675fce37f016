// The ring of stream packets between the reading thread and the coded body.
#include "HolterSource/PacketRing.h"

#include <new>

namespace pexolin {

PacketRing::PacketRing(size_t slots) {
    try {
        m_slots.resize(slots > 0 ? slots : 1);
    } catch (const std::bad_alloc&) {
        // Closed from the start, so Slot and Take return nullptr before they index the empty
        // vector or divide by its size of zero.
        m_closed = true;
    }
}

DevicePacket* PacketRing::Slot() {
    std::unique_lock<std::mutex> guard(m_lock);
    m_changed.wait(guard, [&] { return m_closed || m_count < m_slots.size(); });
    if (m_closed) return nullptr;
    // The next free slot lies just past the committed ones: first 3, count 2 and 4 slots give slot
    // 1. Take cannot reach it until Commit counts it, so it is filled without the lock.
    return &m_slots[(m_first + m_count) % m_slots.size()];
}

void PacketRing::Commit() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_closed || m_count >= m_slots.size()) return;
        ++m_count;
    }
    m_changed.notify_all();
}

void PacketRing::End(int outcome) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_outcome = outcome == 1 ? 1 : -1;
    }
    m_changed.notify_all();
}

const DevicePacket* PacketRing::Take(int& outcome) {
    std::unique_lock<std::mutex> guard(m_lock);
    m_changed.wait(guard, [&] { return m_closed || m_count > 0 || m_outcome != 0; });
    // Closing wins over packets still held.
    if (m_closed) {
        outcome = -1;
        return nullptr;
    }
    // The outcome is given only once the ring is empty, so packets committed before End are still
    // taken first.
    if (m_count == 0) {
        outcome = m_outcome;
        return nullptr;
    }
    return &m_slots[m_first];
}

void PacketRing::Release() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_count == 0) return;
        m_first = (m_first + 1) % m_slots.size();
        // The freed slot may wake a waiting Slot.
        --m_count;
    }
    m_changed.notify_all();
}

void PacketRing::Close() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_closed = true;
    }
    m_changed.notify_all();
}

}  // namespace pexolin
