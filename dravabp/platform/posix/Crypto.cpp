// The codec's primitives from OpenSSL's libcrypto (EVP). The digests and the
// cipher are fetched once per set of contexts, so a page costs no lookup and
// no allocation.
#include "dravabp/platform/Crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>

namespace drav {
namespace platform {

namespace {

class OpenSslCrypto : public Crypto {
public:
    OpenSslCrypto()
        : m_sha256(EVP_MD_fetch(nullptr, "SHA256", nullptr)),
          m_md5(EVP_MD_fetch(nullptr, "MD5", nullptr)),
          m_cbc(EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr)),
          m_ecb(EVP_CIPHER_fetch(nullptr, "AES-256-ECB", nullptr)),
          m_digest(EVP_MD_CTX_new()),
          m_cipher(EVP_CIPHER_CTX_new()) {}

    ~OpenSslCrypto() override {
        // Freeing a context cleanses the key schedule it holds.
        EVP_CIPHER_CTX_free(m_cipher);
        EVP_MD_CTX_free(m_digest);
        EVP_CIPHER_free(m_ecb);
        EVP_CIPHER_free(m_cbc);
        EVP_MD_free(m_md5);
        EVP_MD_free(m_sha256);
    }

    bool Ready() const { return m_sha256 && m_md5 && m_cbc && m_ecb && m_digest && m_cipher; }

    bool Sha256(const uint8_t* data, size_t length, uint8_t digest[32]) override {
        return Digest(m_sha256, data, length, digest, 32);
    }
    bool Md5(const uint8_t* data, size_t length, uint8_t digest[16]) override {
        return Digest(m_md5, data, length, digest, 16);
    }

    bool Aes256Cbc(bool encrypt, const uint8_t key[32], const uint8_t iv[16], const uint8_t* input,
                   uint8_t* output, size_t length) override {
        return Run(m_cbc, encrypt, key, iv, input, output, length);
    }

    bool Aes256EcbEncrypt(const uint8_t key[32], const uint8_t* input, uint8_t* output,
                          size_t length) override {
        return Run(m_ecb, true, key, nullptr, input, output, length);
    }

private:
    bool Digest(const EVP_MD* md, const uint8_t* data, size_t length, uint8_t* digest, unsigned size) {
        unsigned written = 0;
        return EVP_DigestInit_ex(m_digest, md, nullptr) == 1 && EVP_DigestUpdate(m_digest, data, length) == 1 &&
               EVP_DigestFinal_ex(m_digest, digest, &written) == 1 && written == size;
    }

    // One pass of the cipher over whole blocks; the key schedule stays in the
    // context until the next pass replaces it.
    bool Run(const EVP_CIPHER* cipher, bool encrypt, const uint8_t* key, const uint8_t* iv, const uint8_t* input,
             uint8_t* output, size_t length) {
        if (length % 16 != 0 || length > static_cast<size_t>(INT_MAX)) return false;
        if (EVP_CipherInit_ex(m_cipher, cipher, nullptr, key, iv, encrypt ? 1 : 0) != 1) return false;
        EVP_CIPHER_CTX_set_padding(m_cipher, 0);
        int written = 0;
        if (length > 0 && EVP_CipherUpdate(m_cipher, output, &written, input, static_cast<int>(length)) != 1) {
            return false;
        }
        int tail = 0;
        return EVP_CipherFinal_ex(m_cipher, output + written, &tail) == 1 &&
               static_cast<size_t>(written + tail) == length;
    }

    EVP_MD* m_sha256;
    EVP_MD* m_md5;
    EVP_CIPHER* m_cbc;
    EVP_CIPHER* m_ecb;
    EVP_MD_CTX* m_digest;
    EVP_CIPHER_CTX* m_cipher;
};

}  // namespace

std::unique_ptr<Crypto> OpenCrypto() {
    auto crypto = std::make_unique<OpenSslCrypto>();
    if (!crypto->Ready()) return nullptr;
    return crypto;
}

bool RandomBytes(uint8_t* buffer, size_t length) {
    return length <= static_cast<size_t>(INT_MAX) && RAND_bytes(buffer, static_cast<int>(length)) == 1;
}

void WipeSecret(void* memory, size_t length) {
    if (memory && length) OPENSSL_cleanse(memory, length);
}

}  // namespace platform
}  // namespace drav
