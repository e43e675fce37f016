// The page codec: how a password becomes a key, and how one page of a
// database file is encrypted with AES-256-CBC under a key and an
// initialisation vector of its own. The file layer (CodecVfs) decides which
// bytes are pages and under which key they travel; this unit only does the
// arithmetic of the file format.
#ifndef DRAVABP_PAGECODEC_PAGECODEC_H
#define DRAVABP_PAGECODEC_PAGECODEC_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include "dravabp/platform/Crypto.h"

namespace drav {
namespace pagecodec {

constexpr size_t kKeyBytes = 32;       // derived key and page key
constexpr size_t kIvBytes = 16;        // initialisation vector, one AES block
constexpr size_t kBlockBytes = 16;     // AES block
constexpr size_t kSaltBytes = 4;       // per-page salt of the build
constexpr size_t kMinPageBytes = 512;  // smallest page the engine makes
constexpr size_t kMaxPageBytes = 65536;

// The salt of this build, written after the page number in every page key;
// a file is readable only with the salt it was written with.
const uint8_t* CodecSalt();

// The password's first min(length, 32) bytes followed by the leading bytes of
// the 32-byte padding string, 32 bytes in all; a length of 0 or less gives
// the padding string itself. Any byte, NUL included, is part of the password.
void PadPassword(const uint8_t* password, int length, uint8_t out[kKeyBytes]);

// The key of a password: SHA-256 of the padded password, then 4001 further
// SHA-256 passes over the digest.
bool DerivePageCodecKey(drav::platform::Crypto& crypto, const uint8_t* password, int length,
                        uint8_t key[kKeyBytes]);

// The initialisation vector of page p: MD5 of four steps of the
// multiplicative generator seeded with p + 1.
bool MakePageIv(drav::platform::Crypto& crypto, uint32_t pageNumber, uint8_t iv[kIvBytes]);

// Encrypts or decrypts length bytes (whole blocks) of page p under key with
// the page's own key and vector; input and output may be the same buffer.
bool CryptPage(drav::platform::Crypto& crypto, uint32_t pageNumber, bool encrypt, const uint8_t key[kKeyBytes],
               const uint8_t* input, size_t length, uint8_t* output);

// Decrypts the blocks firstBlock .. firstBlock + length/16 - 1 of page p
// alone: chain is the encrypted block before firstBlock (unused for block 0,
// whose chain is the page's vector). This is how the header of page 1 is
// read before the page size is known.
bool DecryptPageBlocks(drav::platform::Crypto& crypto, uint32_t pageNumber, const uint8_t key[kKeyBytes],
                       size_t firstBlock, const uint8_t chain[kBlockBytes], const uint8_t* input, size_t length,
                       uint8_t* output);

// Reads a hexadecimal key text (two digits a byte, either case) into out,
// which holds outSize bytes. Returns the number of bytes, or -1 when the text
// is empty, has an odd number of digits, holds anything but hex digits or
// does not fit.
int ParseHexKey(const char* text, uint8_t* out, size_t outSize);

// The keys of one encrypted database. The read key decrypts what the file
// holds now (and encrypts its journal pages); the write key is what pages are
// written under. They differ only while a rekey runs. Every key byte is
// wiped when it is replaced or the object ends.
class PageKeys {
public:
    PageKeys() = default;
    PageKeys(const PageKeys& other);
    PageKeys& operator=(const PageKeys& other);
    ~PageKeys();

    bool HasReadKey() const { return m_hasReadKey; }
    bool HasWriteKey() const { return m_hasWriteKey; }
    const uint8_t* ReadKey() const { return m_readKey; }
    const uint8_t* WriteKey() const { return m_writeKey; }

    void SetReadKey(const uint8_t key[kKeyBytes]);
    void SetWriteKey(const uint8_t key[kKeyBytes]);
    void ClearReadKey();
    void ClearWriteKey();
    // Read key := write key (a rekey went through) or the other way round (it
    // failed and the old key serves again).
    void CommitWriteKey();
    void RestoreReadKey();

private:
    bool m_hasReadKey = false;
    bool m_hasWriteKey = false;
    uint8_t m_readKey[kKeyBytes] = {};
    uint8_t m_writeKey[kKeyBytes] = {};
};

// Encrypts scratch data (temporary files, sub-journals) by position: AES-256
// in counter mode under a random key of its own, so any byte range at any
// offset can be read or written alone.
class ScratchCipher {
public:
    // nullptr when there is no random source or no cipher.
    static std::unique_ptr<ScratchCipher> Create();
    ~ScratchCipher();
    ScratchCipher(const ScratchCipher&) = delete;
    ScratchCipher& operator=(const ScratchCipher&) = delete;

    // XORs the key stream of file offset 'offset' onwards over data.
    bool Apply(uint64_t offset, uint8_t* data, size_t length);

private:
    ScratchCipher() = default;

    std::unique_ptr<drav::platform::Crypto> m_crypto;
    uint8_t m_key[kKeyBytes] = {};
    uint8_t m_nonce[8] = {};
    uint8_t m_stream[4096] = {};
};

}  // namespace pagecodec
}  // namespace drav

#endif
