// The 16-bit CRC the MSP430 bootloader forms over memory: CRC-16/CCITT-FALSE
// (polynomial 0x1021, most significant bit first, no final XOR) when started
// at 0xFFFF.
#ifndef DRAVABP_COMMON_CRC16_H
#define DRAVABP_COMMON_CRC16_H

#include <cstddef>
#include <cstdint>

namespace drav {

class Crc16 {
public:
    void Reset(uint16_t start) { m_register = start; }
    void Update(uint8_t byte) {
        uint32_t x = ((m_register >> 8) ^ byte) & 0xFFu;
        x ^= x >> 4;
        m_register = static_cast<uint16_t>((m_register << 8) ^ (x << 12) ^ (x << 5) ^ x);
    }
    uint16_t Value() const { return m_register; }

    // The CRC of size bytes started at 0xFFFF.
    static uint16_t Of(const uint8_t* data, size_t size) {
        Crc16 crc;
        crc.Reset(0xFFFF);
        for (size_t i = 0; i < size; ++i) crc.Update(data[i]);
        return crc.Value();
    }

private:
    uint16_t m_register = 0;
};

}  // namespace drav

#endif
