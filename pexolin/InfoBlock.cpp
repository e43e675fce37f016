// Building and encrypting the information block.
#include "pexolin/InfoBlock.h"

#include <cstring>

#include "pexolin/InfoBlockKey.h"
#include "pexolin/base/Bytes.h"

namespace pexolin {

namespace {

// Turns a set of device and patient fields into an encrypted record of fixed size, and turns such
// a record back into plain bytes. Building places the fields, converts the bytes to words,
// encrypts these and stores them over the plain bytes; reading makes the same conversions around
// decryption. Both cipher directions share one mixing function, and decryption must walk the words
// and the running sum in exactly the opposite order to encryption, or the data is not restored.
constexpr uint32_t kDelta = 0x9E3779B9u;

// Block offsets of the fields the block carries.
constexpr size_t kRateOffset = 0;        // 4 bytes
constexpr size_t kChannelsOffset = 4;    // 4 bytes
constexpr size_t kTypeOffset = 8;        // 4 bytes
constexpr size_t kStartOffset = 16;      // 6 bytes
constexpr size_t kSecondOffset = 22;     // 6 bytes
constexpr size_t kPatientOffset = 164;   // 492 bytes
static_assert(kPatientOffset + sizeof(PatientBlock) == kInfoBlockBytes, "the patient block ends the record");

uint32_t Mix(uint32_t sum, uint32_t y, uint32_t z, size_t p, uint32_t e, const uint32_t key[4]) {
    return (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (key[(p & 3) ^ e] ^ z));
}

// The key is put together only while it is used and wiped afterwards.
struct BuildKey {
    uint32_t words[4] = {PEXOLIN_INFO_KEY_WORD0, PEXOLIN_INFO_KEY_WORD1, PEXOLIN_INFO_KEY_WORD2,
                         PEXOLIN_INFO_KEY_WORD3};
    ~BuildKey() {
        // Writing through a volatile pointer keeps the compiler from dropping these stores, which
        // nothing reads before the object ends.
        volatile uint32_t* p = words;
        for (int i = 0; i < 4; ++i) p[i] = 0;
    }
};

void Put32(uint8_t* p, int32_t value) { PutLe32(p, static_cast<uint32_t>(value)); }

void LoadWords(const uint8_t* bytes, uint32_t* words) {
    for (size_t i = 0; i < kInfoBlockWords; ++i) words[i] = GetLe32(bytes + 4 * i);
}

void StoreWords(const uint32_t* words, uint8_t* bytes) {
    for (size_t i = 0; i < kInfoBlockWords; ++i) PutLe32(bytes + 4 * i, words[i]);
}

}  // namespace

void XxteaEncrypt(uint32_t* v, size_t n, const uint32_t key[4]) {
    if (v == nullptr || n < 2) return;
    // 52 / n is an integer division: 164 words get 6 cycles, 2 words get 32.
    uint32_t cycles = static_cast<uint32_t>(6 + 52 / n);
    uint32_t sum = 0;
    uint32_t z = v[n - 1];
    while (cycles-- > 0) {
        sum += kDelta;
        uint32_t e = (sum >> 2) & 3;
        for (size_t p = 0; p < n; ++p) {
            // The last word wraps round to v[0], which this cycle has already changed; decryption
            // relies on that by starting with y = v[0].
            uint32_t y = v[(p + 1) % n];
            v[p] += Mix(sum, y, z, p, e, key);
            z = v[p];
        }
    }
}

void XxteaDecrypt(uint32_t* v, size_t n, const uint32_t key[4]) {
    if (v == nullptr || n < 2) return;
    uint32_t cycles = static_cast<uint32_t>(6 + 52 / n);
    // Starts at the sum of encryption's last cycle and steps down to kDelta.
    uint32_t sum = cycles * kDelta;
    uint32_t y = v[0];
    while (cycles-- > 0) {
        uint32_t e = (sum >> 2) & 3;
        for (size_t p = n; p-- > 0;) {
            uint32_t z = v[(p + n - 1) % n];
            v[p] -= Mix(sum, y, z, p, e, key);
            y = v[p];
        }
        sum -= kDelta;
    }
}

void EncryptInfoBlock(uint32_t* words) {
    if (words == nullptr) return;
    BuildKey key;
    XxteaEncrypt(words, kInfoBlockWords, key.words);
}

void DecryptInfoBlock(uint32_t* words) {
    if (words == nullptr) return;
    BuildKey key;
    XxteaDecrypt(words, kInfoBlockWords, key.words);
}

void BuildEncryptedInfoBlock(const InfoBlockFields& fields, uint8_t out[kInfoBlockBytes]) {
    // Clears the gaps between the fields too, such as bytes 12 to 15 and 28 to 163.
    std::memset(out, 0, kInfoBlockBytes);
    Put32(out + kRateOffset, fields.sampleRate);
    Put32(out + kChannelsOffset, fields.channels);
    Put32(out + kTypeOffset, fields.deviceType);
    std::memcpy(out + kStartOffset, fields.startStamp, 6);
    std::memcpy(out + kSecondOffset, fields.secondStamp, 6);
    std::memcpy(out + kPatientOffset, &fields.patient, sizeof(PatientBlock));
    uint32_t words[kInfoBlockWords];
    LoadWords(out, words);
    EncryptInfoBlock(words);
    StoreWords(words, out);
}

void DecryptInfoBlockBytes(const uint8_t in[kInfoBlockBytes], uint8_t out[kInfoBlockBytes]) {
    uint32_t words[kInfoBlockWords];
    // All input is loaded before any output is stored, so in and out may be the same buffer.
    LoadWords(in, words);
    DecryptInfoBlock(words);
    StoreWords(words, out);
}

}  // namespace pexolin
