// SHA-256 (FIPS 180-4) of a byte string, and a comparison of two digests
// whose time does not depend on where they differ.
#ifndef DRAVABP_COMMON_SHA256_H
#define DRAVABP_COMMON_SHA256_H

#include <array>
#include <cstddef>
#include <cstdint>

namespace drav {

using Sha256Digest = std::array<uint8_t, 32>;

Sha256Digest Sha256(const uint8_t* data, size_t size);

// True when the 32 bytes at a and b are equal; reads all of them either way.
bool DigestsEqual(const uint8_t* a, const uint8_t* b);

}  // namespace drav

#endif
