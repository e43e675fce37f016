// A bounded ring of the recorder's stream packets between the thread that
// reads them and the coded body that decodes, filters and codes them, so
// that reading the stream goes on while a block is processed. The reading
// side fills a slot and commits it, and ends the ring with the outcome of
// the stream (1 end of the recording, -1 transfer failure); the taking side
// takes the packets in order and may close the ring when it wants no more,
// which frees a reading side waiting for room.
#ifndef HOLTERSOURCE_PACKETRING_H
#define HOLTERSOURCE_PACKETRING_H

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

#include "HolterSource/ReadDevice.h"

namespace pexolin {

class PacketRing {
public:
    // Room for slots packets (at least 1); none when the memory could not
    // be had (Ready() is false and the ring counts as closed).
    explicit PacketRing(size_t slots);
    bool Ready() const { return !m_slots.empty(); }
    PacketRing(const PacketRing&) = delete;
    PacketRing& operator=(const PacketRing&) = delete;

    // Reading side: the slot the next packet is read into, waiting while the
    // ring is full; nullptr once the ring is closed. A slot not committed is
    // handed out again.
    DevicePacket* Slot();
    // Reading side: the slot Slot() gave holds the next packet.
    void Commit();
    // Reading side: no packet follows; outcome 1 for the end of the
    // recording, -1 for a transfer failure.
    void End(int outcome);

    // Taking side: the next packet, waiting for it; nullptr when the ring
    // has ended (outcome is then the reading side's) or is closed (-1).
    const DevicePacket* Take(int& outcome);
    // Taking side: the packet Take() gave is done with; its slot is free.
    void Release();
    // Taking side: no more packets are wanted.
    void Close();

private:
    std::vector<DevicePacket> m_slots;
    std::mutex m_lock;
    std::condition_variable m_changed;
    size_t m_first = 0;   // the oldest packet committed and not released
    size_t m_count = 0;   // packets committed and not released
    int m_outcome = 0;    // 0 while packets may follow
    bool m_closed = false;
};

}  // namespace pexolin

#endif
