// Access code test of the upgrade command.
#include "dravabp/firmware/UpgradeAccess.h"

#include <cstdint>
#include <cstring>

#include "dravabp/common/Sha256.h"
#include "dravabp/firmware/BuildInputs.h"

namespace drav {

namespace {
const size_t kAccessCodeLength = 36;
}

bool UpgradeAccessGranted(const char* accessCode) {
    if (!accessCode) return false;
    // The extra byte takes a 37th character, so an overlong text ends the loop with n = 37 and is
    // refused without reading further.
    uint8_t folded[kAccessCodeLength + 1] = {};
    size_t n = 0;
    for (; n <= kAccessCodeLength && accessCode[n] != '\0'; ++n) {
        // Made unsigned first, since a char above 0x7F may be negative and would slip past the
        // test below.
        const uint8_t c = static_cast<uint8_t>(accessCode[n]);
        if (c >= 0x80) return false;
        folded[n] = (c >= 'A' && c <= 'Z') ? static_cast<uint8_t>(c - 'A' + 'a') : c;
    }
    if (n != kAccessCodeLength) return false;
    // Only the 36 characters are hashed, not a terminator.
    const Sha256Digest digest = Sha256(folded, kAccessCodeLength);
    std::memset(folded, 0, sizeof folded);
    return DigestsEqual(digest.data(), kUpgradeAccessHash);
}

}  // namespace drav
