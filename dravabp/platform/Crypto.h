// The cryptographic primitives of the page codec: SHA-256, MD5, AES-256 in
// CBC (no padding) and ECB mode, random bytes and the wiping of secrets.
// Each platform supplies them from its own library (OpenSSL's libcrypto on
// posix, the system's CNG on Windows); no primitive is written here.
#ifndef DRAVABP_PLATFORM_CRYPTO_H
#define DRAVABP_PLATFORM_CRYPTO_H

#include <cstddef>
#include <cstdint>
#include <memory>

namespace drav {
namespace platform {

// One set of reusable contexts. It belongs to one user at a time (one
// database of one connection); nothing in it is shared or locked. Every
// method returns false when the library refused, and then the output is
// not to be used.
class Crypto {
public:
    virtual ~Crypto() = default;

    virtual bool Sha256(const uint8_t* data, size_t length, uint8_t digest[32]) = 0;
    virtual bool Md5(const uint8_t* data, size_t length, uint8_t digest[16]) = 0;
    // AES-256 in CBC mode without padding over length bytes (a whole number
    // of 16-byte blocks); input and output may be the same buffer.
    virtual bool Aes256Cbc(bool encrypt, const uint8_t key[32], const uint8_t iv[16], const uint8_t* input,
                           uint8_t* output, size_t length) = 0;
    // AES-256 encryption of whole blocks, each on its own (ECB).
    virtual bool Aes256EcbEncrypt(const uint8_t key[32], const uint8_t* input, uint8_t* output,
                                  size_t length) = 0;
};

// A new set of contexts; nullptr when the library cannot provide them.
std::unique_ptr<Crypto> OpenCrypto();

// Fills the buffer from the system's cryptographic random source; false on
// failure.
bool RandomBytes(uint8_t* buffer, size_t length);

// Overwrites memory that held a secret in a way the compiler keeps.
void WipeSecret(void* memory, size_t length);

}  // namespace platform
}  // namespace drav

#endif
