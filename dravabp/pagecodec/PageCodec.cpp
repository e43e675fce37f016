// Key derivation, page key, page vector and the page cipher of the codec.
#include "dravabp/pagecodec/PageCodec.h"

#include <algorithm>
#include <cstring>

#include "dravabp/common/Bytes.h"

namespace drav {
namespace pagecodec {

#ifndef DRAVABP_CODEC_SALT
#error "DRAVABP_CODEC_SALT (four byte values) comes from the build"
#endif

namespace {

using drav::platform::Crypto;
using drav::platform::WipeSecret;

// The build must supply exactly the four values the format uses. They go into every page key, so a
// build with other values cannot read files written with these.
constexpr uint8_t kSalt[kSaltBytes] = {DRAVABP_CODEC_SALT};

// The password padding string of the PDF standard security handler.
constexpr uint8_t kPasswordPadding[kKeyBytes] = {
    0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
    0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A,
};

constexpr int kKeyDerivationPasses = 4001;  // after the first SHA-256

// L'Ecuyer's multiplicative generator, modulus 2147483399, multiplier 40692,
// evaluated with Schrage's decomposition (q = 52774, r = 3791).
constexpr int32_t kGeneratorMultiplier = 40692;
constexpr int32_t kGeneratorQuotient = 52774;
constexpr int32_t kGeneratorRemainder = 3791;
constexpr int32_t kGeneratorModulus = 2147483399;

// Computes 40692 * z mod 2147483399 without leaving 32 bits: the first product is at most 40692 *
// 52773 = 2147438916, just under the int32_t limit. The difference can be negative, and adding the
// modulus once corrects it. For z = 52774 the remainder is 0 and the quotient 1, giving -3791 and
// then 2147479608, which is 40692 * 52774.
int32_t NextGeneratorValue(int32_t z) {
    z = kGeneratorMultiplier * (z % kGeneratorQuotient) - kGeneratorRemainder * (z / kGeneratorQuotient);
    if (z < 0) z += kGeneratorModulus;
    return z;
}

// SHA-256 of key, page number (4 bytes little-endian) and salt.
bool MakePageKey(Crypto& crypto, uint32_t pageNumber, const uint8_t key[kKeyBytes], uint8_t pageKey[kKeyBytes]) {
    // 32 + 4 + 4 = 40 bytes. Their order and widths are part of the file format, and a change
    // makes existing files unreadable.
    uint8_t material[kKeyBytes + 4 + kSaltBytes];
    std::memcpy(material, key, kKeyBytes);
    drav::PutU32(material + kKeyBytes, pageNumber);
    std::memcpy(material + kKeyBytes + 4, kSalt, kSaltBytes);
    bool ok = crypto.Sha256(material, sizeof material, pageKey);
    WipeSecret(material, sizeof material);
    return ok;
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

const uint8_t* CodecSalt() { return kSalt; }

void PadPassword(const uint8_t* password, int length, uint8_t out[kKeyBytes]) {
    size_t used = 0;
    // A null password counts as empty. Length 5 takes 5 password bytes and 27 of padding; length
    // 40 takes 32 and no padding, so passwords that agree in their first 32 bytes give the same
    // key.
    if (password && length > 0) used = static_cast<size_t>(length) < kKeyBytes ? static_cast<size_t>(length) : kKeyBytes;
    if (used) std::memcpy(out, password, used);
    std::memcpy(out + used, kPasswordPadding, kKeyBytes - used);
}

bool DerivePageCodecKey(Crypto& crypto, const uint8_t* password, int length, uint8_t key[kKeyBytes]) {
    uint8_t digest[kKeyBytes];
    PadPassword(password, length, digest);
    // Each pass hashes the buffer onto itself, so Sha256 has to accept the same memory as input
    // and output. The first failure ends the loop, and key is then left unwritten.
    bool ok = crypto.Sha256(digest, kKeyBytes, digest);
    for (int i = 0; ok && i < kKeyDerivationPasses; ++i) ok = crypto.Sha256(digest, kKeyBytes, digest);
    if (ok) std::memcpy(key, digest, kKeyBytes);
    WipeSecret(digest, sizeof digest);
    return ok;
}

bool MakePageIv(Crypto& crypto, uint32_t pageNumber, uint8_t iv[kIvBytes]) {
    uint8_t sequence[16];
    // The generator works on the 32-bit value p + 1 taken as signed.
    int32_t z = static_cast<int32_t>(pageNumber + 1u);
    // Each step continues from the previous value. Page 1 starts at z = 2, so the first two values
    // are 81384 and 1164194329.
    for (int i = 0; i < 4; ++i) {
        z = NextGeneratorValue(z);
        drav::PutU32(sequence + 4 * i, static_cast<uint32_t>(z));
    }
    return crypto.Md5(sequence, sizeof sequence, iv);
}

bool CryptPage(Crypto& crypto, uint32_t pageNumber, bool encrypt, const uint8_t key[kKeyBytes],
               const uint8_t* input, size_t length, uint8_t* output) {
    uint8_t pageKey[kKeyBytes];
    uint8_t iv[kIvBytes];
    // The vector depends on the page number alone and is no secret, so only the page key is wiped
    // below, on failure too.
    bool ok = MakePageKey(crypto, pageNumber, key, pageKey) && MakePageIv(crypto, pageNumber, iv) &&
              crypto.Aes256Cbc(encrypt, pageKey, iv, input, output, length);
    WipeSecret(pageKey, sizeof pageKey);
    return ok;
}

bool DecryptPageBlocks(Crypto& crypto, uint32_t pageNumber, const uint8_t key[kKeyBytes], size_t firstBlock,
                       const uint8_t chain[kBlockBytes], const uint8_t* input, size_t length, uint8_t* output) {
    uint8_t pageKey[kKeyBytes];
    uint8_t iv[kIvBytes];
    bool ok = MakePageKey(crypto, pageNumber, key, pageKey);
    // CBC decryption of a block needs just the encrypted block before it. To start at block 1,
    // chain is bytes 0 to 15 of the encrypted page. It is copied to iv first, so output may
    // overwrite it.
    if (ok && firstBlock == 0) ok = MakePageIv(crypto, pageNumber, iv);
    else if (ok) std::memcpy(iv, chain, kIvBytes);
    ok = ok && crypto.Aes256Cbc(false, pageKey, iv, input, output, length);
    WipeSecret(pageKey, sizeof pageKey);
    return ok;
}

int ParseHexKey(const char* text, uint8_t* out, size_t outSize) {
    if (!text || !*text) return -1;
    size_t digits = std::strlen(text);
    // Both checks come before the first write to out, and an even count keeps text[i + 1] inside
    // the text.
    if (digits % 2 != 0 || digits / 2 > outSize) return -1;
    for (size_t i = 0; i < digits; i += 2) {
        int high = HexDigitValue(text[i]);
        int low = HexDigitValue(text[i + 1]);
        if (high < 0 || low < 0) {
            // Only the i / 2 bytes decoded so far have been written, so only they are wiped.
            WipeSecret(out, i / 2);
            return -1;
        }
        out[i / 2] = static_cast<uint8_t>(high * 16 + low);
    }
    return static_cast<int>(digits / 2);
}

PageKeys::PageKeys(const PageKeys& other) { *this = other; }

PageKeys& PageKeys::operator=(const PageKeys& other) {
    // Copying an array onto itself with memcpy is undefined, so self-assignment stops here.
    if (this == &other) return *this;
    m_hasReadKey = other.m_hasReadKey;
    m_hasWriteKey = other.m_hasWriteKey;
    // Key bytes are copied whatever the flags say, which overwrites any key the target held
    // before.
    std::memcpy(m_readKey, other.m_readKey, kKeyBytes);
    std::memcpy(m_writeKey, other.m_writeKey, kKeyBytes);
    return *this;
}

PageKeys::~PageKeys() {
    WipeSecret(m_readKey, kKeyBytes);
    WipeSecret(m_writeKey, kKeyBytes);
}

void PageKeys::SetReadKey(const uint8_t key[kKeyBytes]) {
    std::memcpy(m_readKey, key, kKeyBytes);
    m_hasReadKey = true;
}

void PageKeys::SetWriteKey(const uint8_t key[kKeyBytes]) {
    std::memcpy(m_writeKey, key, kKeyBytes);
    m_hasWriteKey = true;
}

void PageKeys::ClearReadKey() {
    WipeSecret(m_readKey, kKeyBytes);
    m_hasReadKey = false;
}

void PageKeys::ClearWriteKey() {
    WipeSecret(m_writeKey, kKeyBytes);
    m_hasWriteKey = false;
}

// A missing write key carries over as well: the read key is then cleared, and the object holds
// neither key.
void PageKeys::CommitWriteKey() {
    if (m_hasWriteKey) SetReadKey(m_writeKey);
    else ClearReadKey();
}

void PageKeys::RestoreReadKey() {
    if (m_hasReadKey) SetWriteKey(m_readKey);
    else ClearWriteKey();
}

std::unique_ptr<ScratchCipher> ScratchCipher::Create() {
    std::unique_ptr<ScratchCipher> cipher(new ScratchCipher());
    cipher->m_crypto = drav::platform::OpenCrypto();
    // On failure the destructor wipes whatever part of the key was already filled.
    if (!cipher->m_crypto || !drav::platform::RandomBytes(cipher->m_key, kKeyBytes) ||
        !drav::platform::RandomBytes(cipher->m_nonce, sizeof cipher->m_nonce)) {
        return nullptr;
    }
    return cipher;
}

ScratchCipher::~ScratchCipher() {
    WipeSecret(m_key, sizeof m_key);
    WipeSecret(m_stream, sizeof m_stream);
}

// Applying the same offset twice restores the data, so one method both encrypts and decrypts. The
// key stream is built in the member m_stream, so calls on one object must not overlap. If a later
// round fails, the rounds before it have already changed data.
bool ScratchCipher::Apply(uint64_t offset, uint8_t* data, size_t length) {
    size_t used = 0;
    while (length > 0) {
        // Counter blocks: the nonce, then the block index big-endian.
        uint64_t block = offset / kBlockBytes;
        size_t skip = static_cast<size_t>(offset % kBlockBytes);
        // Offset 20 with length 10 gives block 1, skip 4 and (4 + 10 + 15) / 16 = 1 block. One
        // round handles at most 4096 / 16 = 256 blocks.
        size_t blocks = (skip + length + kBlockBytes - 1) / kBlockBytes;
        if (blocks > sizeof m_stream / kBlockBytes) blocks = sizeof m_stream / kBlockBytes;
        for (size_t i = 0; i < blocks; ++i) {
            uint8_t* counter = m_stream + i * kBlockBytes;
            std::memcpy(counter, m_nonce, sizeof m_nonce);
            uint64_t index = block + i;
            for (int b = 7; b >= 0; --b) {
                counter[8 + b] = static_cast<uint8_t>(index);
                index >>= 8;
            }
        }
        // The last round may be shorter than earlier ones, so the largest extent is kept for the
        // wipe.
        used = std::max(used, blocks * kBlockBytes);
        if (!m_crypto->Aes256EcbEncrypt(m_key, m_stream, m_stream, blocks * kBlockBytes)) {
            WipeSecret(m_stream, used);
            return false;
        }
        // Only the first round can have a skip: an unclipped round ends on a block boundary, and a
        // clipped one is the last.
        size_t n = blocks * kBlockBytes - skip;
        if (n > length) n = length;
        for (size_t i = 0; i < n; ++i) data[i] ^= m_stream[skip + i];
        data += n;
        offset += n;
        length -= n;
    }
    WipeSecret(m_stream, used);
    return true;
}

}  // namespace pagecodec
}  // namespace drav
