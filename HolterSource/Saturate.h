// Stores into the 16-bit sample format of the ECG processing. Every stage
// that narrows a wider result to a sample goes through here, so that an
// electrode pop or a rail-to-rail step clips at the rail instead of wrapping
// into a spike of the other sign.
#ifndef HOLTERSOURCE_SATURATE_H
#define HOLTERSOURCE_SATURATE_H

#include <cstdint>

namespace pexolin {

inline int16_t SaturateInt16(int64_t v) {
    if (v > INT16_MAX) return INT16_MAX;
    if (v < INT16_MIN) return INT16_MIN;
    return static_cast<int16_t>(v);
}

// A double truncated toward zero and clipped to 16 bits (NaN gives 0).
inline int16_t SaturateInt16(double v) {
    if (v >= 32767.0) return INT16_MAX;
    if (v <= -32768.0) return INT16_MIN;
    if (!(v == v)) return 0;
    return static_cast<int16_t>(static_cast<int32_t>(v));
}

// A double truncated toward zero and clipped to 32 bits (NaN gives 0).
inline int32_t SaturateInt32(double v) {
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    if (!(v == v)) return 0;
    return static_cast<int32_t>(v);
}

inline int32_t SaturateInt32(int64_t v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

}  // namespace pexolin

#endif
