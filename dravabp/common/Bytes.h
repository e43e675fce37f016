// Little-endian accessors for the recorder's byte layouts.
#ifndef DRAVABP_COMMON_BYTES_H
#define DRAVABP_COMMON_BYTES_H

#include <cstdint>
#include <cstring>

namespace drav {

// Built byte by byte, so p needs no alignment and the host's byte order does not matter: 34 12
// gives 0x1234.
inline uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline int16_t GetI16(const uint8_t* p) { return static_cast<int16_t>(GetU16(p)); }
inline uint32_t GetU32(const uint8_t* p) {
    // Each byte is widened to unsigned before its shift; as an int, a top byte of 0x80 or more
    // would be shifted into the sign bit.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline int32_t GetI32(const uint8_t* p) { return static_cast<int32_t>(GetU32(p)); }
inline float GetF32(const uint8_t* p) {
    uint32_t bits = GetU32(p);
    float value;
    // Copies the bit pattern instead of casting the pointer, which would break aliasing rules: 00
    // 00 80 3F reads as 1.0.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
inline uint64_t GetU64(const uint8_t* p) {
    return static_cast<uint64_t>(GetU32(p)) | (static_cast<uint64_t>(GetU32(p + 4)) << 32);
}

inline void PutU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutI16(uint8_t* p, int16_t v) { PutU16(p, static_cast<uint16_t>(v)); }
inline void PutU32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}
inline void PutI32(uint8_t* p, int32_t v) { PutU32(p, static_cast<uint32_t>(v)); }
inline void PutF32(uint8_t* p, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    PutU32(p, bits);
}
inline void PutU64(uint8_t* p, uint64_t v) {
    // The low half goes first, matching GetU64; the cast drops the upper 32 bits.
    PutU32(p, static_cast<uint32_t>(v));
    PutU32(p + 4, static_cast<uint32_t>(v >> 32));
}

// 8-bit sum of a byte range, as the frame checksum uses it.
inline uint8_t Sum8(const uint8_t* p, int count) {
    // Summed wide and cut to the low 8 bits at the end: FF + 02 gives 01. A count of 0 gives 0.
    unsigned sum = 0;
    for (int i = 0; i < count; ++i) sum += p[i];
    return static_cast<uint8_t>(sum);
}

}  // namespace drav

#endif
