// Input: page-size exponent, page number (4 bytes), a key selector and key
// bytes (32; a password of up to 31 of them when the selector's low three
// bits are 1), then page bytes (cut or zero-filled to the page size).
// Checks that a page comes back from its encryption, that the leading
// blocks decrypt alone to what the whole page gives, and that decrypting
// arbitrary bytes never fails.
#include <array>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "dravabp/pagecodec/PageCodec.h"

namespace {

constexpr size_t kHeaderBytes = 1 + 4 + 1 + 32;

// The keys of the passwords derived so far. A derivation is thousands of
// digests and depends only on the password, while most inputs the fuzzer
// makes from a derived-key input change only the page; so each password is
// derived once and its key kept (the oldest dropped past the limit).
class DerivedKeys {
public:
    bool Key(drav::platform::Crypto& crypto, const uint8_t* password, int length, uint8_t key[32]) {
        std::string name(reinterpret_cast<const char*>(password), static_cast<size_t>(length));
        auto found = m_keys.find(name);
        if (found == m_keys.end()) {
            std::array<uint8_t, 32> derived;
            if (!drav::pagecodec::DerivePageCodecKey(crypto, password, length, derived.data())) return false;
            if (m_order.size() >= kKept) {
                m_keys.erase(m_order.front());
                m_order.pop_front();
            }
            m_order.push_back(name);
            found = m_keys.emplace(name, derived).first;
        }
        std::memcpy(key, found->second.data(), 32);
        return true;
    }

private:
    static constexpr size_t kKept = 256;
    std::map<std::string, std::array<uint8_t, 32>> m_keys;
    std::deque<std::string> m_order;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::unique_ptr<drav::platform::Crypto> crypto = drav::platform::OpenCrypto();
    if (!crypto) std::abort();
    if (size < kHeaderBytes) return 0;
    size_t pageSize = size_t(1) << (9 + data[0] % 8);
    uint32_t pageNumber = uint32_t(data[1]) | uint32_t(data[2]) << 8 | uint32_t(data[3]) << 16 |
                          uint32_t(data[4]) << 24;
    uint8_t key[32];
    static DerivedKeys derivedKeys;
    if ((data[5] & 7) == 1) {
        // One selector in eight goes through the password derivation.
        if (!derivedKeys.Key(*crypto, data + 6, data[5] >> 3, key)) std::abort();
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
