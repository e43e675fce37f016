// The information block of a data file (bytes 8 to 663): a 656-byte record
// in the layout of DeviceInfoRecord, built from the data-import dialog's
// fields and encrypted as 164 little-endian 32-bit words with XXTEA
// (Corrected Block TEA, as published: delta 0x9E3779B9, 6 + 52/n cycles).
// The key is a setting of the build (PEXOLIN_INFO_BLOCK_KEY) and equals the
// analysis program's key.
#ifndef PEXOLIN_INFOBLOCK_H
#define PEXOLIN_INFOBLOCK_H

#include <cstddef>
#include <cstdint>

#include "pexolin/base/PatientModel.h"

namespace pexolin {

constexpr size_t kInfoBlockBytes = 656;
constexpr size_t kInfoBlockWords = 164;
constexpr size_t kInfoBlockFileOffset = 8;

// XXTEA over n >= 2 words in place; nothing happens for fewer words.
void XxteaEncrypt(uint32_t* words, size_t n, const uint32_t key[4]);
void XxteaDecrypt(uint32_t* words, size_t n, const uint32_t key[4]);

// Encrypts the 164 words of an information block in place with the build's
// key; a null pointer does nothing.
void EncryptInfoBlock(uint32_t* words);
// The reverse, as the analysis program does it (tests check files with it).
void DecryptInfoBlock(uint32_t* words);

// What the block carries; everything else stays zero.
struct InfoBlockFields {
    int32_t sampleRate = 0;
    int32_t channels = 0;   // 3 with the 12-to-3 conversion, else the dialog's count
    int32_t deviceType = 0;
    uint8_t startStamp[6] = {};
    uint8_t secondStamp[6] = {};
    PatientBlock patient{};  // its first byte is the paced flag, 0 or 1
};

// Builds the plain block and encrypts it: the 656 bytes to write at byte 8.
void BuildEncryptedInfoBlock(const InfoBlockFields& fields, uint8_t out[kInfoBlockBytes]);
// Decrypts 656 bytes read from a file into the plain record.
void DecryptInfoBlockBytes(const uint8_t in[kInfoBlockBytes], uint8_t out[kInfoBlockBytes]);

}  // namespace pexolin

#endif
