// The test of the access code that DravABP_ReadyToUpgrade asks for. The
// library holds only the SHA-256 of the build's code in lower case.
#ifndef DRAVABP_FIRMWARE_UPGRADEACCESS_H
#define DRAVABP_FIRMWARE_UPGRADEACCESS_H

namespace drav {

// True for exactly 36 ASCII characters whose lower-case form hashes to the
// build's digest; the digests are compared in constant time. The text is
// neither kept nor printed.
bool UpgradeAccessGranted(const char* accessCode);

}  // namespace drav

#endif
