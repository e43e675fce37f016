// Input: page-size exponent, page number (4 bytes), a key selector and key
// bytes (32), then page bytes (cut or zero-filled to the page size).
// Checks that a page comes back from its encryption, that the leading
// blocks decrypt alone to what the whole page gives, and that decrypting
// arbitrary bytes never fails.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dravabp/pagecodec/PageCodec.h"

namespace {

constexpr size_t kHeaderBytes = 1 + 4 + 1 + 32;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::unique_ptr<drav::platform::Crypto> crypto = drav::platform::OpenCrypto();
    if (!crypto) std::abort();
    if (size < kHeaderBytes) return 0;
    size_t pageSize = size_t(1) << (9 + data[0] % 8);
    uint32_t pageNumber = uint32_t(data[1]) | uint32_t(data[2]) << 8 | uint32_t(data[3]) << 16 |
                          uint32_t(data[4]) << 24;
    uint8_t key[32];
    if (data[5] & 1) {
        // Now and then through the password derivation (it is slow).
        if (!drav::pagecodec::DerivePageCodecKey(*crypto, data + 6, data[5] >> 3, key)) std::abort();
    } else {
        std::memcpy(key, data + 6, 32);
    }
    std::vector<uint8_t> page(pageSize, 0);
    std::memcpy(page.data(), data + kHeaderBytes, std::min(pageSize, size - kHeaderBytes));

    std::vector<uint8_t> encrypted(pageSize), decrypted(pageSize);
    if (!drav::pagecodec::CryptPage(*crypto, pageNumber, true, key, page.data(), pageSize, encrypted.data()))
        std::abort();
    if (!drav::pagecodec::CryptPage(*crypto, pageNumber, false, key, encrypted.data(), pageSize, decrypted.data())) {
        std::abort();
    }
    if (decrypted != page) std::abort();

    size_t first = data[0] / 8 % 4;
    uint8_t header[64];
    const uint8_t* chain = first ? &encrypted[(first - 1) * 16] : nullptr;
    if (!drav::pagecodec::DecryptPageBlocks(*crypto, pageNumber, key, first, chain, &encrypted[first * 16], 64,
                                            header)) {
        std::abort();
    }
    if (std::memcmp(header, &page[first * 16], 64) != 0) std::abort();

    // The bytes of the input taken as an encrypted page (a wrong key, a
    // damaged file) decrypt to something, in place.
    if (!drav::pagecodec::CryptPage(*crypto, pageNumber, false, key, page.data(), pageSize, page.data())) std::abort();
    return 0;
}
