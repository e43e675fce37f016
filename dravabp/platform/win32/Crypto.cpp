// The codec's primitives from the Windows CNG (bcrypt). Algorithm providers
// are opened once per set of contexts; keys are made per pass from the raw
// key bytes, and their objects live in buffers of this object, which are
// wiped after each pass.
#include "dravabp/platform/Crypto.h"

#include <windows.h>
#include <bcrypt.h>

#include <climits>
#include <vector>

namespace drav {
namespace platform {

namespace {

// Provides SHA-256, MD5, AES-256 in CBC and ECB mode, random bytes and memory wiping. Construction
// opens four providers and sizes the key buffer; the factory hands the object out only if all of
// that worked, so the methods rely on valid handles without checking. Digests create and destroy
// their own hash object, while both AES modes go through one routine that shares the key buffer.
// An instance can therefore run only one AES pass at a time.
bool Succeeded(NTSTATUS status) { return status >= 0; }

class CngCrypto : public Crypto {
public:
    CngCrypto() {
        // The chain stops at the first failure and leaves later handles null, which is why the
        // destructor tests each one.
        m_ready = Open(&m_sha256, BCRYPT_SHA256_ALGORITHM) && Open(&m_md5, BCRYPT_MD5_ALGORITHM) &&
                  OpenAes(&m_cbc, BCRYPT_CHAIN_MODE_CBC) && OpenAes(&m_ecb, BCRYPT_CHAIN_MODE_ECB);
        DWORD size = 0;
        ULONG got = 0;
        // The size comes from the CBC provider, and the buffer serves the ECB passes as well.
        if (m_ready && Succeeded(BCryptGetProperty(m_cbc, BCRYPT_OBJECT_LENGTH, reinterpret_cast<PUCHAR>(&size),
                                                   sizeof size, &got, 0))) {
            m_keyObject.resize(size);
        } else {
            m_ready = false;
        }
    }

    ~CngCrypto() override {
        WipeSecret(m_keyObject.data(), m_keyObject.size());
        if (m_ecb) BCryptCloseAlgorithmProvider(m_ecb, 0);
        if (m_cbc) BCryptCloseAlgorithmProvider(m_cbc, 0);
        if (m_md5) BCryptCloseAlgorithmProvider(m_md5, 0);
        if (m_sha256) BCryptCloseAlgorithmProvider(m_sha256, 0);
    }

    bool Ready() const { return m_ready; }

    bool Sha256(const uint8_t* data, size_t length, uint8_t digest[32]) override {
        return Digest(m_sha256, data, length, digest, 32);
    }
    bool Md5(const uint8_t* data, size_t length, uint8_t digest[16]) override {
        return Digest(m_md5, data, length, digest, 16);
    }

    bool Aes256Cbc(bool encrypt, const uint8_t key[32], const uint8_t iv[16], const uint8_t* input,
                   uint8_t* output, size_t length) override {
        // The system overwrites the IV while chaining, so it gets a copy and the caller's stays as
        // it was. Each call starts from the IV given; no chain state is carried over to the next
        // one.
        uint8_t chain[16];
        for (int i = 0; i < 16; ++i) chain[i] = iv[i];
        bool ok = Run(m_cbc, encrypt, key, chain, input, output, length);
        WipeSecret(chain, sizeof chain);
        return ok;
    }

    bool Aes256EcbEncrypt(const uint8_t key[32], const uint8_t* input, uint8_t* output,
                          size_t length) override {
        return Run(m_ecb, true, key, nullptr, input, output, length);
    }

private:
    static bool Open(BCRYPT_ALG_HANDLE* handle, LPCWSTR algorithm) {
        return Succeeded(BCryptOpenAlgorithmProvider(handle, algorithm, nullptr, 0));
    }
    static bool OpenAes(BCRYPT_ALG_HANDLE* handle, LPCWSTR mode) {
        if (!Open(handle, BCRYPT_AES_ALGORITHM)) return false;
        // The property size is in bytes and includes the terminator: the 15 characters of
        // "ChainingModeCBC" give 16 * 2 = 32.
        ULONG bytes = static_cast<ULONG>((wcslen(mode) + 1) * sizeof(wchar_t));
        return Succeeded(BCryptSetProperty(*handle, BCRYPT_CHAINING_MODE,
                                           reinterpret_cast<PUCHAR>(const_cast<LPWSTR>(mode)), bytes, 0));
    }

