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
          m_shaContext(EVP_MD_CTX_new()),
          m_md5Context(EVP_MD_CTX_new()),
          m_cipher(EVP_CIPHER_CTX_new()) {}

    ~OpenSslCrypto() override {
        // Freeing a context cleanses the key schedule it holds.
        EVP_CIPHER_CTX_free(m_cipher);
        EVP_MD_CTX_free(m_md5Context);
        EVP_MD_CTX_free(m_shaContext);
        EVP_CIPHER_free(m_ecb);
        EVP_CIPHER_free(m_cbc);
        EVP_MD_free(m_md5);
        EVP_MD_free(m_sha256);
    }

    bool Ready() const { return m_sha256 && m_md5 && m_cbc && m_ecb && m_shaContext && m_md5Context && m_cipher; }

    bool Sha256(const uint8_t* data, size_t length, uint8_t digest[32]) override {
        return Digest(m_shaContext, m_sha256, &m_shaReady, data, length, digest, 32);
    }
    bool Md5(const uint8_t* data, size_t length, uint8_t digest[16]) override {
        return Digest(m_md5Context, m_md5, &m_md5Ready, data, length, digest, 16);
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
    // Each digest keeps a context of its own, so that after the first use
    // only the state is reset, not the algorithm.
    static bool Digest(EVP_MD_CTX* context, const EVP_MD* md, bool* ready, const uint8_t* data, size_t length,
                       uint8_t* digest, unsigned size) {
        unsigned written = 0;
        if (EVP_DigestInit_ex(context, *ready ? nullptr : md, nullptr) != 1) return false;
        *ready = true;
        return EVP_DigestUpdate(context, data, length) == 1 && EVP_DigestFinal_ex(context, digest, &written) == 1 &&
               written == size;
    }

    // One pass of the cipher over whole blocks; the key schedule stays in the
    // context until the next pass replaces it.
    bool Run(const EVP_CIPHER* cipher, bool encrypt, const uint8_t* key, const uint8_t* iv, const uint8_t* input,
             uint8_t* output, size_t length) {
        if (length % 16 != 0 || length > static_cast<size_t>(INT_MAX)) return false;
        // With the cipher already in the context only the key and vector
        // change, which spares setting the context up again.
        bool same = cipher == m_current;
        m_current = nullptr;
        if (EVP_CipherInit_ex(m_cipher, same ? nullptr : cipher, nullptr, key, iv, encrypt ? 1 : 0) != 1) return false;
        if (!same && EVP_CIPHER_CTX_set_padding(m_cipher, 0) != 1) return false;
        m_current = cipher;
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
    EVP_MD_CTX* m_shaContext;
    EVP_MD_CTX* m_md5Context;
    bool m_shaReady = false;
    bool m_md5Ready = false;
    EVP_CIPHER_CTX* m_cipher;
    const EVP_CIPHER* m_current = nullptr;  // the cipher the context is set up for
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
