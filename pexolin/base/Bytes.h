// Little-endian 16- and 32-bit values in byte buffers: the recorder's
// blocks, the patient record and the data file hold their numbers this way.
// Each value is read and written byte by byte, so a field needs no
// alignment. p points to at least 2 (16-bit) or 4 (32-bit) bytes.
#ifndef PEXOLIN_BASE_BYTES_H
#define PEXOLIN_BASE_BYTES_H

#include <cstdint>

namespace pexolin {

inline uint16_t GetLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

inline uint32_t GetLe32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

inline void PutLe16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

inline void PutLe32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

}  // namespace pexolin

#endif