    static bool Digest(BCRYPT_ALG_HANDLE algorithm, const uint8_t* data, size_t length, uint8_t* digest,
                       ULONG size) {
        // A hash object of its own per digest (BCryptHash, one call, needs
        // Windows 10; this works from Windows Vista on).
        if (length > ULONG_MAX) return false;
        BCRYPT_HASH_HANDLE hash = nullptr;
        if (!Succeeded(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0))) return false;
        bool ok = Succeeded(BCryptHashData(hash, const_cast<PUCHAR>(data), static_cast<ULONG>(length), 0)) &&
                  Succeeded(BCryptFinishHash(hash, digest, size, 0));
        // Reached after a failed step as well, so the hash object is released either way.
        BCryptDestroyHash(hash);
        return ok;
    }

    // One pass over whole blocks with a key made from the raw bytes; the IV
    // buffer, when there is one, is updated by the system as it chains.
    bool Run(BCRYPT_ALG_HANDLE algorithm, bool encrypt, const uint8_t* key, uint8_t* iv, const uint8_t* input,
             uint8_t* output, size_t length) {
        // No padding flag is passed below, so the input must be whole blocks: 48 bytes pass, 50
        // are refused. The upper limit protects the casts to ULONG.
        if (length % 16 != 0 || length > ULONG_MAX) return false;
        BCRYPT_KEY_HANDLE handle = nullptr;
        if (!Succeeded(BCryptGenerateSymmetricKey(algorithm, &handle, m_keyObject.data(),
                                                  static_cast<ULONG>(m_keyObject.size()), const_cast<PUCHAR>(key),
                                                  32, 0))) {
            return false;
        }
        ULONG done = 0;
        // ECB passes a null IV, and its size must then be 0.
        ULONG ivSize = iv ? 16 : 0;
        NTSTATUS status =
            encrypt ? BCryptEncrypt(handle, const_cast<PUCHAR>(input), static_cast<ULONG>(length), nullptr, iv,
                                    ivSize, output, static_cast<ULONG>(length), &done, 0)
                    : BCryptDecrypt(handle, const_cast<PUCHAR>(input), static_cast<ULONG>(length), nullptr, iv,
                                    ivSize, output, static_cast<ULONG>(length), &done, 0);
        // The key object lives in m_keyObject until the key is destroyed, so the wipe has to come
        // after this call. Both happen before the status is examined, so a failed pass leaves no
        // key material in the buffer either.
        BCryptDestroyKey(handle);
        WipeSecret(m_keyObject.data(), m_keyObject.size());
        // Without padding the output is as long as the input, so any other count is a failure.
        return Succeeded(status) && done == length;
    }

    BCRYPT_ALG_HANDLE m_sha256 = nullptr;
    BCRYPT_ALG_HANDLE m_md5 = nullptr;
    BCRYPT_ALG_HANDLE m_cbc = nullptr;
    BCRYPT_ALG_HANDLE m_ecb = nullptr;
    std::vector<UCHAR> m_keyObject;
    bool m_ready = false;
};

}  // namespace

std::unique_ptr<Crypto> OpenCrypto() {
    auto crypto = std::make_unique<CngCrypto>();
    // A partly opened object is destroyed here, which closes whatever handles it did get.
    if (!crypto->Ready()) return nullptr;
    return crypto;
}

bool RandomBytes(uint8_t* buffer, size_t length) {
    // The null algorithm handle is valid only together with the system-preferred flag.
    return length <= ULONG_MAX && Succeeded(BCryptGenRandom(nullptr, buffer, static_cast<ULONG>(length),
                                                            BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

void WipeSecret(void* memory, size_t length) {
    // SecureZeroMemory is not optimised away, as a memset on memory about to be released could be.
    // The guard admits the empty key buffer of an object that failed to open.
    if (memory && length) SecureZeroMemory(memory, length);
}

}  // namespace platform
}  // namespace drav
