// The bootloader's address space. Every command carries its address in three
// bytes, so an address or a range past 0xFFFFFF would be cut to 24 bits and
// reach another place of the recorder's memory.
#ifndef DRAVABP_BSL_BSLADDRESS_H
#define DRAVABP_BSL_BSLADDRESS_H

#include <cstdint>

namespace drav {
namespace bsl {

// One past the highest address the three address bytes reach.
constexpr uint64_t kAddressSpaceEnd = 0x1000000;

// True when the length bytes from address lie inside the address space;
// with length 0, when the address itself does.
inline bool InAddressSpace(uint32_t address, uint64_t length) {
    return address < kAddressSpaceEnd && address + length <= kAddressSpaceEnd;
}

}  // namespace bsl
}  // namespace drav

#endif
