// What the build settings of the firmware update put into the library.
#ifndef DRAVABP_FIRMWARE_BUILDINPUTS_H
#define DRAVABP_FIRMWARE_BUILDINPUTS_H

#include <cstddef>
#include <cstdint>

namespace drav {

// SHA-256 of the lower-case upgrade access code (DRAV_UPGRADE_ACCESS_CODE).
extern const uint8_t kUpgradeAccessHash[32];
// The RAM bootloader's TI-TXT text (DRAV_RAM_BSL_IMAGE); length 0 when the
// build names none.
extern const char* const kBuiltInRamBslImage;
extern const size_t kBuiltInRamBslImageLength;

}  // namespace drav

#endif
